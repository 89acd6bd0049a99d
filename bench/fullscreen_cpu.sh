#!/usr/bin/env bash
# The game full screen on a 1920x1080 screen, the picture sharp at 1.8
# times, against plain SDL showing an 800x600 picture filling 1440x1080
# (bench/scaled_sdl.cpp: SDL's renderer filtering linearly, or a surface
# through SDL_BlitScaled; the cheaper is the floor); beside it the game in
# its 800x600 window against the windowed floor (bench/minimal_sdl.cpp) and
# the same listening for pads, as the game does, and the game idle at its prompt full screen and windowed. All under one Xvfb
# with openbox, subjects in turn, REPS rounds of each (8 unless told: the
# interval drops the highest and lowest), one span of N seconds apiece, the
# order turned each round so that each subject sits beside its floor (the
# idle games, two copies windowed and two full screen, share one span); the two renderer floors, which cost far
# more than the surface ones, only in the first round. Every figure is the median over the rounds of the CPU the
# process's threads used (the scheduler's count), as a percentage of one
# core, and of Xvfb's. Every subject in flight and every floor gets the same
# key presses.
#
# Usage: bench/fullscreen_cpu.sh BUILD_DIR [--seconds N] [--reps K]
# BUILD_DIR is a build configured with -DSKARVEL_BENCH=ON -DBUILD_TESTING=ON.
# The budgets are judged on the rounds' own paired ratios, the subject
# against its floor of the same round (bench/verdict.sh), and printed as
# PASS, FAIL or UNSURE; the script fails only on errors.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [--seconds N] [--reps K]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(cd "$1" && pwd)
shift
span=10
reps=8
warmup=3
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) span=${2:?}; shift ;;
    --reps) reps=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
{ [ "$span" -ge 5 ] && [ "$reps" -ge 1 ]; } || usage

game=$build/skarvel
minimal=$build/bench/minimal_sdl
scaled=$build/bench/scaled_sdl
xprobe=$build/tools/x11/xprobe
for exe in "$game" "$minimal" "$scaled" "$xprobe"; do
  [ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON -DBUILD_TESTING=ON and build)" >&2; exit 2; }
done

# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
# shellcheck source=verdict.sh
source "$(dirname "$0")/verdict.sh"
wt_init "$build" "$xprobe"
tmp=$WT_TMP
wt_require openbox xprop
wt_start_xvfb_screen 1920x1080x24
xvfb=$WT_XVFB_PID
wt_spawn openbox
wt_poll "$WT_TIMEOUT" wt_wm_running || { echo "openbox did not start" >&2; exit 1; }

cpu_ns() { # CPU time of a process's threads so far, in nanoseconds
  local sum=0 run _ task
  [ -e "/proc/$1/stat" ] || { echo "process $1 ended early" >&2; exit 1; }
  for task in /proc/"$1"/task/*/schedstat; do
    read -r run _ <"$task" 2>/dev/null && sum=$((sum + run))
  done
  echo "$sum"
}

# Appends "CPU XVFB_CPU" over one span of $pid to $tmp/NAME.
measure() {
  local t0 t1 x0 x1 w0 w1
  t0=$(cpu_ns "$pid") x0=$(cpu_ns "$xvfb") w0=$(date +%s%N)
  sleep "$span"
  t1=$(cpu_ns "$pid") x1=$(cpu_ns "$xvfb") w1=$(date +%s%N)
  awk -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) \
    'BEGIN { printf "%.3f %.3f\n", 100 * t / w, 100 * x / w }' >>"$tmp/$1"
}

found() { window=$(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$window" ]; }
size_is() { [ "$("$xprobe" size "$window" 2>/dev/null)" = "$1 $2" ]; }

# launch TITLE CMD...: starts it, waits for its window and gives it the keyboard.
launch() {
  local title=$1
  shift
  "$@" >"$tmp/out.log" 2>&1 &
  pid=$!
  WT_HELPERS+=("$pid")
  wt_poll 10 found "$title" || { echo "no window \"$title\": $(cat "$tmp/out.log")" >&2; exit 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
}

exited() { [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 2>/dev/null <"/proc/$1/stat")" = Z ]; }
finish() {
  xdotool key Escape 2>/dev/null || true
  wt_poll 5 exited "$pid" || kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# One span of $pid while the flights' keys are played to it.
driven() {
  local driver
  rm -f "$tmp/stop"
  wt_drive_flights "$tmp/stop" &
  driver=$!
  WT_HELPERS+=("$driver")
  sleep "$warmup"
  measure "$1"
  touch "$tmp/stop"
  wait "$driver"
  finish
}

full_screen() {
  xdotool key F11
  wt_poll 10 size_is 1920 1080 || { echo "the game did not go full screen" >&2; exit 1; }
}

floor_surface() { launch minimal_sdl "$minimal" surface && driven floor_surface; }
floor_renderer() { launch minimal_sdl "$minimal" renderer && driven floor_renderer; }
floor_pads() { launch minimal_sdl "$minimal" surface pads && driven floor_pads; }
flight() { launch Skarvel "$game" && driven flight; }
scaled_surface() { launch scaled_sdl "$scaled" surface && wt_poll 10 size_is 1920 1080 && driven scaled_surface; }
scaled_renderer() { launch scaled_sdl "$scaled" renderer && wt_poll 10 size_is 1920 1080 && driven scaled_renderer; }
full_flight() { launch Skarvel "$game" && full_screen && driven full_flight; }
# Two copies of the game idle windowed and two full screen, all over one
# span, each figure the mean of its copies: an idle frame costs a tenth of a
# percent of a core, which spans apart, or the cores one copy happens to get,
# would move by more than the budget's margin. The windowed ones lie under
# the others; idle, none presents.
idle_copies() {
  local -a windowed=() windows=() full=() full_windows=() before=()
  local i w0 w1
  for i in 1 2; do launch Skarvel "$game" && windowed+=("$pid") windows+=("$window"); done
  for i in 1 2; do launch Skarvel "$game" && full_screen && full+=("$pid") full_windows+=("$window"); done
  sleep "$warmup"
  local -a all=("${windowed[@]}" "${full[@]}")
  w0=$(date +%s%N)
  for i in "${!all[@]}"; do before[i]=$(cpu_ns "${all[i]}"); done
  sleep "$span"
  for i in "${!all[@]}"; do before[i]=$(($(cpu_ns "${all[i]}") - before[i])); done
  w1=$(date +%s%N)
  awk -v a="${before[0]}" -v b="${before[1]}" -v w=$((w1 - w0)) \
    'BEGIN { printf "%.4f 0\n", 50 * (a + b) / w }' >>"$tmp/idle"
  awk -v a="${before[2]}" -v b="${before[3]}" -v w=$((w1 - w0)) \
    'BEGIN { printf "%.4f 0\n", 50 * (a + b) / w }' >>"$tmp/full_idle"
  local -a pids=("${full[@]}" "${windowed[@]}") wins=("${full_windows[@]}" "${windows[@]}")
  for i in 0 1 2 3; do
    pid=${pids[i]} window=${wins[i]}
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
    finish
  done
}

round() {
  local steps=(floor_surface flight floor_pads scaled_surface full_flight idle_copies) i
  ((r > 1)) || steps+=(floor_renderer scaled_renderer)
  if ((r % 2)); then
    for ((i = 0; i < ${#steps[@]}; ++i)); do "${steps[i]}"; done
  else
    for ((i = ${#steps[@]} - 1; i >= 0; --i)); do "${steps[i]}"; done
  fi
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "$reps rounds of every subject in turn, spans of $span s after $warmup s; medians"
for ((r = 1; r <= reps; ++r)); do round; done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$tmp/$1" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
cheaper() { awk -v a="$(col "$1" 1)" -v b="$(col "$2" 1)" -v n1="$1" -v n2="$2" 'BEGIN { print (a <= b) ? n1 : n2 }'; }

printf '\n%-44s %8s %8s\n' subject "% core" "Xvfb %"
for s in "floor_surface|windowed floor: surface" "floor_renderer|windowed floor: software renderer" \
  "floor_pads|windowed floor: surface, listening for pads" \
  "flight|game in flight, 800x600 window" "scaled_surface|1080p floor: SDL_BlitScaled surface" \
  "scaled_renderer|1080p floor: renderer, linear" "full_flight|game in flight, full screen 1920x1080" \
  "idle|game idle at the prompt, windowed" "full_idle|game idle at the prompt, full screen"; do
  IFS='|' read -r name label <<<"$s"
  printf '%-44s %8.2f %8.2f\n' "$label" "$(col "$name" 1)" "$(col "$name" 2)"
done
floor=$(cheaper floor_surface floor_renderer)
full_floor=$(cheaper scaled_surface scaled_renderer)
echo "  (windowed floor: $floor; full-screen floor: $full_floor)"
echo
bv_paired "$tmp/flight" "$tmp/$floor" | bv_budget "CPU in flight, windowed / windowed floor" "<= 1.0x" 1.0
bv_paired "$tmp/floor_pads" "$tmp/$floor" | bv_floor "the floor listening for pads, as the game does" 1.0
bv_paired "$tmp/flight" "$tmp/floor_pads" | bv_budget "CPU in flight, windowed / floor listening for pads" "<= 1.0x" 1.0
bv_paired "$tmp/full_flight" "$tmp/$full_floor" | bv_budget "CPU in flight, full screen 1080p / 1080p floor" "<= 1.0x" 1.0
# Idle costs some tenths of a percent: within noise is a tenth more.
bv_paired "$tmp/full_idle" "$tmp/idle" | bv_budget "CPU idle at the prompt, full screen / windowed" "<= 1.1x" 1.1
echo "  (Xvfb in flight, full screen / 1080p floor's: $(ratio "$(col full_flight 2)" "$(col "$full_floor" 2)"))"
