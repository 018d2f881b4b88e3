#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test trees (the suite, then the
# PKCS#11 module's build of it, built and tested beside the suite's tests; each
# one clang tree that also holds the libFuzzer programs) and runs the tests of
# each, then their fuzz targets for a short while on their seed corpora, then
# the module's multi-threaded locking tests and the desktop library's
# threaded tests under ThreadSanitizer, then builds
# the optimised tree, runs every benchmark once on small inputs and the run
# command's end-to-end test.
#
# After each CTest run the skipped tests are printed with their reasons, and one
# closing line per tree: "TREE: N passed, F failed, S skipped (A allowed)". A
# failure, or a skip that tools/ci-allowed-skips.txt does not allow, fails the
# command; the remaining trees still run, so one run shows everything. The
# recap at the end repeats every failure and closing line and gives each
# stage's wall time ("time STAGE: S s").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
# Debian's programs first: a test never picks up a Python or a tool that was
# installed by hand somewhere else on the machine.
export PATH="/usr/sbin:/usr/bin:/sbin:/bin${PATH:+:$PATH}"
status=0
# Every tree's failures and closing line, printed again at the very end: a log
# cut to its last lines still names what failed.
recap=$(mktemp)
# Every stage runs with a scratch home and runtime folder (HOME,
# XDG_RUNTIME_DIR and the XDG folders below that home): a benchmark, a fuzz
# run or a peer's library that writes a lock or a cache through them writes
# there. The compiler cache stays where the real home keeps it. The real home
# is noted now and audited after the last stage (the trees' own audits run
# after each tree's tests).
scratch=$(mktemp -d)
trap 'rm -f "$recap" "$recap.times" "$recap.module" "$recap.release" "$recap.tsan"; rm -rf "$scratch"' EXIT
real_home=$HOME
if [ -z "${CCACHE_DIR:-}" ]; then
  CCACHE_DIR=$(ccache -k cache_dir 2>/dev/null || echo "${XDG_CACHE_HOME:-$HOME/.cache}/ccache")
  export CCACHE_DIR
fi
ccache_conf=${XDG_CONFIG_HOME:-$HOME/.config}/ccache/ccache.conf
if [ -z "${CCACHE_CONFIGPATH:-}" ] && [ -f "$ccache_conf" ]; then
  export CCACHE_CONFIGPATH=$ccache_conf
fi
home_audit="$root/tools/testsupport/home-audit.cmake"
SUITE_REAL_HOME=$real_home cmake -DTREE="$scratch" -DMODE=start -P "$home_audit"
export SUITE_REAL_HOME=$real_home HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
started=$(date +%s)

# A tree is no longer needed once its tests have run. In CI (CI=true), or on a
# machine short of disk space, it goes then, so the next tree has the room: the
# sanitizer and fuzz trees hold gigabytes of statically linked programs each,
# and ccache rebuilds a removed tree quickly.
release_tree() {
  local avail_kb
  avail_kb=$(df -Pk "$root" | awk 'NR==2 {print $4}')
  if [ -n "${CI:-}" ] || [ "${avail_kb:-0}" -lt $((20 * 1024 * 1024)) ]; then
    rm -rf "${root:?}/build/$1"
  fi
}

# ctest_tree TREE CTEST-ARGS...: runs CTest in build/TREE and sums it up.
ctest_tree() {
  local tree=$1
  shift
  local junit="$root/build/$tree/ctest-junit.xml"
  rm -f "$junit"
  # CTest starts the tests it knows to be long first, from the costs of the
  # tree's last run; a new tree starts from the costs kept beside this script
  # (tools/ctest-costs/TREE.txt, CTest's own format: "NAME RUNS SECONDS" a
  # line, refreshed from a tree's Testing/Temporary/CTestCostData.txt), so
  # that no long test is left to end the run alone.
  local costs="$root/build/$tree/Testing/Temporary/CTestCostData.txt"
  if [ ! -s "$costs" ] && [ -f "$root/tools/ctest-costs/$tree.txt" ]; then
    mkdir -p "$(dirname "$costs")"
    cp "$root/tools/ctest-costs/$tree.txt" "$costs"
  fi
  # The tests run with HOME in the tree (CMakeLists.txt); the audit that the
  # real home got nothing comes after all of them.
  (cd "$root/build/$tree" && ctest --output-on-failure --output-junit "$junit" \
     --test-output-size-passed 1048576 --test-output-size-failed 1048576 -LE home-audit "$@") || status=1
  if ! (cd "$root/build/$tree" && SUITE_HOME_AUDIT=1 ctest --output-on-failure -L home-audit); then
    status=1
    echo "$tree: FAILED home_audit (a test wrote in the real home directory)" >> "$recap"
  fi
  local summary="$recap.tree.$tree"
  /usr/bin/python3 "$root/tools/test-summary.py" "$tree" "$junit" > "$summary" || status=1
  cat "$summary"
  # Skips not allowed, the failures and the closing line, in one append.
  {
    grep "NOT ALLOWED" "$summary" || true
    sed -n '/^failed in /,$p' "$summary" | grep -q . \
      && sed -n '/^failed in /,$p' "$summary" \
      || tail -n 1 "$summary"
  } > "$summary.recap"
  cat "$summary.recap" >> "$recap"
  rm -f "$summary" "$summary.recap"
}

# run_logged NAME COMMAND...: runs a stage, keeping its lines that name a
# failure and its closing line "NAME: ..." for the recap.
run_logged() {
  local name=$1 rc=0
  shift
  "$@" 2>&1 | tee "$recap.stage" || rc=1
  grep -E "^(FAILED |fuzz .*, ([1-9][0-9]* findings|0 findings, too few .*)$|$name: )" "$recap.stage" >> "$recap" \
    || echo "$name: no closing line (exit $rc)" >> "$recap"
  rm -f "$recap.stage"
  return $rc
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/testsupport/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The processor time of the finished children of the shell with process id
# $1 so far, in clock ticks (user and system). The caller passes its own
# $BASHPID: a command substitution is a shell of its own.
child_ticks() { awk '{print $16 + $17}' "/proc/$1/stat"; }
ticks_per_s=$(getconf CLK_TCK)

# stage NAME COMMAND...: runs one stage of the command and keeps its wall
# time and the processor time its processes used for the recap
# ("time NAME: S s, cpu C s").
stage() {
  local name=$1 t0 c0 me=$BASHPID rc=0
  shift
  t0=$(date +%s)
  c0=$(child_ticks "$me")
  "$@" || rc=$?
  echo "time $name: $(( $(date +%s) - t0 )) s, cpu $(( ($(child_ticks "$me") - c0) / ticks_per_s )) s" >> "$recap.times"
  return $rc
}

# beside NAME COMMAND...: runs COMMAND (a function of this script or a
# program) in the background, its lines into $recap.NAME. joined NAME TITLE
# waits for it, prints its lines under TITLE and returns its status. It is
# collected only there, outside any stage, so that each stage's processor
# time is its own.
declare -A beside_pids=()
beside() {
  local name=$1
  shift
  "$@" > "$recap.$name" 2>&1 &
  beside_pids[$name]=$!
}
joined() {
  local rc=0
  wait "${beside_pids[$1]}" || rc=$?
  echo "== $2"
  cat "$recap.$1"
  return $rc
}

# The test tree: clang with the sanitizers and libFuzzer's coverage; its
# tests, then every fuzz target for 3 seconds on its seed corpus (a slow one
# goes on until it has run its share of inputs).
stage build-test bash "$root/tools/build.sh" test || status=1

# The module's tree is built and tested beside the test tree's tests: each
# tree has a system folder and an install prefix of its own, and many tests
# wait more than they compute. Its lines follow the test tree's. The card
# libraries' runs through pcscd have passed in the test tree; the module
# tree runs their unit tests and its own pcscd runs.
# Its build takes half the cores; its tests as many slots as the test tree's.
half=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
module_tree() {
  local status=0
  SUITE_JOBS=$half stage build-module bash "$root/tools/build.sh" module || status=1
  # The crypto tests' second run with every instruction-set path switched
  # off (*_portable) is the test tree's only: the module's switch changes
  # which algorithms the crypto libraries offer, not those paths.
  stage ctest-module ctest_tree module -j "$(nproc)" --timeout 900 \
    -E '^pcscd_vpcd_(smoke|scp02|globalplatform|iasecc|classic|setcos_cosmopolic|pkcs15_.*)$|_portable$'
  return $status
}
beside module module_tree
stage ctest-test ctest_tree test -j "$(nproc)" --timeout 900
joined module "the module's tree, beside the test tree's tests" || status=1
stage fuzz run_logged fuzz bash "$root/tools/fuzz.sh" 3 || status=1
# Every benchmark under the test tree's sanitizers (its build of them), on
# small inputs (SUITE_BENCH_SMOKE=1) but with each one's usual iteration
# count, the programs side by side, the long ones (crypto_bench lists over a
# hundred) in parts of ten benchmarks: a fault that shows only after many
# runs of an operation ends in a sanitizer's report there, with the
# benchmark named. Closing line: "bench-asan: N ran, F failed".
if SUITE_BUILD_TARGETS=suite_bench_programs stage build-bench-asan bash "$root/tools/build.sh" test; then
  stage bench-asan run_logged bench-asan /usr/bin/python3 "$root/tools/bench-smoke.py" --usual-iterations \
    --jobs "$(nproc)" --part 10 --name bench-asan "$root/build/test/bench" "$root/build/test/bench-asan" || status=1
else
  echo "bench-asan: 0 ran, 1 failed (the test tree's benchmarks did not build)" | tee -a "$recap"
  status=1
fi
release_tree test

# Then the fuzz targets whose code differs in the module's build.
stage fuzz-module run_logged fuzz-module env SUITE_FUZZ_MODULE=1 bash "$root/tools/fuzz.sh" 3 || status=1
release_tree module

# The ThreadSanitizer tree (the module's build): the module's locking, the
# front's card operations from many sessions, the remote-signing login's wait,
# the network manager's threads and its shared cache, from programs of their
# threaded test sources only (karvenp11_thread_tests, pkcs11impl_thread_tests,
# mrvsrc_thread_tests; every test named "tsan."). A report ends the process
# at once: the module's tests run it in forked children, whose exit status is
# what the test checks. Races inside the system libraries are listed, each
# with its reason, in tools/testsupport/tsan.supp.
tsan_options=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/testsupport/tsan.supp}
stage build-tsan bash "$root/tools/build.sh" tsan || status=1
tsan_tests='^tsan\.((ModuleLocking|Locking/CardOpsThreads)\.'
tsan_tests+='|(NetThrDbTest|CacheAtEntry)\.|NetCache\.ThreadsShareTheThreeLists$'
tsan_tests+='|CloudLoginWait\.)'
# Its tests run beside the desktop library's ThreadSanitizer build below: the
# longest, the remote-signing login's check of memory, is one process of two
# minutes or more. Their lines follow that build's.
tsan_tree_tests() {
  local status=0
  TSAN_OPTIONS=$tsan_options \
    stage ctest-tsan ctest_tree tsan -j "$(nproc)" --no-tests=error --timeout 600 -R "$tsan_tests"
  return $status
}
beside tsan tsan_tree_tests

# The desktop library's ThreadSanitizer tree: one program of its threaded
# tests (src/qtgui/tests/threads.cmake, every test named "tsan."): the
# engine's workers and their questions to the GUI thread, the card
# diagnostics' refresh workers and window, under Xvfb as ctest runs them.
# Qt, GLib and X11 are not instrumented: their own threads' accesses
# through the C library (allocations, copies) are not checked
# (ignore_noninstrumented_modules); our code's accesses all are, and what it
# hands over through Qt is ordered where the sanitizer sees it
# (src/qtgui/engine/ThreadHandoff.h). Built after the module's tree, a third
# of its compilations are ccache hits of that tree's (the same preprocessed
# sources).
stage build-tsan-gui bash "$root/tools/build.sh" tsan-gui || status=1
joined tsan "the module's ThreadSanitizer tests, beside the desktop library's build" || status=1
release_tree tsan
TSAN_OPTIONS=${TSAN_OPTIONS:-$tsan_options:ignore_noninstrumented_modules=1} \
  stage ctest-tsan-gui ctest_tree tsan-gui -j "$(nproc)" --no-tests=error --timeout 300 -R '^tsan\.'
# The optimised tree builds from here on, beside the repeated test below,
# which runs one process at a time; its stage line is its own.
beside release stage build-release bash "$root/tools/build.sh" release
# The placement cancelled while its page renderer runs, twenty times over: a
# child started by a bare fork of this threaded program hung about one run in
# two. Each run within 120 s, the twenty within 15 minutes.
placement_repeat='^tsan\.DialogSignTest\.CancelledPlacementKeepsTheFilesAndOptions$'
if ! TSAN_OPTIONS=${TSAN_OPTIONS:-$tsan_options:ignore_noninstrumented_modules=1} \
  stage ctest-tsan-gui-repeat timeout 900 bash -c 'cd "$1" && ctest --output-on-failure --no-tests=error \
    --timeout 120 --repeat until-fail:20 -R "$2"' _ "$root/build/tsan-gui" "$placement_repeat"; then
  status=1
  echo "tsan-gui: FAILED $placement_repeat (20 runs in a row)" >> "$recap"
fi
release_tree tsan-gui
release_built=0
joined release "the optimised tree's build, beside the repeated test" && release_built=1

# Every benchmark of the optimised tree once, on small inputs
# (SUITE_BENCH_SMOKE=1), the programs side by side: a benchmark that no
# longer builds, fails or crashes fails the run, named; no timing is looked
# at. Closing line: "bench: N ran, F failed".
if [ "$release_built" = 1 ]; then
  stage bench run_logged bench /usr/bin/python3 "$root/tools/bench-smoke.py" --jobs "$(nproc)" \
    "$root/build/release/bench" "$root/build/release/bench-smoke" || status=1
  # The run command as a new user meets it: a fresh home, a PDF signed with
  # a visible signature through the windows, checked by pdfsig, qpdf and
  # pdftotext and by the program's own verification. Closing line
  # "run-main-e2e.sh: PASSED: ..." or "...: FAILED: ...".
  stage run-main-e2e run_logged run-main-e2e.sh bash "$root/tools/testsupport/run-main-e2e.sh" || status=1
else
  echo "bench: the optimised tree did not build"
  echo "bench: 0 ran, 1 failed" | tee -a "$recap"
  status=1
fi
# The real home after the last stage: nothing new at its top level, none of
# the programs' own files there written.
if ! cmake -DTREE="$scratch" -DMODE=check -DREAL="$real_home" -P "$home_audit"; then
  status=1
  echo "FAILED home_audit (a stage wrote in the real home directory $real_home)" >> "$recap"
fi
echo "time total: $(( $(date +%s) - started )) s" >> "$recap.times"

echo "== recap"
cat "$recap"
cat "$recap.times"
echo "exit $status"

exit $status
