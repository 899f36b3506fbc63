#!/usr/bin/env bash
# Fuzzes every parser of outside input for a while: installs clang and libFuzzer, builds the
# fuzz targets of tests/fuzz into build-fuzz/ (clang, ASan, UBSan) and runs them side by side,
# each for the given number of seconds (default 600), spread over the processors.
#
#   scripts/fuzz.sh [seconds] [target...]      e.g. scripts/fuzz.sh 60 FuzzPluginCache
#
# Each target works on its own corpus, build-fuzz/corpus/<target>/, which starts from the
# seeds in tests/fuzz/corpus/<target>/ and keeps what earlier runs found, so the repository is
# not flooded. A run goes on past a crash (libFuzzer's fork mode) and writes every input that
# failed into build-fuzz/findings/<target>/ (crash-*, timeout-*, oom-*, leak-*), where the
# findings of earlier runs stay until they are deleted; its log is build-fuzz/logs/<target>.log. An input worth keeping goes into tests/fuzz/regressions/<target>/,
# where the test suite replays it from then on. Exits 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds] [target...]" >&2
  exit 2
fi

./scripts/bootstrap.sh fuzz

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF
cmake --build build-fuzz -j"$(nproc)" --target qv_fuzz_targets

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for folder in tests/fuzz/corpus/*/; do
    targets+=("$(basename "$folder")")
  done
fi

dictionary_of() {
  case "$1" in
    FuzzPluginCache|FuzzChildOutput) echo tests/fuzz/dictionaries/xml.dict ;;
    FuzzScanFileTracker|FuzzScanRecords|FuzzLastScanSummary|FuzzWindowSettings) echo tests/fuzz/dictionaries/json.dict ;;
    FuzzCommandLineOptions) echo tests/fuzz/dictionaries/command-line.dict ;;
  esac
}

# With more processors than targets each target runs that many inputs at once; with fewer,
# the targets take turns, so a run may last longer than asked but never overloads the machine.
processors=$(nproc)
workers=$(( processors / ${#targets[@]} ))
[ "$workers" -ge 1 ] || workers=1
slots=$(( processors / workers ))
echo "fuzz: ${#targets[@]} targets, $workers worker(s) each, $slots at a time, $seconds s each"

run_target() {
  local target=$1
  local program=build-fuzz/fuzz/$target
  local corpus=build-fuzz/corpus/$target
  local findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings" build-fuzz/logs
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/

  local options=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
                 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576
                 -artifact_prefix="$findings"/ -print_final_stats=1)
  local dictionary
  dictionary=$(dictionary_of "$target")
  [ -z "$dictionary" ] || options+=(-dict="$dictionary")

  "$program" "${options[@]}" "$corpus" > build-fuzz/logs/"$target".log 2>&1 || true
}

for target in "${targets[@]}"; do
  if [ ! -x build-fuzz/fuzz/"$target" ]; then
    echo "fuzz: no such target: $target" >&2
    exit 2
  fi
done

mkdir -p build-fuzz/findings
started=build-fuzz/findings/.started
touch "$started"

running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$slots" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzz: $target"
  run_target "$target" &
  running=$((running + 1))
done
wait

# The executions are the last count libFuzzer's fork mode printed ("#123456: cov: ...").
found_any=0
printf '\n%-24s %12s  %s\n' target executions findings
for target in "${targets[@]}"; do
  log=build-fuzz/logs/$target.log
  executions=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  findings=()
  for file in build-fuzz/findings/"$target"/*; do
    [ -e "$file" ] && findings+=("$file")
  done
  summary="none"
  if [ ${#findings[@]} -gt 0 ]; then
    found_any=1
    summary=""
    for kind in crash timeout oom leak slow-unit; do
      count=$(printf '%s\n' "${findings[@]}" | grep -c "/$kind-" || true)
      [ "$count" -eq 0 ] || summary+="$count $kind, "
    done
    summary+="$(find "${findings[@]}" -newer "$started" | wc -l) of them from this run"
  fi
  printf '%-24s %12s  %s\n' "$target" "${executions:-?}" "$summary"
  for file in "${findings[@]}"; do
    echo "    $file"
  done
done

exit "$found_any"
