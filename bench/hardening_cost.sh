#!/bin/bash
# What hardening costs a frame: the headless frame benchmarks of a hardened
# build against those of a build with SKARVEL_HARDEN=OFF, in turns, in one
# run. Prints each benchmark's median CPU time over the rounds and the ratio.
# Usage: hardening_cost.sh HARDENED_BUILD PLAIN_BUILD [ROUNDS]
set -euo pipefail
hard=${1:?usage: hardening_cost.sh HARDENED_BUILD PLAIN_BUILD [ROUNDS]}/bench/skarvel_bench
plain=${2:?usage: hardening_cost.sh HARDENED_BUILD PLAIN_BUILD [ROUNDS]}/bench/skarvel_bench
rounds=${3:-5}
for b in "$hard" "$plain"; do [[ -x $b ]] || { echo "FAIL: no $b" >&2; exit 1; }; done
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < rounds; ++i)); do
  for which in hardened plain; do
    bin=$hard
    [[ $which == plain ]] && bin=$plain
    # CPU time, which a busy machine's preemptions do not reach: the median
    # line of each benchmark, "BM_Name_median  time unit  cpu unit  iterations".
    "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_color=false 2>/dev/null |
      awk -v w=$which '$1 ~ /_median$/ {
        cpu = $4; if ($5 == "ns") cpu /= 1000; else if ($5 == "ms") cpu *= 1000
        sub(/_median$/, "", $1); print w, $1, cpu }' >>"$out"
  done
done
echo "CPU time per frame, median of $rounds rounds, hardened against SKARVEL_HARDEN=OFF:"
# One line per benchmark and build: its times in order, the middle one taken.
sort -k1,1 -k2,2 -k3,3g "$out" | awk '
  { key = $2 " " $1; c[key]++; v[key, c[key]] = $3; if (!($2 in seen)) { seen[$2] = 1; names[++k] = $2 } }
  function median(key) { return c[key] % 2 ? v[key, (c[key] + 1) / 2] : (v[key, c[key] / 2] + v[key, c[key] / 2 + 1]) / 2 }
  END {
    for (i = 1; i <= k; ++i) {
      h = median(names[i] " hardened"); p = median(names[i] " plain")
      printf "  %-18s %10.2f us against %10.2f us  %6.3fx\n", names[i], h, p, h / p
    }
  }'
