#!/usr/bin/env bash
# Fuzzes beyond CI: tools/fuzz.sh [SECONDS] [TARGET-REGEX]
# Builds the libFuzzer programs of the test tree (build/test, the one clang
# tree of the tests and the fuzz programs), then runs every fuzz target whose
# name matches the regex for SECONDS each (default 300), every core at once.
# Each target works on a copy of its seed corpus (TREE/fuzz-work/TARGET) and
# keeps what it finds under TREE/fuzz-artifacts/TARGET/. Crashes, leaks and
# timeouts do not stop a run (fork mode), so a target uses its whole time.
# One line per target:
#   fuzz TARGET: N executions, C edges, F findings
# then every finding with its input (path and Base64), and the closing line
#   fuzz: N passed, F failed, 0 skipped (0 allowed)
# A target passes when it found nothing, executed at least SUITE_FUZZ_MIN_EXECS
# inputs (default 1000 for each second it ran, at most 2000; a slow target
# goes on for up to twelve times its time more to get there) and covered more than
# SUITE_FUZZ_MIN_EDGES edges (default 20): a target that stops early, or whose
# body does nothing, fails. The script exits non-zero when any target failed.
# SUITE_JOBS sets the build's parallelism (default: every core);
# SUITE_FUZZ_SEED fixes libFuzzer's seed.
#
# With SUITE_FUZZ_MODULE=1 the tree is the PKCS#11 module's build of the core
# (build/module), whose programs are the targets whose code differs there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
pattern=${2:-.}
case "$seconds" in ''|*[!0-9]*) echo "usage: fuzz.sh [SECONDS] [TARGET-REGEX]" >&2; exit 2 ;; esac

bash "$root/tools/install-deps.sh"
kind=test
label=fuzz
if [ "${SUITE_FUZZ_MODULE:-}" = 1 ]; then
  kind=module
  label=fuzz-module
fi
tree="$root/build/$kind"
# A tree not configured yet is configured and its programs built as the test
# command builds them; otherwise ninja brings the chosen programs up to date.
if [ ! -f "$tree/build.ninja" ] || [ ! -f "$tree/fuzz-targets.txt" ]; then
  SUITE_BUILD_TARGETS=suite_fuzz_programs bash "$root/tools/build.sh" "$kind" >/dev/null
fi

mapfile -t rows < <(grep -E "^[^ ]*(${pattern})[^ ]* " "$tree/fuzz-targets.txt" || true)
if [ ${#rows[@]} -eq 0 ]; then
  echo "no fuzz target matches '${pattern}'" >&2
  exit 2
fi
targets=()
for r in "${rows[@]}"; do targets+=("${r%% *}"); done
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake --build "$tree" -j "${SUITE_JOBS:-$(nproc)}" --target "${targets[@]}"

jobs=$(nproc)
min_execs=${SUITE_FUZZ_MIN_EXECS:-$(( seconds * 1000 < 2000 ? seconds * 1000 : 2000 ))}
min_edges=${SUITE_FUZZ_MIN_EDGES:-20}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SUITE_FUZZ_MIN_EXECS_NOW=$min_execs SUITE_FUZZ_MIN_EDGES_NOW=$min_edges
# Every run draws its own seed; SUITE_FUZZ_SEED sets one, to replay a run.
export SUITE_FUZZ_SEED=${SUITE_FUZZ_SEED:-}

# Runs one target; its log stays in TREE/fuzz-logs/TARGET.log.
run_one() {
  local tree=$1 seconds=$2 target=$3 corpus=$4
  local work="$tree/fuzz-work/$target" art="$tree/fuzz-artifacts/$target/" log="$tree/fuzz-logs/$target.log"
  rm -rf "$work" "$art"
  mkdir -p "$work" "$art" "$tree/fuzz-logs"
  if [ -d "$corpus" ]; then cp -r "$corpus/." "$work/"; fi
  # Fork mode with one worker keeps going after a finding; each finding is
  # kept under the artifact prefix.
  local mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  "$tree/$target" "$work" "${mode[@]}" ${SUITE_FUZZ_SEED:+-seed=$SUITE_FUZZ_SEED} -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" -print_final_stats=1 >"$log" 2>&1 || true
  local status execs edges findings verdict=""
  # The last status line: "#N DONE cov: C ..." (or "#N: cov: C ..." in fork mode).
  last_status() {
    status=$(grep -aE '^#[0-9]+:?[[:space:]]+([A-Z]+[[:space:]]+)?cov: [0-9]+' "$1" | tail -1)
    execs=$(printf '%s' "$status" | grep -oE '^#[0-9]+' | tr -d '#')
    edges=$(printf '%s' "$status" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')
  }
  count_findings() {
    findings=$(find "$art" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
      -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  }
  last_status "$log"
  count_findings
  # A slow target that found nothing goes on from the corpus it grew, for up
  # to twelve times its time more, until it has run its share of inputs (a
  # loaded machine runs a slow target at half its speed or less).
  if [ "$findings" -eq 0 ] && [ "${execs:-0}" -gt 0 ] && [ "$execs" -lt "$SUITE_FUZZ_MIN_EXECS_NOW" ]; then
    local first=$execs
    "$tree/$target" "$work" ${SUITE_FUZZ_SEED:+-seed=$SUITE_FUZZ_SEED} -runs=$((SUITE_FUZZ_MIN_EXECS_NOW - first)) \
      -max_total_time=$((12 * seconds)) \
      -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" -print_final_stats=1 >"$log.more" 2>&1 || true
    last_status "$log.more"
    execs=$(( first + ${execs:-0} ))
    cat "$log.more" >> "$log"
    rm -f "$log.more"
    count_findings
  fi
  if [ "$findings" -eq 0 ]; then
    if [ "${execs:-0}" -lt "$SUITE_FUZZ_MIN_EXECS_NOW" ]; then
      verdict=", too few executions (at least $SUITE_FUZZ_MIN_EXECS_NOW)"
    elif [ "${edges:-0}" -le "$SUITE_FUZZ_MIN_EDGES_NOW" ]; then
      verdict=", too few edges (more than $SUITE_FUZZ_MIN_EDGES_NOW)"
    fi
  fi
  echo "fuzz $target: ${execs:-0} executions, ${edges:-0} edges, $findings findings$verdict"
}
export -f run_one

printf '%s\n' "${rows[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3"' "$tree" "$seconds" \
  | tee "$tree/fuzz-summary.txt"

# Every finding by target and input, so that a CI log alone reproduces it:
#   build/TREE/TARGET FILE   (FILE from the Base64 below)
found=0
for t in "${targets[@]}"; do
  for f in "$tree/fuzz-artifacts/$t"/*; do
    [ -f "$f" ] || continue
    found=$((found + 1))
    echo "finding of $t: ${f#"$root"/} ($(stat -c %s "$f") bytes), Base64:"
    head -c 4096 "$f" | base64 -w 76
    grep -m 3 -E 'ERROR: |SUMMARY: ' "$tree/fuzz-logs/$t.log" | sed 's/^/    /' || true
  done
done
n=${#targets[@]}
failed=$(grep -cE ', ([1-9][0-9]* findings|0 findings, too few .*)$' "$tree/fuzz-summary.txt" || true)
echo "$label: $((n - failed)) passed, $failed failed, 0 skipped (0 allowed)"
[ "$failed" -eq 0 ] && [ "$found" -eq 0 ]
