#!/usr/bin/env bash
# Installs the Windows installer the way a user's machine gets it and checks what the user
# gets, under Wine, in a Wine prefix made fresh for this run (nothing touches ~/.wine):
#   1. a silent install (/S) puts both programs under Program Files and a Start-menu entry
#      for the window program, with the program's icon, and registers an uninstaller;
#   2. the target read from that shortcut starts the installed window program, which ends
#      normally when its window is closed;
#   3. the installed command-line program scans a folder into %APPDATA%\QV\Host;
#   4. a silent uninstall removes every file of ours from Program Files and the Start menu,
#      and leaves the data folder alone: it is the user's.
# Before all that, the portable zip beside the installer is unpacked and its command-line
# program run from there, in the same prefix with nothing installed.
#
#   scripts/test-windows-installer.sh [--installer SETUP.EXE] [--scan FOLDER]
#
# Without --installer it first builds the installer and the zip (scripts/build-windows.sh
# package).
# The scanned folder defaults to the well-behaved Windows fixture plug-ins of the build tree
# when they are built (build-windows/fixtures/good, by scripts/test-windows.sh), else to an
# empty folder. Every plug-in file or bundle at the top of the folder must then be in the cache.
# Exits 0 when every check holds; the first failed check ends it with a message.
set -euo pipefail
cd "$(dirname "$0")/.."

installer=
scan_dir=
while [ $# -gt 0 ]; do
  case "$1" in
    --installer) installer=$(realpath "$2"); shift 2 ;;
    --scan) scan_dir=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--installer SETUP.EXE] [--scan FOLDER]" >&2; exit 2 ;;
  esac
done

if [ -z "$installer" ]; then
  ./scripts/build-windows.sh package
  installer=$(ls -t build-windows/*" Setup.exe" | head -n 1)
  installer=$(realpath "$installer")
fi
[ -f "$installer" ] || { echo "test-windows-installer: no installer at $installer" >&2; exit 1; }
archive=$(ls -t "$(dirname "$installer")"/*-win64.zip 2>/dev/null | head -n 1 || true)
[ -f "$archive" ] || { echo "test-windows-installer: no zip beside $installer" >&2; exit 1; }
if [ -z "$scan_dir" ] && [ -d build-windows/fixtures/good ]; then
  scan_dir=$(realpath build-windows/fixtures/good)
fi

# Wine needs an X display even for console programs.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --installer "$installer" \
       ${scan_dir:+--scan "$scan_dir"}
fi

started=$(date +%s%N)
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-installer-test.XXXXXX")
export WINEPREFIX=$work/prefix
export WINEARCH=win64
export WINEDEBUG=-all
# Wine turns Unix file names into Windows ones, and back, through the locale: without a UTF-8
# one (LANG unset, as on many build machines) every name beyond ASCII is mangled.
export LC_ALL=C.UTF-8
# No prompts for Wine's .NET and HTML engines; and no Linux menu entries made from our
# Start-menu shortcut, which would land in the real home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

window_pid=
finish() {
  local status=$?
  if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
  exit $status
}
trap finish EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# A Windows path as this machine sees it, for checking files without Wine.
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# --- The shortcut file, read as Windows' shell link format ([MS-SHLLINK]) ---------------------
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
i32() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }

# Prints the shortcut's target path, then its icon file, then the icon's index, a line each.
read_shortcut() {
  local lnk=$1 flags offset info_size base_offset
  flags=$(u32 "$lnk" 20)
  offset=76
  if (( flags & 0x1 )); then                       # HasLinkTargetIDList
    offset=$(( offset + 2 + $(u16 "$lnk" $offset) ))
  fi
  (( flags & 0x2 )) || { echo "shortcut has no LinkInfo" >&2; return 1; }
  info_size=$(u32 "$lnk" $offset)
  base_offset=$(u32 "$lnk" $(( offset + 16 )))     # LocalBasePathOffset
  dd if="$lnk" bs=1 skip=$(( offset + base_offset )) count=$(( info_size - base_offset )) 2>/dev/null \
    | tr '\0' '\n' | head -n 1
  offset=$(( offset + info_size ))

  # StringData: name, relative path, working folder, arguments, icon location, each a
  # character count and UTF-16 text when present.
  local bit count icon=
  for bit in 0x4 0x8 0x10 0x20 0x40; do
    (( flags & bit )) || continue
    count=$(u16 "$lnk" $offset)
    if [ "$bit" = 0x40 ]; then
      icon=$(dd if="$lnk" bs=1 skip=$(( offset + 2 )) count=$(( count * 2 )) 2>/dev/null \
             | iconv -f UTF-16LE -t UTF-8 | tr -d '\0')   # Wine counts the final NUL
    fi
    offset=$(( offset + 2 + count * 2 ))
  done
  echo "$icon"
  i32 "$lnk" 56                                    # IconIndex
}

# --- A fresh prefix ---------------------------------------------------------------------------
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
# A program that crashes ends with its exception code: no crash dialog waits for a click.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

program_files_win='C:\Program Files\QV Host Plugin Scanner'
window_exe_win="$program_files_win\\qv-host-plugin-scanner.exe"
cli_exe_win="$program_files_win\\qv-host-plugin-scanner-cli.exe"
program_files=$(unix_path "$program_files_win")
start_menu=$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
data_folder=$(unix_path "$("$wine" cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')\\QV\\Host")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QV Host Plugin Scanner'

# --- 0. The portable zip ---------------------------------------------------------------------
mkdir "$work/portable"
(cd "$work/portable" && cmake -E tar xf "$archive")
portable=$(find "$work/portable" -mindepth 1 -maxdepth 1 -type d)
contents=$(cd "$portable" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "./LICENSE.txt ./README.txt ./qv-host-plugin-scanner-cli.exe ./qv-host-plugin-scanner.exe " ] \
  || fail "$(basename "$archive") holds: $contents"
"$wine" "$portable/qv-host-plugin-scanner-cli.exe" --help >"$work/portable.log" 2>&1 \
  || fail "the command-line program from the zip did not run: $(cat "$work/portable.log")"
grep -q '^QV Host Plugin Scanner 1\.0\.0' "$work/portable.log" \
  || fail "the command-line program from the zip printed: $(cat "$work/portable.log")"
pass "$(basename "$archive") holds both programs, the licence and the read-me, and runs unpacked"

# --- 1. Silent install --------------------------------------------------------------------------
echo "Installing $(basename "$installer") ($(stat -c %s "$installer") bytes)"
install_start=$(date +%s%N)
"$wine" "$installer" /S || fail "the installer exited with $?"
"$wineserver" -w
install_ms=$(( ($(date +%s%N) - install_start) / 1000000 ))

for f in qv-host-plugin-scanner.exe qv-host-plugin-scanner-cli.exe LICENSE.txt README.txt Uninstall.exe; do
  [ -f "$program_files/$f" ] || fail "no $f in $program_files_win after the install"
done
pass "both programs, the licence, the read-me and the uninstaller are in $program_files_win"

shortcut="$start_menu/QV Host Plugin Scanner/QV Host Plugin Scanner.lnk"
[ -f "$shortcut" ] || fail "no Start-menu entry for all users: $(find "$start_menu" -name '*.lnk' 2>/dev/null)"
mapfile -t link < <(read_shortcut "$shortcut")
target=${link[0]}
[ "${target,,}" = "${window_exe_win,,}" ] || fail "the Start-menu entry points at '$target', not at $window_exe_win"
[ "${link[1],,}" = "${window_exe_win,,}" ] && [ "${link[2]}" = 0 ] \
  || fail "the Start-menu entry's icon is '${link[1]}',${link[2]}, not the program's own"
# The shortcut takes the program's first icon: the program must carry one (an RT_GROUP_ICON,
# type 14, at the top of its resource tree) or the Start menu shows a blank page.
x86_64-w64-mingw32-objdump -p "$(unix_path "${link[1]}")" | grep -Eq '^[0-9a-f]+   Entry: ID: 0x00000e,' \
  || fail "${link[1]} carries no icon for the Start-menu entry to show"
pass "the Start-menu entry starts $target, with the program's icon"

registry=$("$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r') \
  || fail "no entry in Apps & features ($uninstall_key)"
for value in 'DisplayName +REG_SZ +QV Host Plugin Scanner$' 'DisplayVersion +REG_SZ +1\.0\.0$' \
             'UninstallString +REG_SZ +"C:\\Program Files\\QV Host Plugin Scanner\\Uninstall\.exe"$' \
             'DisplayIcon +REG_SZ +C:\\Program Files\\QV Host Plugin Scanner\\qv-host-plugin-scanner\.exe$' \
             'NoModify +REG_DWORD +0x1$' 'NoRepair +REG_DWORD +0x1$' 'EstimatedSize +REG_DWORD +0x[0-9a-f]{3,}$'; do
  grep -Eq "^ +$value" <<<"$registry" || fail "Apps & features entry lacks /$value/:"$'\n'"$registry"
done
pass "Apps & features lists QV Host Plugin Scanner 1.0.0 with its uninstaller"

# --- 2. The window, started from the shortcut's target ----------------------------------------
[ -f "$(unix_path "$target")" ] || fail "the shortcut's target $target is not a file"
"$wine" "$target" >"$work/window.log" 2>&1 &
window_pid=$!
window=
for _ in $(seq 300); do   # a deadline for a hung start, not a speed check
  window=$(xdotool search --onlyvisible --name '^QV Host Plugin Scanner' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$window" ] || fail "the installed window program showed no window: $(cat "$work/window.log")"
[ -f "$data_folder/PluginScanner-Window.lock" ] || fail "the open window holds no window lock in $data_folder"
pass "the installed window program is open ('$(xdotool getwindowname "$window")')"

# Closed as by its close button: a WM_SYSCOMMAND SC_CLOSE to the main window. (taskkill would
# post WM_CLOSE to every top-level window of the program, JUCE's hidden message window too,
# which then no longer delivers the program's own quit message.) Nothing in Wine's or
# Debian's tools posts one message to one window, so a few lines of C do, built with the
# cross compiler that built the programs.
cat >"$work/close-window.c" <<'EOF_C'
#include <windows.h>
int main (int argc, char** argv)
{
    HWND window = argc == 2 ? FindWindowA (NULL, argv[1]) : NULL;
    return window != NULL && PostMessageA (window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}
EOF_C
x86_64-w64-mingw32-gcc-posix -O2 -o "$work/close-window.exe" "$work/close-window.c"
"$wine" "$work/close-window.exe" "$(xdotool getwindowname "$window")" \
  || fail "no window named '$(xdotool getwindowname "$window")' to close"
for _ in $(seq 150); do   # a deadline for a hung program, not a speed check
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$window_pid" 2>/dev/null; then
  fail "the window program did not end when its window was closed"
fi
window_status=0
wait "$window_pid" || window_status=$?
[ "$window_status" -eq 0 ] || fail "the window program ended with $window_status when closed: $(cat "$work/window.log")"
pass "the window program ended normally when its window was closed"
window_pid=

# --- 3. The installed command-line program scans --------------------------------------------
if [ -z "$scan_dir" ]; then
  scan_dir=$work/no-plugins
  mkdir -p "$scan_dir"
fi
scan_dir_win=$("$wine" winepath -w "$scan_dir" 2>/dev/null | tr -d '\r')
rm -f "$data_folder/scannedplugins.xml" "$data_folder/scan-file-tracker.json"
"$wine" "$cli_exe_win" "$scan_dir_win" >"$work/scan.log" 2>&1 \
  || fail "the installed command-line program failed to scan $scan_dir_win: $(cat "$work/scan.log")"
"$wineserver" -w
for f in scannedplugins.xml scan-file-tracker.json; do
  [ -s "$data_folder/$f" ] || fail "the scan wrote no $f into %APPDATA%\\QV\\Host: $(cat "$work/scan.log")"
done
mapfile -t plugins < <(find "$scan_dir" -mindepth 1 -maxdepth 1 \( -iname '*.dll' -o -iname '*.vst3' \) -printf '%f\n')
for plugin in "${plugins[@]}"; do
  grep -qF "\\$plugin\"" "$data_folder/scannedplugins.xml" \
    || fail "the scan of $scan_dir_win did not cache $plugin: $(cat "$work/scan.log")"
done
pass "the installed command-line program scanned $scan_dir_win: ${#plugins[@]} plug-in files, $(grep -c '<PLUGIN ' "$data_folder/scannedplugins.xml") plug-ins cached"
pass "%APPDATA%\\QV\\Host holds $(cd "$data_folder" && echo *)"

# --- 4. Silent uninstall ----------------------------------------------------------------------
# As Apps & features runs it: the uninstaller copies itself to the temporary folder, runs
# that copy and returns; the wineserver ends once the copy is done too.
"$wine" "$program_files_win\\Uninstall.exe" /S || fail "the uninstaller exited with $?"
"$wineserver" -w
leftovers=$(find "$program_files" 2>/dev/null || true)
[ -z "$leftovers" ] || fail "files of ours left under Program Files: $leftovers"
[ ! -e "$start_menu/QV Host Plugin Scanner" ] || fail "the Start-menu folder is still there"
! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || fail "Apps & features still lists the program"
! "$wine" reg query 'HKLM\Software\QV Host Plugin Scanner developers' >/dev/null 2>&1 \
  || fail "the uninstall left the installer's registry key"
[ -s "$data_folder/scannedplugins.xml" ] || fail "the uninstall removed the user's data folder"
pass "the uninstall left nothing of ours under Program Files or in the Start menu; the data folder stays"

echo "Times: the install took ${install_ms} ms; the whole test $(( ($(date +%s%N) - started) / 1000000 )) ms."
