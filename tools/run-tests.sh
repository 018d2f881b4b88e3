#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test trees (the suite, then the
# PKCS#11 module's build of it) and runs the tests of both, then the module's
# multi-threaded locking tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
# On a machine short of disk space a tree's object files go once its tests
# have passed: the next tree then has the room (ccache rebuilds them quickly).
prune_if_short() {
  local avail_kb
  avail_kb=$(df -Pk "$root" | awk 'NR==2 {print $4}')
  if [ "${avail_kb:-0}" -lt $((20 * 1024 * 1024)) ]; then
    find "$root/build/$1" -name '*.o' -delete
  fi
}
bash "$root/tools/build.sh" test
cd "$root/build/test"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --output-on-failure -j "$(nproc)" --timeout 900
prune_if_short test
bash "$root/tools/build.sh" module
cd "$root/build/module"
# The card libraries' runs through pcscd have
# passed in the test tree; the module tree runs their unit tests and its own
# pcscd runs.
ctest --output-on-failure -j "$(nproc)" --timeout 900 \
  -E '^pcscd_vpcd_(smoke|scp02|globalplatform|iasecc|classic|setcos_cosmopolic|pkcs15_.*)$'
prune_if_short module
bash "$root/tools/build.sh" tsan
cd "$root/build/tsan"
# A report ends the process at once: the tests run the module in forked
# children, whose exit status is what the test checks.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --output-on-failure --no-tests=error --timeout 300 -R '^(ModuleLocking|Locking/CardOpsThreads)\.'
