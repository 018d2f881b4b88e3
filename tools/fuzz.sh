#!/usr/bin/env bash
# Fuzzes beyond CI: tools/fuzz.sh [SECONDS] [TARGET-REGEX]
# Builds the libFuzzer tree (build/fuzz), then runs every fuzz target whose name
# matches the regex for SECONDS each (default 300), half the cores at once. Each
# target works on a copy of its seed corpus (build/fuzz/work/TARGET) and keeps what
# it finds under build/fuzz/artifacts/TARGET/. Crashes, leaks and timeouts do not
# stop a run (fork mode), so a target uses its whole time. One line per target:
#   fuzz TARGET: N executions, F findings
# and the script exits non-zero when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
pattern=${2:-.}
case "$seconds" in ''|*[!0-9]*) echo "usage: fuzz.sh [SECONDS] [TARGET-REGEX]" >&2; exit 2 ;; esac

bash "$root/tools/install-deps.sh"
tree="$root/build/fuzz"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSUITE_SANITIZE=ON -DSUITE_LIBFUZZER=ON -DSUITE_TESTS=ON >/dev/null

mapfile -t rows < <(grep -E "^[^ ]*(${pattern})[^ ]* " "$tree/fuzz-targets.txt" || true)
if [ ${#rows[@]} -eq 0 ]; then
  echo "no fuzz target matches '${pattern}'" >&2
  exit 2
fi
targets=()
for r in "${rows[@]}"; do targets+=("${r%% *}"); done
cmake --build "$tree" -j "$(nproc)" --target "${targets[@]}"

jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target; its log stays in build/fuzz/logs/TARGET.log.
run_one() {
  local tree=$1 seconds=$2 target=$3 corpus=$4
  local work="$tree/work/$target" art="$tree/artifacts/$target/" log="$tree/logs/$target.log"
  rm -rf "$work" "$art"
  mkdir -p "$work" "$art" "$tree/logs"
  if [ -d "$corpus" ]; then cp -r "$corpus/." "$work/"; fi
  # Fork mode with one worker keeps going after a finding; each finding is kept
  # under the artifact prefix.
  "$tree/$target" "$work" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" \
    -print_final_stats=1 >"$log" 2>&1 || true
  local execs findings
  execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  findings=$(find "$art" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  echo "fuzz $target: ${execs:-0} executions, $findings findings"
}
export -f run_one

printf '%s\n' "${rows[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3"' "$tree" "$seconds" \
  | tee "$tree/summary.txt"
! grep -qE ', [1-9][0-9]* findings$' "$tree/summary.txt"
