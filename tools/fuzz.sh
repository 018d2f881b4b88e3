#!/usr/bin/env bash
# Fuzzes beyond CI: tools/fuzz.sh [SECONDS] [TARGET-REGEX]
# Builds the libFuzzer tree (build/fuzz), then runs every fuzz target whose name
# matches the regex for SECONDS each (default 300), half the cores at once. Each
# target works on a copy of its seed corpus (build/fuzz/work/TARGET) and keeps what
# it finds under build/fuzz/artifacts/TARGET/. Crashes, leaks and timeouts do not
# stop a run (fork mode), so a target uses its whole time. One line per target:
#   fuzz TARGET: N executions, F findings
# then every finding with its input (path and Base64), and the closing line
#   fuzz: N passed, F failed, 0 skipped (0 allowed)
# The script exits non-zero when any target found something. SUITE_JOBS sets
# the build's parallelism (default: every core).
#
# With SUITE_FUZZ_MODULE=1 the tree is the PKCS#11 module's build of the core
# (build/fuzz-module), and only the targets whose source has a path of that
# build of its own are run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# ccache hits across clones: paths below the root are hashed relative to it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
seconds=${1:-300}
pattern=${2:-.}
case "$seconds" in ''|*[!0-9]*) echo "usage: fuzz.sh [SECONDS] [TARGET-REGEX]" >&2; exit 2 ;; esac

bash "$root/tools/install-deps.sh"
tree="$root/build/fuzz"
label=fuzz
extra=()
if [ "${SUITE_FUZZ_MODULE:-}" = 1 ]; then
  tree="$root/build/fuzz-module"
  label=fuzz-module
  extra=(-DSUITE_MODULE_BUILD=ON)
fi
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSUITE_SANITIZE=ON -DSUITE_LIBFUZZER=ON -DSUITE_TESTS=ON "${extra[@]}" >/dev/null

mapfile -t rows < <(grep -E "^[^ ]*(${pattern})[^ ]* " "$tree/fuzz-targets.txt" || true)
if [ "${SUITE_FUZZ_MODULE:-}" = 1 ]; then
  # A target's source sits beside its corpus folder: .../fuzz/corpus/NAME -> .../fuzz/NAME.cpp
  kept=()
  for r in "${rows[@]}"; do
    corpus=${r#* }
    src="$(dirname "$(dirname "$corpus")")/$(basename "$corpus").cpp"
    if grep -q SUITE_MODULE_BUILD "$src" 2>/dev/null; then kept+=("$r"); fi
  done
  rows=("${kept[@]}")
fi
if [ ${#rows[@]} -eq 0 ]; then
  echo "no fuzz target matches '${pattern}'" >&2
  exit 2
fi
targets=()
for r in "${rows[@]}"; do targets+=("${r%% *}"); done
cmake --build "$tree" -j "${SUITE_JOBS:-$(nproc)}" --target "${targets[@]}"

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

# Every finding by target and input, so that a CI log alone reproduces it:
#   build/fuzz/TARGET FILE   (FILE from the Base64 below)
found=0
for t in "${targets[@]}"; do
  for f in "$tree/artifacts/$t"/*; do
    [ -f "$f" ] || continue
    found=$((found + 1))
    echo "finding of $t: ${f#"$root"/} ($(stat -c %s "$f") bytes), Base64:"
    head -c 4096 "$f" | base64 -w 76
    grep -m 3 -E 'ERROR: |SUMMARY: ' "$tree/logs/$t.log" | sed 's/^/    /' || true
  done
done
n=${#targets[@]}
failed=$(grep -cE ', [1-9][0-9]* findings$' "$tree/summary.txt" || true)
echo "$label: $((n - failed)) passed, $failed failed, 0 skipped (0 allowed)"
[ "$failed" -eq 0 ] && [ "$found" -eq 0 ]
