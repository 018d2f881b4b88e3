#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs the main job:
# until the signing application exists, the benchmark command (every
# benchmark with the ratio table of the pairs; arguments go to it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec bash "$root/tools/run-bench.sh" "$@"
