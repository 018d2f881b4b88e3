#!/usr/bin/env bash
# Configures and builds one of the build trees: build.sh test | module | tsan | tsan-gui | release
# Extra arguments go to CMake's configure step; SUITE_BUILD_TARGETS (names
# separated by spaces) builds those targets instead of the tree's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# ccache hits across clones: paths below the root are hashed relative to it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# Room for every tree of a run at once, so that a second run finds them all.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
kind=${1:?usage: build.sh test|module|tsan|tsan-gui|release}
shift || true
jobs=${SUITE_JOBS:-$(nproc)}
targets=()
# Each test tree's own system folders (profiles, configuration, the install
# prefix's data) under build/KIND/root, so that trees run their tests side by
# side; the optimised tree keeps the real ones.
system_root="$root/build/$kind/root"
isolated=(-DSUITE_SYSTEM_ROOT="$system_root" -DCMAKE_INSTALL_PREFIX="$system_root/opt/morvelan_signer")
# The sanitizer trees: clang with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage, so that one compilation serves the tests, the
# corpus replays and the libFuzzer programs. Line tables only (-g1):
# sanitizer reports keep their file:line frames and the trees stay a fraction
# of the size of full debug information.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
           -DSUITE_SANITIZE=ON -DSUITE_LIBFUZZER=ON -DSUITE_TESTS=ON -DSUITE_BENCH=OFF "${isolated[@]}")
# The ThreadSanitizer trees (the compiler's default, gcc).
tsan=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DSUITE_SANITIZE=OFF -DSUITE_TSAN=ON
      -DSUITE_TESTS=ON -DSUITE_BENCH=OFF "${isolated[@]}")
case "$kind" in
  test)
    # With the benchmarks, which only the target suite_bench_programs builds
    # here: the sanitizer run of every benchmark (tools/run-tests.sh).
    args=("${sanitized[@]}" -DSUITE_BENCH=ON) ;;
  module)
    # The PKCS#11 module's build of the suite: the tests of the libraries the
    # module compiles differently and of its own libraries, and the fuzz
    # programs of every target whose code differs in this build
    # (tools/fuzz/module_variants.py, below).
    args=("${sanitized[@]}" -DSUITE_MODULE_BUILD=ON
          "-DSUITE_TEST_SCOPE=lvbasic;lvhash;lvsym;lvrbg;lvalgebra;lvasym;libasn;libx509;libpkix;libpkcs12;libcms;misc;libsmartcard;libcfg;libpkcs11obj;pkcs11impl;libpkcs15")
    targets=(--target suite_tests --target suite_fuzz_programs) ;;
  tsan)
    # The module's build under ThreadSanitizer, for its multi-threaded tests,
    # in programs of their threaded test sources only: the module's locking
    # (karvenp11_thread_tests, src/pkcs11/pkcs11impl/tests/module.cmake, with
    # the module and the simulated reader library it loads; the reader
    # library's tests switch that library on), the front's card operations
    # and remote-signing login (pkcs11impl_thread_tests, with the cloud
    # services' double), the network manager's threads and shared cache
    # (mrvsrc_thread_tests); the latter two in their library's tests/threads.cmake.
    args=("${tsan[@]}" -DSUITE_MODULE_BUILD=ON "-DSUITE_TEST_SCOPE=libsmartcard;pkcs11impl;mrvsrc")
    targets=(--target karvenp11_thread_tests --target pkcs11impl_thread_tests --target mrvsrc_thread_tests) ;;
  tsan-gui)
    # The desktop library under ThreadSanitizer (its code needs the reader
    # library's full build, not the module's): the engine's workers and their
    # questions to the GUI thread, the card diagnostics' refresh, in a program
    # of their own (src/qtgui/tests/threads.cmake).
    args=("${tsan[@]}" "-DSUITE_TEST_SCOPE=qtgui")
    targets=(--target qtgui_thread_tests) ;;
  release)
    # The product as shipped, with every warning an error.
    args=(-DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF -DSUITE_TESTS=OFF -DSUITE_BENCH=ON -DSUITE_WERROR=ON
          -DSUITE_SYSTEM_ROOT= -DCMAKE_INSTALL_PREFIX=/opt/morvelan_signer) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
if [ -n "${SUITE_BUILD_TARGETS:-}" ]; then
  targets=()
  for t in $SUITE_BUILD_TARGETS; do targets+=(--target "$t"); done
fi
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${args[@]}" "$@"
if [ "$kind" = module ]; then
  # The fuzz programs of the targets whose code differs in this build, chosen
  # from the tree's compile commands; a changed choice is configured again.
  python3 "$root/tools/fuzz/module_variants.py" "$root/build/$kind" "$jobs"
  if [ "$root/build/$kind/fuzz-variants.txt" -nt "$root/build/$kind/fuzz-targets.txt" ]; then
    cmake "$root/build/$kind" >/dev/null
  fi
fi
cmake --build "$root/build/$kind" -j "$jobs" "${targets[@]}"
