#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs the main job:
# until the signing application exists, the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" release
ran=0
for b in "$root"/build/release/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
  ran=1
done
[ "$ran" = 1 ] || echo "no benchmarks built yet"
