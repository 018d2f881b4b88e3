#!/usr/bin/env bash
# Configures and builds one of the build trees: build.sh test | release | fuzz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: build.sh test|release|fuzz}
shift || true
jobs=$(nproc)
case "$kind" in
  test)
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DSUITE_SANITIZE=ON -DSUITE_TESTS=ON -DSUITE_BENCH=OFF) ;;
  release)
    args=(-DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF -DSUITE_TESTS=OFF -DSUITE_BENCH=ON) ;;
  fuzz)
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSUITE_SANITIZE=ON -DSUITE_LIBFUZZER=ON -DSUITE_TESTS=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${args[@]}" "$@"
cmake --build "$root/build/$kind" -j "$jobs"
