#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs every benchmark
# five times in random interleaving (aggregates only), then prints the CPU's
# instruction-set flags and one table with the ratio ours / peer of every pair
# BM_<Op>_Ours / BM_<Op>_<Peer> (median throughput, same arguments).
#   run-bench.sh [BENCHMARK-ARGS...]     e.g. --benchmark_filter='BM_RsaSign_'
# The arguments go to every benchmark program after the defaults, so they can
# override them; a program none of whose benchmarks the filter selects is left
# out. The JSON results stay in build/release/bench-results/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" release
out="$root/build/release/bench-results"
rm -rf "$out"
mkdir -p "$out"
status=0
mapfile -t programs < <(find "$root/build/release/bench" -type f -name '*_bench' -perm -u+x | sort)
for b in "${programs[@]}"; do
  name=$(basename "$b")
  # Nothing selected: the program prints an error and writes no results.
  if ! "$b" --benchmark_list_tests=true "$@" 2>/dev/null | grep -q '^BM_'; then
    continue
  fi
  echo "== $name"
  "$b" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@" \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json || { echo "$name: exit status $?"; status=1; }
done
echo
echo "cpu flags: $(grep -o -w -E 'avx2|avx512f|adx|bmi2|aes|pclmulqdq|vaes|vpclmulqdq|sha_ni' /proc/cpuinfo | sort -u | tr '\n' ' ')"
shopt -s nullglob
results=("$out"/*.json)
if [ "${#results[@]}" = 0 ]; then
  echo "no benchmark selected"
  exit 1
fi
/usr/bin/python3 "$root/tools/bench-ratios.py" "${results[@]}" || status=1
exit $status
