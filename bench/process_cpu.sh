#!/usr/bin/env bash
# Whole-process costs of the real game under one Xvfb, against a minimal SDL
# program that only clears and presents at 50 Hz:
#   CPU of the minimal program, of the game in flight with thrusters firing,
#   and of the game idle at its prompt; peak memory of a long headless run
#   against a short one; with --ticks, the real host's tick rate over 60 s.
# CPU is utime+stime of /proc/PID/stat (every thread) over a fixed span after
# a warm-up, as a percentage of one core.
#
# Usage: bench/process_cpu.sh BUILD_DIR [--ticks] [--seconds N] [--windows K]
# BUILD_DIR is a build configured with -DSKARVEL_BENCH=ON. Each subject is
# measured over K consecutive spans of N seconds (3 of 10 by default) and the
# median reported. SDL_* variables in the environment reach every
# subject, SDL_VIDEODRIVER excepted: the display is Xvfb's.
# The budgets are printed as PASS or FAIL; only the memory and tick budgets,
# which hold with a wide margin, make the script fail.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [--ticks] [--seconds N] [--windows K]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
build=$(cd "$1" && pwd)
shift
ticks=0
span=10    # seconds per measured span
windows=3  # spans per subject
warmup=3   # seconds between a subject's start and its measurement
while [ $# -gt 0 ]; do
  case $1 in
    --ticks) ticks=1 ;;
    --seconds) span=${2:?}; shift ;;
    --windows) windows=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ "$span" -ge 10 ] || { echo "measure at least 10 s" >&2; exit 2; }
[ "$windows" -ge 1 ] || usage

game=$build/skarvel
minimal=$build/bench/minimal_sdl
tick_rate=$build/bench/tick_rate
peak_memory=$build/bench/peak_memory
for exe in "$game" "$minimal" "$tick_rate" "$peak_memory"; do
  [ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON and build)" >&2; exit 2; }
done
for tool in Xvfb xdotool import; do
  command -v $tool > /dev/null || { echo "needs $tool (xvfb, xdotool, imagemagick)" >&2; exit 2; }
done

# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
wt_init "$build"
tmp=$WT_TMP
# --- One display for every subject ---
wt_start_xvfb
xvfb=$WT_XVFB_PID

cpu_ticks() {  # utime + stime of a process, in clock ticks
  local stat fields
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || { echo "process $1 ended early" >&2; exit 1; }
  # The name may hold spaces; the fields after it, from the state on, do not.
  read -ra fields <<< "${stat##*) }"
  echo $((fields[11] + fields[12]))
}

hz=$(getconf CLK_TCK)
now_ns() { date +%s%N; }

# Percent of one core used by PID, then by Xvfb: the medians of $windows
# consecutive spans of $span seconds.
measure() {
  local pid=$1 i t0 t1 x0 x1 w0 w1
  : > "$tmp/spans"
  for ((i = 0; i < windows; ++i)); do
    t0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb"); w0=$(now_ns)
    sleep "$span"
    t1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb"); w1=$(now_ns)
    awk -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v hz="$hz" \
      'BEGIN { printf "%.3f %.3f\n", 100 * t / hz / (w / 1e9), 100 * x / hz / (w / 1e9) }' \
      >> "$tmp/spans"
  done
  echo "$(median 1) $(median 2)"
}

median() {  # of column $1 of the spans just measured
  sort -g -k"$1","$1" "$tmp/spans" | awk -v c="$1" '{ v[NR] = $c }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

found_window() {  # sets $window to the first window titled exactly $1
  window=$(xdotool search --name "^$1\$" 2> /dev/null | head -n1)
  [ -n "$window" ]
}

has_focus() { [ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ]; }

# Starts a program, waits for its window and gives it the keyboard; sets $pid.
launch() {
  local title=$1
  shift
  "$@" > "$tmp/out.log" 2>&1 &
  pid=$!
  WT_HELPERS+=("$pid")
  wt_poll 10 found_window "$title" || { echo "no window \"$title\"" >&2; cat "$tmp/out.log" >&2; exit 1; }
  xdotool windowfocus "$window" 2> /dev/null || true
  wt_poll 5 has_focus || { echo "\"$title\" did not get the keyboard" >&2; exit 1; }
}

exited() { [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 < "/proc/$1/stat" 2> /dev/null)" = Z ]; }

finish() {  # asks the program in $pid to quit, then makes sure it has
  xdotool key Escape 2> /dev/null || true
  wt_poll 5 exited "$pid" || kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

# Distinct colours of the window, with their pixel counts; args crop a box.
colours() {
  import -window "$window" "$@" -depth 8 -format %c histogram:info:- 2> /dev/null
}

# The flight time under the legend is grey only during a flight.
in_flight() { colours -crop 120x24+340+548 | grep -q '(128,128,128)'; }

# The prompt after a flight, nothing else moving: the seven colours of craft,
# marks, legend, prompt and best time, the best time shown, no flight time.
idle_prompt() {
  [ "$(colours | wc -l)" -eq 7 ] && colours -crop 300x24+250+28 | grep -q '(128,128,128)' &&
    ! in_flight
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
verdict() { awk -v r="$1" -v max="$2" 'BEGIN { print (r <= max ? "PASS" : "FAIL") }'; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "per subject the median of $windows spans of $span s, after $warmup s of warm-up"
# SDL reads hints from the environment too; they change what is measured.
env | grep '^SDL_' | sed 's/^/environment: /' || true

# --- The minimal program ---
launch minimal_sdl "$minimal"
sleep "$warmup"
read -r minimal_cpu minimal_x < <(measure "$pid")
finish

# --- The game in flight ---
# D and J (right and left thrusters) cancel and both throw flames; F (below)
# in 40 ms bursts every 200 ms roughly balances gravity. Every 2 s all keys
# are let go and D and J pressed afresh, which starts a new flight once the
# last one has ended; rule changes make flights end after a few seconds.
drive() {
  while [ ! -e "$tmp/stop" ]; do
    xdotool keyup d j f k
    xdotool keydown d j
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ ! -e "$tmp/stop" ] || break
      xdotool keydown f
      sleep 0.04
      xdotool keyup f
      sleep 0.16
    done
  done
  xdotool keyup d j f k
}

# Samples whether a flight is on, twice a second, until stopped.
sample_flight() {
  while [ ! -e "$tmp/stop_sampling" ]; do
    if in_flight; then echo 1; else echo 0; fi
    sleep 0.5
  done > "$tmp/flight_samples"
}

launch Skarvel "$game"
rm -f "$tmp/stop"
drive &
driver=$!
WT_HELPERS+=("$driver")
sleep "$warmup"
sample_flight &
sampler=$!
WT_HELPERS+=("$sampler")
read -r playing_cpu playing_x < <(measure "$pid")
touch "$tmp/stop_sampling"
wait "$sampler"
touch "$tmp/stop"
wait "$driver"
rm -f "$tmp/stop" "$tmp/stop_sampling"
samples=$(wc -l < "$tmp/flight_samples")
flying=$(grep -c 1 "$tmp/flight_samples" || true)
finish

# --- The game idle at its prompt ---
# One tap starts a flight; with no thrust the craft falls out in 3.5 s, and
# its flames die 2.6 s after the last one was thrown.
launch Skarvel "$game"
xdotool key f
wt_poll 30 idle_prompt || { echo "the game did not come back to an idle prompt" >&2; exit 1; }
sleep "$warmup"
read -r idle_cpu idle_x < <(measure "$pid")
idle_prompt || { echo "the game left its idle prompt during the measurement" >&2; exit 1; }
finish

playing_ratio=$(ratio "$playing_cpu" "$minimal_cpu")
idle_ratio=$(ratio "$idle_cpu" "$minimal_cpu")
printf '\n%-32s %8s %8s %10s\n' "whole-process CPU" "% core" "x minimal" "(Xvfb %)"
printf '%-32s %8.2f %8s %10.2f\n' "minimal_sdl (clear + present)" "$minimal_cpu" "1.000" "$minimal_x"
printf '%-32s %8.2f %8s %10.2f   budget <= 1.5x: %s\n' "game in flight, thrusters on" \
  "$playing_cpu" "$playing_ratio" "$playing_x" "$(verdict "$playing_ratio" 1.5)"
printf '%-32s %8.2f %8s %10.2f   budget <= 0.25x: %s\n' "game idle at the prompt" \
  "$idle_cpu" "$idle_ratio" "$idle_x" "$(verdict "$idle_ratio" 0.25)"
echo "  (in flight in $flying of $samples samples of the flight run;" \
  "CPU resolution $(awk -v hz="$hz" -v s="$span" 'BEGIN { printf "%.2f", 100 / hz / s }')% of a core)"

status=0

# --- Tick rate of the real host ---
if [ "$ticks" = 1 ]; then
  "$tick_rate" 60 > "$tmp/ticks.log" 2>&1 || { cat "$tmp/ticks.log" >&2; exit 1; }
  rate=$(sed -n 's/.*ticks_per_s=\([0-9.]*\).*/\1/p' "$tmp/ticks.log")
  off=$(awk -v r="$rate" 'BEGIN { d = (r - 50) / 50 * 100; printf "%.3f", (d < 0) ? -d : d }')
  ok=$(verdict "$off" 0.1)
  echo
  echo "tick rate over 60 s: $rate/s ($off% off 50.00/s; budget 0.1%): $ok"
  echo "  $(cat "$tmp/ticks.log")"
  [ "$ok" = PASS ] || status=1
fi

# --- Peak memory, ten minutes against ten seconds of headless play ---
short=$("$peak_memory" 10)
long=$("$peak_memory" 600)
hwm() { sed -n 's/.*VmHWM_kB=\([0-9]*\).*/\1/p' <<< "$1"; }
growth=$(($(hwm "$long") - $(hwm "$short")))
ok=$(verdict "${growth#-}" 1024)
echo
echo "peak resident memory (VmHWM): 10 s $(hwm "$short") kB, 10 min $(hwm "$long") kB," \
  "difference $growth kB (budget 1024 kB): $ok"
echo "  10 s:   $short"
echo "  10 min: $long"
[ "$ok" = PASS ] || status=1

exit $status
