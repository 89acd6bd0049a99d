#!/usr/bin/env bash
# The game in flight in its 800x600 window against another build's game and
# the windowed floor (bench/minimal_sdl.cpp, the cheaper of its surface and
# renderer ways), all given the same key presses, in turn within each round
# and the order turned each round; REPS rounds of 10 s spans after 3 s, every
# figure the median over the rounds of the process's CPU (the scheduler's
# count of all its threads) as a percentage of one core, beside Xvfb's. Two
# settings, to tell how the desktop benches differ:
#   pc  as bench/process_cpu.sh: no window manager, a 2500x1900 screen, the
#       present log preloaded into every subject, the window read twice a second
#   fs  as bench/fullscreen_cpu.sh: openbox, a 1920x1080 screen, nothing preloaded
#
# Usage: bench/flight_cpu_ab.sh BUILD_DIR OTHER_SKARVEL pc|fs REPS [NAME=SKARVEL...]
# BUILD_DIR is configured with -DSKARVEL_BENCH=ON -DBUILD_TESTING=ON; OTHER_SKARVEL
# is the game to set it against (`make bench-baseline` builds one); more games
# may join as NAME=PATH.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 BUILD_DIR OTHER_SKARVEL pc|fs REPS [NAME=SKARVEL...]" >&2; exit 2; }
build=$(cd "$1" && pwd); other=$2; mode=$3; reps=$4 span=10 warmup=3
shift 4
case $mode in pc | fs) ;; *) echo "the setting is pc or fs" >&2; exit 2 ;; esac
extra=("$@") # more games, NAME=PATH
game=$build/skarvel; minimal=$build/bench/minimal_sdl; xprobe=$build/tools/x11/xprobe
present_log=$build/bench/libpresent_log.so
# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
wt_init "$build" "$xprobe"
tmp=$WT_TMP
if [ "$mode" = fs ]; then
  wt_start_xvfb_screen 1920x1080x24; xvfb=$WT_XVFB_PID
  wt_spawn openbox; wt_poll "$WT_TIMEOUT" wt_wm_running || exit 1
else
  wt_start_xvfb_screen 2500x1900x24; xvfb=$WT_XVFB_PID
fi
cpu_ns() { local sum=0 run _ task; for task in /proc/"$1"/task/*/schedstat; do read -r run _ <"$task" 2>/dev/null && sum=$((sum + run)); done; echo "$sum"; }
measure() {
  local t0 t1 x0 x1 w0 w1
  t0=$(cpu_ns "$pid") x0=$(cpu_ns "$xvfb") w0=$(date +%s%N)
  sleep "$span"
  t1=$(cpu_ns "$pid") x1=$(cpu_ns "$xvfb") w1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) 'BEGIN { printf "%.3f %.3f\n", 100 * t / w, 100 * x / w }' >>"$tmp/$1"
}
found() { window=$(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$window" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
launch() {
  local title=$1; shift
  if [ "$mode" = pc ]; then env PRESENT_LOG="$tmp/p.presents" LD_PRELOAD="$present_log" "$@" >"$tmp/out.log" 2>&1 &
  else "$@" >"$tmp/out.log" 2>&1 & fi
  pid=$!; WT_HELPERS+=("$pid")
  wt_poll 10 found "$title" || { echo "no window $title: $(cat "$tmp/out.log")" >&2; exit 1; }
  if [ "$mode" = fs ]; then xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
  else xdotool windowfocus "$window" 2>/dev/null || true; wt_poll 5 has_focus || exit 1; fi
}
exited() { [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 2>/dev/null <"/proc/$1/stat")" = Z ]; }
finish() { xdotool key Escape 2>/dev/null || true; wt_poll 5 exited "$pid" || kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
in_flight() { [ "$("$xprobe" count "$window" 340 548 460 572 808080 2>/dev/null)" -gt 0 ] 2>/dev/null; }
sample() { while [ ! -e "$tmp/stop_s" ]; do if in_flight; then echo 1; else echo 0; fi; sleep 0.5; done >>"$tmp/$1.samples"; }
driven() {
  local driver sampler=""
  rm -f "$tmp/stop" "$tmp/stop_s"
  wt_drive_flights "$tmp/stop" & driver=$!; WT_HELPERS+=("$driver")
  sleep "$warmup"
  if [ "$mode" = pc ]; then sample "$1" & sampler=$!; WT_HELPERS+=("$sampler"); fi
  measure "$1"
  touch "$tmp/stop_s"; [ -z "$sampler" ] || wait "$sampler"
  touch "$tmp/stop"; wait "$driver"; finish
}
subjects=(floor_surface floor_renderer this other)
for e in "${extra[@]}"; do subjects+=("${e%%=*}"); done
run_subject() {
  case $1 in
    floor_surface) launch minimal_sdl "$minimal" surface ;;
    floor_renderer) launch minimal_sdl "$minimal" renderer ;;
    this) launch Skarvel "$game" ;;
    other) launch Skarvel "$other" ;;
    *) for e in "${extra[@]}"; do [ "${e%%=*}" = "$1" ] && launch Skarvel "${e#*=}"; done ;;
  esac
  driven "$1"
}
echo "mode $mode: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $reps rounds, ${span}s spans"
for ((r = 1; r <= reps; ++r)); do
  n=${#subjects[@]}
  for ((i = 0; i < n; ++i)); do run_subject "${subjects[(i + r) % n]}"; done
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$tmp/$1" | median; }
for s in "${subjects[@]}"; do
  fl=""; [ -s "$tmp/$s.samples" ] && fl="in flight $(grep -c 1 "$tmp/$s.samples")/$(wc -l <"$tmp/$s.samples")"
  printf '%-16s %7.3f %7.3f   rounds: %s %s\n' "$s" "$(col "$s" 1)" "$(col "$s" 2)" "$(awk '{printf "%s ", $1}' "$tmp/$s")" "$fl"
done
fs=$(col floor_surface 1); fr=$(col floor_renderer 1)
floor=$(awk -v a="$fs" -v b="$fr" 'BEGIN { print (a <= b) ? a : b }')
for s in "${subjects[@]:2}"; do
  awk -v a="$(col "$s" 1)" -v f="$floor" -v s="$s" 'BEGIN { printf "%s / floor = %.3f\n", s, a / f }'
done
awk -v a="$(col this 1)" -v b="$(col other 1)" 'BEGIN { printf "this build / the other = %.3f\n", a / b }'
