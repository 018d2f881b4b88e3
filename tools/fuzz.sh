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
# (with what was counted without an input kept, or a run's time bound hit,
# before the findings), then every finding with its input (path and Base64),
# and the closing line
#   fuzz: N passed, F failed, 0 skipped (0 allowed)
# A finding is an input kept, or a crash, timeout or out-of-memory that
# libFuzzer counted without one (a worker killed on an input), an error report
# in the log, a seeds' run that ends without libFuzzer's closing "Done N runs"
# line (a program that exits by itself on a seed), a fork worker that ended the
# same way on a mutated input (its job added no executions and no count; no
# input can be kept then), or a run that did not end within its bound (twice its time and
# SUITE_FUZZ_BOUND_MARGIN seconds, default 60: a hang before the first input).
# A target passes when it found nothing, executed at least SUITE_FUZZ_MIN_EXECS
# inputs (default 1000 for each second it ran, at most 2000; a slow target
# goes on for up to twelve times its time more to get there) and covered more than
# SUITE_FUZZ_MIN_EDGES edges (default 20): a target that stops early, or whose
# body does nothing, fails. The script exits non-zero when any target failed.
# SUITE_JOBS sets the build's parallelism (default: every core);
# SUITE_FUZZ_SEED fixes libFuzzer's seed. SUITE_FUZZ_TREE names a tree whose
# programs and fuzz-targets.txt are built already, to run as they are.
#
# With SUITE_FUZZ_MODULE=1 the tree is the PKCS#11 module's build of the core
# (build/module), whose programs are the targets whose code differs there
# (tools/fuzz/module_variants.py chooses them from its compile commands).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
pattern=${2:-.}
case "$seconds" in ''|*[!0-9]*) echo "usage: fuzz.sh [SECONDS] [TARGET-REGEX]" >&2; exit 2 ;; esac

kind=test
label=fuzz
if [ "${SUITE_FUZZ_MODULE:-}" = 1 ]; then
  kind=module
  label=fuzz-module
fi
tree="$root/build/$kind"
prebuilt=
if [ -n "${SUITE_FUZZ_TREE:-}" ]; then
  tree=$(cd "$SUITE_FUZZ_TREE" && pwd)
  prebuilt=1
else
  bash "$root/tools/install-deps.sh"
fi
# A tree not configured yet is configured and its programs built as the test
# command builds them; otherwise ninja brings the chosen programs up to date.
if [ -n "$prebuilt" ]; then
  :
elif [ ! -f "$tree/build.ninja" ] || [ ! -f "$tree/fuzz-targets.txt" ]; then
  SUITE_BUILD_TARGETS=suite_fuzz_programs bash "$root/tools/build.sh" "$kind" >/dev/null
elif [ "$kind" = module ]; then
  # The choice of the module's targets again, for the sources as they are now.
  python3 "$root/tools/fuzz/module_variants.py" "$tree" "${SUITE_JOBS:-$(nproc)}"
  if [ "$tree/fuzz-variants.txt" -nt "$tree/fuzz-targets.txt" ]; then
    cmake "$tree" >/dev/null
  fi
fi

mapfile -t rows < <(grep -E "^[^ ]*(${pattern})[^ ]* " "$tree/fuzz-targets.txt" || true)
if [ ${#rows[@]} -eq 0 ]; then
  echo "no fuzz target matches '${pattern}'" >&2
  exit 2
fi
targets=()
for r in "${rows[@]}"; do targets+=("${r%% *}"); done
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
if [ -z "$prebuilt" ]; then
  cmake --build "$tree" -j "${SUITE_JOBS:-$(nproc)}" --target "${targets[@]}"
fi

jobs=$(nproc)
min_execs=${SUITE_FUZZ_MIN_EXECS:-$(( seconds * 1000 < 2000 ? seconds * 1000 : 2000 ))}
min_edges=${SUITE_FUZZ_MIN_EDGES:-20}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SUITE_FUZZ_MIN_EXECS_NOW=$min_execs SUITE_FUZZ_MIN_EDGES_NOW=$min_edges
export SUITE_FUZZ_BOUND_MARGIN_NOW=${SUITE_FUZZ_BOUND_MARGIN:-60}
# Every run draws its own seed; SUITE_FUZZ_SEED sets one, to replay a run.
export SUITE_FUZZ_SEED=${SUITE_FUZZ_SEED:-}
# The targets run with a home of their own, removed at the end: the desktop
# libraries write their logs under HOME, and nothing of a fuzz run belongs in
# the user's home.
fuzz_home=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-home.XXXXXX")
trap 'rm -rf "$fuzz_home"' EXIT
export HOME=$fuzz_home

# Runs one target; its log stays in TREE/fuzz-logs/TARGET.log.
run_one() {
  local tree=$1 seconds=$2 target=$3 corpus=$4
  local work="$tree/fuzz-work/$target" art="$tree/fuzz-artifacts/$target/" log="$tree/fuzz-logs/$target.log"
  rm -rf "$work" "$art"
  mkdir -p "$work" "$art" "$tree/fuzz-logs"
  if [ -d "$corpus" ]; then cp -r "$corpus/." "$work/"; fi
  local status execs edges findings counted=0 faults="" verdict="" rc
  # Each run has a bound of its own, twice its time and a margin, so that a
  # program that hangs where libFuzzer's own timeout does not reach (its
  # static initialisation, LLVMFuzzerInitialize, the seeds' first pass) fails
  # by name instead of holding the stage. timeout signals the whole process
  # group, fork mode's workers included.
  bounded() {
    local t=$1 bound start=$SECONDS
    shift
    bound=$((2 * t + SUITE_FUZZ_BOUND_MARGIN_NOW))
    rc=0
    timeout -k 10 "$bound" "$@" || rc=$?
    # 124: ended by the bound's TERM; 137 after the bound: by its KILL.
    if [ "$rc" -eq 124 ] || { [ "$rc" -eq 137 ] && [ $((SECONDS - start)) -ge "$bound" ]; }; then
      faults+=", no end within its bound of $bound s"
      counted=$((counted + 1))
    fi
  }
  # The seeds first, each once: fork mode leaves a seed that kills the
  # program out of its corpus without counting it.
  if [ -n "$(ls -A "$work")" ]; then
    bounded "$seconds" "$tree/$target" "$work" -runs=0 -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" \
      >"$log.seeds" 2>&1
    if [ "$rc" -ne 0 ] && [ "$counted" -eq 0 ]; then
      faults+=", its seeds' run ended with exit status $rc"
      counted=1
    fi
    # A program that ends itself with status 0 on a seed (exit in the code
    # under test) stops the run before libFuzzer's "Done N runs" line, and
    # fork mode would drop that seed.
    if [ "$counted" -eq 0 ] && ! grep -aqE '^Done [0-9]+ runs in ' "$log.seeds"; then
      faults+=", its seeds' run ended before libFuzzer's closing line"
      counted=1
    fi
  fi
  # Fork mode with one worker keeps going after a finding; each finding is
  # kept under the artifact prefix.
  local mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  if [ "$counted" -eq 0 ]; then
    bounded "$seconds" "$tree/$target" "$work" "${mode[@]}" ${SUITE_FUZZ_SEED:+-seed=$SUITE_FUZZ_SEED} \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" -print_final_stats=1 \
      >"$log.run" 2>&1
  else
    : >"$log.run"
  fi
  # The last status line: "#N DONE cov: C ..." (or "#N: cov: C ..." in fork mode).
  last_status() {
    status=$(grep -aE '^#[0-9]+:?[[:space:]]+([A-Z]+[[:space:]]+)?cov: [0-9]+' "$1" | tail -1)
    execs=$(printf '%s' "$status" | grep -oE '^#[0-9]+' | tr -d '#')
    edges=$(printf '%s' "$status" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')
  }
  last_status "$log.run"
  cat "$log.seeds" "$log.run" >"$log" 2>/dev/null || true
  rm -f "$log.seeds" "$log.run"
  count_findings() {
    findings=$(find "$art" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
      -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  }
  # What fork mode counted: a worker that died on an input (killed, out of
  # memory, past its time) is counted there even where no input was kept.
  local tally oom=0 tmo=0 crash=0
  tally=$(grep -aoE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' "$log" | tail -1 | grep -oE '[0-9]+/[0-9]+/[0-9]+' || true)
  if [ -n "$tally" ]; then
    IFS=/ read -r oom tmo crash <<<"$tally"
  fi
  if [ $((oom + tmo + crash)) -gt 0 ]; then
    faults+=", libFuzzer counted $crash crashes, $tmo timeouts, $oom out-of-memory"
    counted=$((counted + oom + tmo + crash))
  fi
  # A fork worker that ended by itself (exit status 0 from the code under
  # test) leaves neither a count nor an input: its job adds no executions to
  # the parent's line, as every worker that ends with libFuzzer's closing
  # statistics does, and the crash tally stays as it was.
  local silent
  silent=$(awk '/^#[0-9]+: cov: .* job: [0-9]+/ {
      n = substr($1, 2) + 0; t = $0; sub(/.*oom\/timeout\/crash: /, "", t); sub(/ .*/, "", t)
      if (n <= last && t == tally) s++
      last = n; tally = t
    } BEGIN { last = 0; tally = "0/0/0"; s = 0 } END { print s }' "$log")
  if [ "${silent:-0}" -gt 0 ]; then
    faults+=", $silent fork workers ended without libFuzzer's closing line"
    counted=$((counted + silent))
  fi
  if [ "$counted" -eq 0 ] && grep -aqE '==[0-9]+==ERROR|ERROR: libFuzzer|deadly signal|runtime error:|INFO: log from the inner process' "$log"; then
    faults+=", an error report in its log"
    counted=$((counted + 1))
  fi
  count_findings
  # A slow target that found nothing goes on from the corpus it grew, for up
  # to twelve times its time more, until it has run its share of inputs (a
  # loaded machine runs a slow target at half its speed or less). It stops at
  # its first finding: one that ends it without an input kept (a kill, an
  # abort outside the sanitizers) is its exit status.
  if [ "$findings" -eq 0 ] && [ "$counted" -eq 0 ] && [ "${execs:-0}" -gt 0 ] \
     && [ "$execs" -lt "$SUITE_FUZZ_MIN_EXECS_NOW" ]; then
    local first=$execs
    bounded $((12 * seconds)) "$tree/$target" "$work" ${SUITE_FUZZ_SEED:+-seed=$SUITE_FUZZ_SEED} \
      -runs=$((SUITE_FUZZ_MIN_EXECS_NOW - first)) -max_total_time=$((12 * seconds)) \
      -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" -print_final_stats=1 >"$log.run" 2>&1
    if [ "$rc" -ne 0 ] && [ "$counted" -eq 0 ]; then
      faults+=", the further run ended with exit status $rc"
      counted=1
    elif [ "$counted" -eq 0 ] && ! grep -aqE '^Done [0-9]+ runs in ' "$log.run"; then
      faults+=", the further run ended before libFuzzer's closing line"
      counted=1
    fi
    last_status "$log.run"
    execs=$(( first + ${execs:-0} ))
    cat "$log.run" >> "$log"
    rm -f "$log.run"
    count_findings
  fi
  # Every fault counts once: a kept input, or a fault counted without one.
  [ "$counted" -gt "$findings" ] && findings=$counted
  if [ "$findings" -eq 0 ]; then
    if [ "${execs:-0}" -lt "$SUITE_FUZZ_MIN_EXECS_NOW" ]; then
      verdict=", too few executions (at least $SUITE_FUZZ_MIN_EXECS_NOW)"
    elif [ "${edges:-0}" -le "$SUITE_FUZZ_MIN_EDGES_NOW" ]; then
      verdict=", too few edges (more than $SUITE_FUZZ_MIN_EDGES_NOW)"
    fi
  fi
  echo "fuzz $target: ${execs:-0} executions, ${edges:-0} edges$faults, $findings findings$verdict"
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
