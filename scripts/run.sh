#!/usr/bin/env bash
# Installs what is missing, builds the scanner and runs it: the window when there is a
# display, otherwise the command-line scan (of the default search folders, or of the
# folders given as arguments).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/qv-host-plugin-scanner "$@"
else
    exec ./build/qv-host-plugin-scanner-cli "$@"
fi
