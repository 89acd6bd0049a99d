#!/usr/bin/env bash
# Runs skarvel_present_bench under a private Xvfb: the worst frame's game and
# drawing work against one present of the real host, in one process.
#
# Usage: bench/present_bench.sh BUILD_DIR [BENCHMARK_FLAGS...]
# BUILD_DIR is a build configured with -DSKARVEL_BENCH=ON; the flags go to
# the benchmark. The budget is printed as PASS or FAIL; the status is not 0
# only when something could not be measured.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BENCHMARK_FLAGS...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
exe=$build/bench/skarvel_present_bench
[ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON and build)" >&2; exit 2; }
command -v Xvfb > /dev/null || { echo "needs Xvfb (xvfb)" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2> /dev/null || true
    wait "$xvfb" 2> /dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The same screen as the other window benchmarks; Xvfb picks a free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3> "$tmp/display" > "$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  grep -qx '[0-9][0-9]*' "$tmp/display" 2> /dev/null && break
  kill -0 "$xvfb" 2> /dev/null || break
  sleep 0.05
done
grep -qx '[0-9][0-9]*' "$tmp/display" 2> /dev/null ||
  { echo "Xvfb gave no display" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); DISPLAY=$DISPLAY"
# SDL reads hints from the environment too; they change what is measured.
env | grep '^SDL_' | sed 's/^/environment: /' || true
"$exe" "$@"
