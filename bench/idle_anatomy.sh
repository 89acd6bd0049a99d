#!/usr/bin/env bash
# Where an idle tick goes: the game idle at its prompt beside its floor, a
# plain X11 window that sleeps once a tick in one epoll_wait
# (bench/x11_idle.cpp), under one Xvfb. For each, over one span: CPU per tick
# (the scheduler's count), the system calls of the span by strace (an X
# request leaves as a write to the X connection, so writes count them), and
# with perf, the share of the CPU in the kernel and the hottest functions.
# strace and perf slow what they watch, so each runs on a span of its own,
# after the CPU's. One copy of each over one span moves by a third from run
# to run: the ratio to budget on is bench/process_cpu.sh's.
#
# Usage: bench/idle_anatomy.sh BUILD_DIR [--seconds N]
# BUILD_DIR is a build configured with -DSKARVEL_BENCH=ON -DBUILD_TESTING=ON.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [--seconds N]" >&2; exit 2; }
build=$(cd "$1" && pwd)
span=10
[ "${2:-}" != --seconds ] || span=${3:?}
game=$build/skarvel
floor=$build/bench/x11_idle
for exe in "$game" "$floor"; do
  [ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON and build)" >&2; exit 2; }
done
command -v strace > /dev/null || { echo "needs strace" >&2; exit 2; }

# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
wt_init "$build"
tmp=$WT_TMP
wt_start_xvfb_screen 1700x700x24

cpu_ns() {
  local sum=0 run _ task
  for task in /proc/"$1"/task/*/schedstat; do read -r run _ < "$task" && sum=$((sum + run)); done
  echo "$sum"
}
window_of() { window=$(xdotool search --all --pid "$1" --name "^$2\$" 2> /dev/null | head -n1) && [ -n "$window" ]; }

"$game" > /dev/null 2>&1 &
game_pid=$!
WT_HELPERS+=("$game_pid")
wt_poll 10 window_of "$game_pid" Skarvel || { echo "no game window" >&2; exit 1; }
xdotool windowfocus "$window" 2> /dev/null || true
# One flight with no thrust falls out in 3.5 s; its flames fade 2.6 s later.
xdotool key --window "$window" f
"$floor" &
floor_pid=$!
WT_HELPERS+=("$floor_pid")
wt_poll 10 window_of "$floor_pid" x11_idle || { echo "no x11_idle window" >&2; exit 1; }
xdotool windowmove "$window" 850 0
sleep 9

ticks=$((span * 50))
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); spans of $span s ($ticks ticks)"
a0=$(cpu_ns "$game_pid") b0=$(cpu_ns "$floor_pid")
sleep "$span"
a1=$(cpu_ns "$game_pid") b1=$(cpu_ns "$floor_pid")
awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v n="$ticks" 'BEGIN {
  printf "CPU a tick: game %.1f us, plain X11 window %.1f us: %.2fx\n", a / n / 1e3, b / n / 1e3, a / b }'

for who in "game:$game_pid" "plain X11 window:$floor_pid"; do
  name=${who%%:*} pid=${who#*:}
  timeout -s INT "$span" strace -c -f -p "$pid" -o "$tmp/strace" 2> /dev/null || true
  echo
  echo "$name: system calls in $span s ($ticks ticks); writes to the X connection are its X requests"
  sed -n '/^------/,$p' "$tmp/strace" | grep -v -e '^------' -e ' total$' |
    awk -v n="$ticks" '{ printf "  %-16s %6d calls, %.3f a tick\n", $NF, $4, $4 / n }'
done

command -v perf > /dev/null || { echo "(no perf: no split of the CPU)"; exit 0; }
for who in "game:$game_pid" "plain X11 window:$floor_pid"; do
  name=${who%%:*} pid=${who#*:}
  perf record -q -e cpu-clock -F 10000 -p "$pid" -o "$tmp/perf.data" -- sleep "$span" > /dev/null 2>&1 || continue
  echo
  echo "$name: where the CPU goes (perf, cpu-clock samples), by kernel or program, then by function"
  perf report -i "$tmp/perf.data" --no-children --sort dso --stdio -g none 2> /dev/null |
    awk '/^ +[0-9.]+%/ { printf "  %s %s\n", $1, $2 }' | head -n 5
  perf report -i "$tmp/perf.data" --no-children --sort sym --stdio -g none 2> /dev/null |
    awk '/^ +[0-9.]+%/ { $2 = ""; printf "  %s\n", $0 }' | head -n 8
done
