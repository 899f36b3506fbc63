#!/usr/bin/env bash
# Copies the window pictures the README shows from the last test run's artefacts into
# docs/pictures/. Run the window tests first (ctest --test-dir build -R 'Window(Scan|Restart)'); a picture
# the run did not make is reported and left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

artefacts=build/test-artefacts
pictures=(
    ui-window-hang.png
    ui-window-stopped.png
    ui-window-another-scan.png
    ui-window-plugins-selected.png
    ui-window-exclude-question.png
    ui-window-after-exclude.png
    ui-window-after-undo.png
)

mkdir -p docs/pictures
status=0

for picture in "${pictures[@]}"; do
    if [[ -f "$artefacts/$picture" ]]; then
        cp "$artefacts/$picture" "docs/pictures/$picture"
    else
        echo "not made by the last test run: $artefacts/$picture" >&2
        status=1
    fi
done

exit "$status"
