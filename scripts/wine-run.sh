#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as CTest does for every Windows test:
#   scripts/wine-run.sh <state folder> <program.exe> [arguments...]
# The state folder (build-windows/wine) holds a Wine prefix of the tests' own, so nothing
# they do touches ~/.wine; it is made on first use. Wine needs an X display even for console
# programs (JUCE opens a hidden message window): without DISPLAY, the program runs under an
# Xvfb of its own. scripts/test-windows.sh starts one Xvfb and one wineserver for a whole run.
set -euo pipefail

state=$1
shift

wine=/usr/lib/wine/wine64
export WINEPREFIX=$state/prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Wine's .NET and HTML engines: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# Wine turns Unix file names into Windows ones, and back, through the locale: without a UTF-8
# one (LANG unset, as on many build machines) every name beyond ASCII is mangled.
export LC_ALL=C.UTF-8

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$state" "$@"
fi

mkdir -p "$state"
if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1
      # A program that crashes ends with its exception code, as on a machine whose error
      # reporting is off: no debugger is started and no crash dialog waits for a click.
      "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
      "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      touch "$WINEPREFIX/.qv-ready"
    fi
  ) 9>"$state/init.lock"
fi

exec "$wine" "$@"
