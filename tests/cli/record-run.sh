#!/usr/bin/env bash
# Records what the command-line scanner does over copies of the given plug-in folders (two
# scans from scratch, one and four files at once, a rescan, a scan after a file changed, a file
# taken off the exclude list, the listings), with times and temporary paths masked, into OUT.
# Two records made before and after a change to the engine differ only where its behaviour
# does:  tests/cli/record-run.sh /usr/lib/vst /usr/lib/vst3 before.txt; ...; diff before.txt after.txt
#
# It builds the scanner and the recorder into QV_BUILD_DIR (default build/), configured as
# scripts/test.sh does when the folder has not been configured yet.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "Usage: $0 FOLDER... OUT" >&2
    exit 2
fi

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${QV_BUILD_DIR:-$repo/build}"
out="${*: -1}"
folders=("${@:1:$#-1}")

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON
fi
cmake --build "$build" -j"$(nproc)" --target qv_record_run >&2

exec "$build/tests/cli/qv_record_run" "$out" "${folders[@]}"
