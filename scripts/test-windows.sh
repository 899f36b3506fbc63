#!/usr/bin/env bash
# Builds the Windows programs, their test suite and the Windows fixture plug-ins with the
# MinGW-w64 cross compiler (scripts/build-windows.sh), then runs the tests as Windows
# programs under Wine: one Xvfb and one wineserver for the whole run, a Wine prefix of the
# tests' own in build-windows/wine. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-windows

./scripts/build-windows.sh

cmake -S . -B "$build_dir" -DQV_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

# Wine turns Unix file names into Windows ones, and back, through the locale: without a UTF-8
# one (LANG unset, as on many build machines) every name beyond ASCII is mangled.
export LC_ALL=C.UTF-8

# One X server for every test: Wine needs a display even for console programs.
xvfb_pid=
wine_state=$PWD/$build_dir/wine
export WINEPREFIX=$wine_state/prefix

stop() {
  WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop EXIT

mkdir -p "$wine_state"
rm -f "$wine_state/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$wine_state/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$wine_state/display" ] && break
  sleep 0.1
done
[ -s "$wine_state/display" ] || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$wine_state/display")

# A wineserver that stays up between the tests' programs keeps each start short. Wine's own
# background services start with the first program and inherit its output: started here
# with none, they cannot hold open a pipe that CTest reads to its end.
./scripts/wine-run.sh "$wine_state" cmd /c exit 0 </dev/null >/dev/null 2>&1
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p
./scripts/wine-run.sh "$wine_state" cmd /c exit 0 </dev/null >/dev/null 2>&1

ctest --test-dir "$build_dir" --output-on-failure -j2 "$@"
