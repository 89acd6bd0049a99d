#!/usr/bin/env bash
# Runs skarvel_present_bench under a private Xvfb: the worst frame's game and
# drawing work against one present of the real host, in one process.
#
# Usage: bench/present_bench.sh BUILD_DIR [BENCHMARK_FLAGS...]
# BUILD_DIR is a build configured with -DSKARVEL_BENCH=ON; the flags go to
# the benchmark. The budget, the worst frame's work at most a quarter of a
# present of the whole window, is judged on the repetitions' paired ratios
# (bench/verdict.sh) and printed as PASS, FAIL or UNSURE; the status is not 0
# only when something could not be measured.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BENCHMARK_FLAGS...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
exe=$build/bench/skarvel_present_bench
[ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON and build)" >&2; exit 2; }

# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
# shellcheck source=verdict.sh
source "$(dirname "$0")/verdict.sh"
wt_init "$build"
# The same screen as the other window benchmarks; Xvfb picks a free display,
# and the library fails saying so when Xvfb is missing.
wt_start_xvfb

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); DISPLAY=$DISPLAY"
# SDL reads hints from the environment too; they change what is measured.
env | grep '^SDL_' | sed 's/^/environment: /' || true
"$exe" "$@" | tee "$WT_TMP/present.log"
ratios() { sed -n "s|^$1, by repetition:||p" "$WT_TMP/present.log" | tr ' ' '\n' | sed '/^$/d'; }
echo
ratios "work / whole present" | bv_budget "worst frame's work / a present of the whole window" "<= 0.25" 0.25
ratios "work / nearly empty present" | bv_figure "worst frame's work / a present of a few boxes"
echo "  (no budget: a present of a few boxes is far cheaper than the one the budget was set on)"
