#!/usr/bin/env bash
# Whole-process costs of the real game under one Xvfb, against the floor: the
# cheaper of two SDL programs that only clear and present 800x600 at 50 Hz,
# through the window's surface and through SDL's software renderer
# (bench/minimal_sdl.cpp), and the same listening for pads, as the game does.
# Subjects run in turn, REPS rounds of each, one span of N seconds apiece,
# and the game in flight with its two surface floors in FLIGHT_REPS rounds
# (11 unless told: its interval drops the two highest and lowest), beside
# each other and in turn first and last; the renderer floor, which costs
# nearly twice the surface one, and the game at 1600x1200 only in the first
# rounds (1 and 3); every figure in the table is the median over the rounds:
#   CPU of the process and of Xvfb, as a percentage of one core (the
#   scheduler's run time of every thread, after a warm-up); peak resident
#   memory (VmHWM); start-up, exec to the first present; for the floors and
#   the game in flight, the interval between presents (p99 over every
#   round's span), from bench/present_log.cpp preloaded. The floors and the
#   game in flight get the same key presses and window reads. The idle game
#   is measured over one span together with a program that only wakes at
#   50 Hz (bench/wake_floor.cpp), a plain X11 window that sleeps once a tick
#   in one epoll_wait (bench/x11_idle.cpp), the floor of an idle window, the
#   same window through SDL sleeping as the game's host does and listening
#   for pads as the game does (bench/sdl_idle.cpp), the idle game's own
#   floor, and with --baseline, the idle game of another build: the same
#   span for all, so their ratios hold from run to run however loaded the
#   machine is; COPIES of each (as many as the grid's twelve places take: 3
#   with a baseline, 4 without, unless told) even out the cores each gets.
# Every budget is judged on the rounds' own paired ratios, subject against
# the floor of the same round, by the interval of their median
# (bench/verdict.sh): PASS, FAIL, or UNSURE when the machine's noise
# straddles the budget; the present interval's p99 is taken over every
# round's intervals together. Where a goal lies below what its floor costs, the
# floor is printed beside it and the budget is set against the floor: the
# idle game's goal of a tenth of the floor in flight, about what the plain
# X11 window idle costs, is a figure with that window printed, and the
# budget on the idle game against that window stands for it; the goals
# against that window and against the baseline's idle game, where the SDL
# window listening for pads is at or past them, are budgeted against it.
# With --ticks, the real host's tick rate over 60 s; always, peak memory of a
# long headless run. With --idle, only the idle measurement; with
# --startup, only the start-up triples.
# Start-up is a few tens of milliseconds that the machine's other work moves
# by a third from one launch to the next, so its budget is set on pairs:
# STARTS (12 unless told) launches a round of the game and of the floor that
# presents as the game does (the window's surface), one straight after the
# other, in turn first, and of that floor reading its opening events before
# its first present, as the game must: the game's floor, budgeted against.
#
# Usage: bench/process_cpu.sh BUILD_DIR [--baseline BUILD] [--copies COPIES] [--ticks]
#                             [--idle | --startup] [--seconds N] [--reps K] [--flight-reps F]
#                             [--starts S] [--keep DIR]
# BUILD_DIR is a build configured with -DSKARVEL_BENCH=ON; --baseline names
# another build whose skarvel the idle game is set against (`make bench`
# makes one from an earlier commit). Defaults: 7 rounds (11 in flight) of 10 s. SDL_*
# variables in the environment reach every subject, SDL_VIDEODRIVER
# excepted: the display is Xvfb's.
# The budgets are printed as PASS, FAIL or UNSURE; only the memory and tick
# budgets, which hold with a wide margin, make the script fail.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [--baseline BUILD] [--copies COPIES] [--ticks] [--idle | --startup] [--seconds N]" \
    "[--reps K] [--flight-reps F] [--starts S] [--keep DIR]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
build=$(cd "$1" && pwd)
shift
ticks=0
idle_only=0
startup_only=0
keep=""  # a directory to copy the logs to
baseline="" # another build's game, idle beside this one
copies=""   # of each idle subject: as many as the twelve places of the grid take
starts=12   # triples of start-ups a round
span=10  # seconds per measured span
reps=7   # rounds of every subject: their lowest and highest bound the median at 98 %
flight_reps=11  # rounds of the game in flight and its surface floors, at least reps
renderer_reps=1 # of the renderer floor
scaled_reps=3   # of the game at 1600x1200
warmup=3 # seconds between a subject's start and its measurement
while [ $# -gt 0 ]; do
  case $1 in
    --ticks) ticks=1 ;;
    --idle) idle_only=1 ;;
    --startup) startup_only=1 ;;
    --baseline) baseline=$(cd "${2:?}" && pwd)/skarvel; shift ;;
    --copies) copies=${2:?}; shift ;;
    --starts) starts=${2:?}; shift ;;
    --seconds) span=${2:?}; shift ;;
    --reps) reps=${2:?}; shift ;;
    --flight-reps) flight_reps=${2:?}; shift ;;
    --keep) keep=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ "$span" -ge 10 ] || { echo "measure at least 10 s" >&2; exit 2; }
[ "$reps" -ge 1 ] || usage
[ "$flight_reps" -ge "$reps" ] || flight_reps=$reps
[ "$starts" -ge 1 ] || usage
# The idle game, the two idle windows and the baseline's game share the grid.
places=4
[ -z "$baseline" ] || places=3
copies=${copies:-$places}
[ "$copies" -ge 1 ] && [ "$copies" -le "$places" ] || { echo "1 to $places copies of each idle subject" >&2; exit 2; }

game=$build/skarvel
minimal=$build/bench/minimal_sdl
tick_rate=$build/bench/tick_rate
peak_memory=$build/bench/peak_memory
present_log=$build/bench/libpresent_log.so
wake_floor=$build/bench/wake_floor
x11_idle=$build/bench/x11_idle
sdl_idle=$build/bench/sdl_idle
xprobe=$build/tools/x11/xprobe
for exe in "$game" "$minimal" "$wake_floor" "$x11_idle" "$sdl_idle" "$tick_rate" "$peak_memory" "$present_log" "$xprobe"; do
  [ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON -DBUILD_TESTING=ON and build)" >&2; exit 2; }
done
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "missing the baseline's $baseline" >&2; exit 2; }
for tool in Xvfb xdotool import; do
  command -v $tool > /dev/null || { echo "needs $tool (xvfb, xdotool, imagemagick)" >&2; exit 2; }
done

# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
# shellcheck source=verdict.sh
source "$(dirname "$0")/verdict.sh"
wt_init "$build"
tmp=$WT_TMP
# --- One display for every subject: room for a 1600x1200 window, and for
# twelve 800x600 windows side by side ---
wt_start_xvfb_screen 3250x1900x24
xvfb=$WT_XVFB_PID

cpu_ns() {  # CPU time of a process's threads so far, in nanoseconds
  local sum=0 run _ task
  [ -e "/proc/$1/stat" ] || { echo "process $1 ended early" >&2; exit 1; }
  # The scheduler's own count: clock ticks are too coarse for an idle game.
  for task in /proc/"$1"/task/*/schedstat; do
    read -r run _ < "$task" 2> /dev/null && sum=$((sum + run))
  done
  echo "$sum"
}

now_ns() { date +%s%N; }

# Percent of one core used by PID, then by Xvfb, over one span; then PID's VmHWM.
measure() {
  local pid=$1 t0 t1 x0 x1 w0 w1
  t0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb"); w0=$(now_ns)
  sleep "$span"
  t1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb"); w1=$(now_ns)
  awk -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) \
    'BEGIN { printf "%.3f %.3f ", 100 * t / w, 100 * x / w }'
  awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"
  echo "$w0 $w1" > "$tmp/span"
}

median() {  # of the numbers on standard input
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

found_window() {  # sets $window to the window of $pid titled exactly $1
  window=$(xdotool search --all --pid "$pid" --name "^$1\$" 2> /dev/null | head -n1)
  [ -n "$window" ]
}

has_focus() { [ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ]; }

# Starts a program with the present log preloaded, waits for its window and
# gives it the keyboard; sets $pid. The log goes to $tmp/$log.presents.
launch() {
  local title=$1 log=$2
  shift 2
  env PRESENT_LOG="$tmp/$log.presents" PRESENT_LOG_EXEC_NS="$(now_ns)" LD_PRELOAD="$present_log" \
    "$@" > "$tmp/out.log" 2>&1 &
  pid=$!
  WT_HELPERS+=("$pid")
  $poll 10 found_window "$title" || { echo "no window \"$title\"" >&2; cat "$tmp/out.log" >&2; exit 1; }
  xdotool windowfocus "$window" 2> /dev/null || true
  $poll 5 has_focus || { echo "\"$title\" did not get the keyboard" >&2; exit 1; }
}

# How launch and finish wait: wt_poll's tenths of a second, or for the
# start-ups, which last some 15 ms, a fiftieth: the same triples in a third
# of the time.
poll=wt_poll
poll_briefly() { WT_POLL_EVERY=0.02 wt_poll "$@"; }

# Appends a subject's start-up (ms) and its present intervals within the
# measured span (ms) to $tmp/SUBJECT.startup and $tmp/SUBJECT.intervals.
collect_presents() {
  local subject=$1 w0 w1
  read -r w0 w1 < "$tmp/span"
  [ -s "$tmp/$subject.presents" ] || { echo "no present log from $subject" >&2; exit 1; }
  sed -n 's/^startup_ns //p' "$tmp/$subject.presents" | awk '{ printf "%.2f\n", $1 / 1e6 }' \
    >> "$tmp/$subject.startup"
  # The log's times are CLOCK_MONOTONIC; the span's wall clock: compare by length.
  tail -n +2 "$tmp/$subject.presents" | awk -v len=$(((w1 - w0))) -v skip=$((warmup * 1000000000)) '
    NR == 1 { first = $1 } { t = $1 - first }
    t >= skip && t <= skip + len { if (prev) printf "%.3f\n", (t - prev) / 1e6; prev = t }' \
    > "$tmp/$subject.round_intervals"
  cat "$tmp/$subject.round_intervals" >> "$tmp/$subject.intervals"
  p99_of "$tmp/$subject.round_intervals" >> "$tmp/$subject.p99s"
}

p99_of() { sort -g "$1" | awk '{ v[NR] = $1 } END { i = int(NR * 0.99); if (i < 1) i = 1; print v[i] + 0 }'; }

exited() { [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 2> /dev/null < "/proc/$1/stat")" = Z ]; }

finish() {  # asks the program in $pid to quit, then makes sure it has
  xdotool key Escape 2> /dev/null || true
  $poll 5 exited "$pid" || kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

# Distinct colours of the window, with their pixel counts; args crop a box.
colours() {
  import -window "$window" "$@" -depth 8 -format %c histogram:info:- 2> /dev/null
}

# The flight time under the legend is grey only during a flight. Read with
# the window tests' probe: a few hundred pixels, not the whole window.
# $k is the whole number the picture is enlarged by.
k=1
in_flight() {
  [ "$("$xprobe" count "$window" $((340 * k)) $((548 * k)) $((460 * k)) $((572 * k)) 808080 2> /dev/null)" \
    -gt 0 ] 2> /dev/null
}

# The prompt after a flight, nothing else moving: the seven colours of craft,
# marks, legend, prompt and best time, the best time shown, no flight time.
idle_prompt() {
  [ "$(colours | wc -l)" -eq 7 ] && colours -crop 300x24+250+28 | grep -q '(128,128,128)' &&
    ! in_flight
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
verdict() { awk -v r="$1" -v max="$2" 'BEGIN { print (r <= max ? "PASS" : "FAIL") }'; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "$reps rounds of every subject in turn ($flight_reps of the game in flight and its surface floors)," \
  "spans of $span s after $warmup s of warm-up; medians"
# SDL reads hints from the environment too; they change what is measured.
env | grep '^SDL_' | sed 's/^/environment: /' || true

drive() { wt_drive_flights "$tmp/stop"; }

# Samples whether a flight is on, twice a second, until stopped; appends to $1.
sample_flight() {
  while [ ! -e "$tmp/stop_sampling" ]; do
    if in_flight; then echo 1; else echo 0; fi
    sleep 0.5
  done >> "$1"
}

# One span of the subject in $pid, played by the driver and watched by the
# sampler. The floors get the same key presses and window reads as the game
# in flight, so the X server's work for them weighs on every subject alike.
measure_driven() {
  local name=$1 driver sampler
  rm -f "$tmp/stop" "$tmp/stop_sampling"
  drive &
  driver=$!
  WT_HELPERS+=("$driver")
  sleep "$warmup"
  sample_flight "$tmp/$name.samples" &
  sampler=$!
  WT_HELPERS+=("$sampler")
  measure "$pid" >> "$tmp/$name"
  resident_by_kind "$pid" >> "$tmp/$name.kinds"
  touch "$tmp/stop_sampling"
  wait "$sampler"
  touch "$tmp/stop"
  wait "$driver"
  finish
  collect_presents "$name"
}

# Where a process's resident memory lies now, in kB: "OWN_CODE LIBM HEAP
# STACK REST", its own program's pages, libm's, its heap, its stack, and
# everything else (SDL, Xlib, the C library, the window's shared memory).
resident_by_kind() {
  awk -v exe="$(readlink "/proc/$1/exe")" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
    /^Rss:/ {
      k = (name == exe) ? 1 : (name ~ /\/libm\.so/) ? 2 : (name == "[heap]") ? 3 : (name == "[stack]") ? 4 : 5
      kb[k] += $2
    }
    END { printf "%d %d %d %d %d\n", kb[1], kb[2], kb[3], kb[4], kb[5] }' "/proc/$1/smaps"
}

# subject NAME: one round of it; appends "CPU XVFB_CPU VMHWM_KB" to $tmp/NAME.
floor_surface() { launch minimal_sdl floor_surface "$minimal" surface; }
floor_renderer() { launch minimal_sdl floor_renderer "$minimal" renderer; }
floor_pads() { launch minimal_sdl floor_pads "$minimal" surface pads; }

round_floor() {
  "$1"
  measure_driven "$1"
}

# One launch of a subject to its first present and out again; appends its
# start-up (ms) to $tmp/$1.started.
start_once() {
  local name=$1 poll=poll_briefly
  shift
  rm -f "$tmp/start.presents"
  launch "$@"
  finish
  [ -s "$tmp/start.presents" ] || { echo "no present log from $name" >&2; exit 1; }
  sed -n 's/^startup_ns //p' "$tmp/start.presents" | awk '{ printf "%.2f\n", $1 / 1e6 }' \
    >> "$tmp/$name.started"
}

# $starts pairs of start-ups, the game first in every other pair; appends
# each pair's ratio, game to floor, to $tmp/startup.ratios. Each pair also
# launches the floor that reads its opening events before its first present,
# as the game must, for the ratio to that floor in $tmp/startup_events.ratios.
round_startup() {
  local i
  for ((i = 0; i < starts; ++i)); do
    if (((round + i) % 2)); then
      start_once start_game Skarvel start "$game"
      start_once start_floor minimal_sdl start "$minimal" surface
      start_once start_events minimal_sdl start "$minimal" surface events-first
    else
      start_once start_events minimal_sdl start "$minimal" surface events-first
      start_once start_floor minimal_sdl start "$minimal" surface
      start_once start_game Skarvel start "$game"
    fi
    { ratio "$(tail -n1 "$tmp/start_game.started")" "$(tail -n1 "$tmp/start_floor.started")"
      echo; } >> "$tmp/startup.ratios"
    { ratio "$(tail -n1 "$tmp/start_game.started")" "$(tail -n1 "$tmp/start_events.started")"
      echo; } >> "$tmp/startup_events.ratios"
  done
}

round_flight() {
  launch Skarvel flight "$game"
  measure_driven flight
}

# The game in flight between its two surface floors, the order turned each
# round, so a slow spell of the machine weighs on the pairs alike.
round_flight_floors() {
  if ((round % 2)); then
    round_floor floor_surface
    round_flight
    round_floor floor_pads
  else
    round_floor floor_pads
    round_flight
    round_floor floor_surface
  fi
}

# The same in a 1600x1200 window, the picture enlarged twice over.
sized() { [ "$("$xprobe" size "$window" 2> /dev/null)" = "1600 1200" ]; }
round_scaled() {
  launch Skarvel scaled "$game"
  xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1200
  wt_poll 10 sized || { echo "the window did not become 1600x1200" >&2; exit 1; }
  k=2
  measure_driven scaled
  k=1
}

# Starts a game ($2) as subject $1 at its place $3 of a grid of 800x600
# slots, where no other window covers it, and has it fly once, so that it
# comes back to an idle prompt with a best time; appends "WINDOW PID" to
# $tmp/$1.copies. One tap starts a flight; with no thrust the craft falls
# out in 3.5 s, and its flames die 2.6 s after the last one was thrown.
start_idle_copy() {
  launch Skarvel "$1" "$2"
  xdotool windowmove "$window" $(($3 % 4 * 810)) $(($3 / 4 * 610))
  xdotool key f
  echo "$window $pid" >> "$tmp/$1.copies"
}

# An idle window's floor, the program $3... titled $1, at place $2 of the
# grid; appends its pid to $tmp/$1.pids.
start_idle_window() {
  local title=$1 place=$2
  shift 2
  "$@" > "$tmp/out.log" 2>&1 &
  pid=$!
  WT_HELPERS+=("$pid")
  wt_poll 10 found_window "$title" || { echo "no window \"$title\"" >&2; cat "$tmp/out.log" >&2; exit 1; }
  xdotool windowmove "$window" $((place % 4 * 810)) $((place / 4 * 610))
  echo "$pid" >> "$tmp/$title.pids"
}

# Every copy of every idle subject at its idle prompt ($1: how long to wait).
all_idle() {
  local w p
  while read -r w p; do
    window=$w
    wt_poll "$1" idle_prompt || { echo "a game is not at an idle prompt" >&2; return 1; }
  done < <(cat "$tmp"/*.copies)
}

# Ends every copy of the idle subjects.
finish_copies() {
  local w p
  while read -r w p; do
    window=$w pid=$p
    xdotool windowfocus "$window" 2> /dev/null || true
    wt_poll 5 has_focus || true
    finish
  done < <(cat "$tmp"/*.copies)
  rm -f "$tmp"/*.copies
}

# The idle game and, with --baseline, the baseline's game, $copies of each,
# started alternately (the baseline's first in every other round), and as
# many copies of the program that only wakes at 50 Hz, as often as the idle
# game does: all measured over one span. Several copies of each even out
# what one process pays for the cores it happens to be given.
round_idle() {
  local i slot=0 wake_pids=() subjects=() w p t0
  for ((i = 0; i < copies; ++i)); do
    if [ -n "$baseline" ] && ((round % 2 == 0)); then
      start_idle_copy idle_base "$baseline" $((slot++))
      start_idle_copy idle "$game" $((slot++))
    else
      start_idle_copy idle "$game" $((slot++))
      [ -z "$baseline" ] || start_idle_copy idle_base "$baseline" $((slot++))
    fi
  done
  for ((i = 0; i < copies; ++i)); do
    start_idle_window x11_idle $((slot++)) "$x11_idle"
    start_idle_window sdl_idle $((slot++)) "$sdl_idle" pads
  done
  all_idle 30 || exit 1
  for ((i = 0; i < copies; ++i)); do
    "$wake_floor" &
    wake_pids+=($!)
    WT_HELPERS+=($!)
    subjects+=("wake:$!")
  done
  for w in x11_idle sdl_idle; do
    while read -r p; do
      wake_pids+=("$p")
      subjects+=("$w:$p")
    done < "$tmp/$w.pids"
    rm "$tmp/$w.pids"
  done
  while read -r w p; do subjects+=("idle:$p"); done < "$tmp/idle.copies"
  [ -z "$baseline" ] || while read -r w p; do subjects+=("idle_base:$p"); done < "$tmp/idle_base.copies"
  # The games and windows have idled since all_idle found them so; only the
  # wakes just started need a moment.
  sleep 1
  measure_together "${subjects[@]}"
  all_idle 0 || { echo "a game left its idle prompt during the measurement" >&2; exit 1; }
  kill "${wake_pids[@]}"
  wait "${wake_pids[@]}" 2> /dev/null || true
  finish_copies
  # This round's figure of each subject: the mean over its copies.
  for name in idle wake x11_idle sdl_idle idle_base; do
    [ -s "$tmp/$name.round" ] || continue
    awk '{ t += $1; x = $2; if ($3 > m) m = $3 } END { printf "%.4f %.3f %d\n", t / NR, x, m }' \
      "$tmp/$name.round" >> "$tmp/$name"
    rm "$tmp/$name.round"
  done
}

# One span for every process given as NAME:PID; appends "CPU XVFB_CPU VMHWM_KB"
# of each to $tmp/NAME.round, the shared span's Xvfb figure for each.
measure_together() {
  local subject i w0 w1 x0 x1
  local -a names=() pids=() before=()
  for subject in "$@"; do
    names+=("${subject%%:*}")
    pids+=("${subject#*:}")
  done
  x0=$(cpu_ns "$xvfb")
  w0=$(now_ns)
  for i in "${!pids[@]}"; do before[i]=$(cpu_ns "${pids[i]}"); done
  sleep "$span"
  for i in "${!pids[@]}"; do before[i]=$(($(cpu_ns "${pids[i]}") - before[i])); done
  w1=$(now_ns)
  x1=$(cpu_ns "$xvfb")
  for i in "${!pids[@]}"; do
    awk -v t="${before[i]}" -v x=$((x1 - x0)) -v w=$((w1 - w0)) \
      'BEGIN { printf "%.3f %.3f ", 100 * t / w, 100 * x / w }' >> "$tmp/${names[i]}.round"
    awk '/^VmHWM:/ { print $2 }' "/proc/${pids[i]}/status" >> "$tmp/${names[i]}.round"
  done
}

# Whether the figures on standard input reach the goal $1: their interval
# at or past it.
reaches() {
  local lo hi
  read -r _ lo hi _ < <(bv_interval)
  [ "$(bv_verdict "$lo" "$hi" "$1")" != PASS ]
}

# The idle budgets, on the rounds' own ratios over the one span they share.
idle_budgets() {
  bv_paired "$tmp/idle" "$tmp/wake" | bv_figure "CPU idle at the prompt / only waking at 50 Hz"
  echo "  (no budget: the bare wake is below any window's floor)"
  # The baseline's first: where its floors are at its goal, the budgets
  # against them, next, stand for it.
  if [ -n "$baseline" ]; then
    bv_paired "$tmp/idle" "$tmp/idle_base" | bv_budget "CPU idle at the prompt / the baseline's idle" "<= 0.80x" 0.8
    bv_paired "$tmp/x11_idle" "$tmp/idle_base" | bv_floor "a plain X11 window idle / the baseline's idle" 0.8
    bv_paired "$tmp/sdl_idle" "$tmp/idle_base" |
      bv_floor "SDL window idle listening for pads / the baseline's idle" 0.8
    if bv_paired "$tmp/sdl_idle" "$tmp/idle_base" | reaches 0.8; then
      echo "  (against that floor the goal's budget is the last below, idle / SDL window idle listening for pads:" \
        "the same ratio, the baseline's idle on both sides)"
    fi
    echo "  (baseline $baseline)"
  fi
  bv_paired "$tmp/idle" "$tmp/x11_idle" | bv_budget "CPU idle at the prompt / plain X11 window idle" "<= 1.1x" 1.1
  echo "  (the floor of an idle window: bench/x11_idle.cpp, one epoll_wait a tick; the same span for both)"
  bv_paired "$tmp/sdl_idle" "$tmp/x11_idle" | bv_floor "SDL window idle listening for pads / plain X11 window idle" 1.1
  bv_paired "$tmp/idle" "$tmp/sdl_idle" |
    bv_budget "CPU idle at the prompt / SDL window idle listening for pads" "<= 1.1x" 1.1
  echo "  (the idle game's floor: bench/sdl_idle.cpp pads, the game's window through SDL, sleeping on the X" \
    "connection as the game's host does, looking for a pad once a second; the same span)"
}

for ((round = 1; round <= reps; ++round)); do
  if [ "$idle_only" = 1 ]; then
    round_idle
    continue
  fi
  if [ "$startup_only" = 1 ]; then
    round_startup
    continue
  fi
  round_flight_floors
  ((round > renderer_reps)) || round_floor floor_renderer
  ((round > scaled_reps)) || round_scaled
  round_startup
  round_idle
done
# The rounds of flight beyond those of every subject.
[ "$idle_only" = 1 ] || [ "$startup_only" = 1 ] ||
  for ((round = reps + 1; round <= flight_reps; ++round)); do round_flight_floors; done

col() { awk -v c="$2" '{ print $c }' "$tmp/$1" | median; }
# The game must read its opening events before its first present, as the
# surface floor does not: that read alone costs the floor 1.03x to 1.06x of
# its start-up on this machine, all but a sliver of the goal's 5 %, so the
# goal against the surface floor is printed with that floor beside it, and
# the budget is the game against the floor that reads its events first.
startup_budget() {
  bv_goal_at_floor "start-up to the first present / floor's" "<= 1.05x" < "$tmp/startup.ratios"
  paste -d' ' "$tmp/start_events.started" "$tmp/start_floor.started" |
    awk '{ printf "%.4f\n", $1 / $2 }' | bv_figure "  its floor, reading the opening events first / floor's"
  bv_budget "start-up / the floor reading its events first" "<= 1.05x" 1.05 < "$tmp/startup_events.ratios"
  echo "  (floor: the window surface's, and the same reading its opening events before its first present," \
    "as the game must; $((reps * starts)) triples launched back to back; medians" \
    "$(median < "$tmp/start_game.started"), $(median < "$tmp/start_floor.started") and" \
    "$(median < "$tmp/start_events.started") ms)"
}
if [ "$startup_only" = 1 ]; then
  echo
  startup_budget
  exit 0
fi
if [ "$idle_only" = 1 ]; then
  printf '\n%-34s %8s\n' "subject" "% core"
  printf '%-34s %8.3f\n' "game idle at the prompt" "$(col idle 1)" "only waking at 50 Hz, no window" \
    "$(col wake 1)" "a plain X11 window idle" "$(col x11_idle 1)" "SDL window idle, pads" "$(col sdl_idle 1)"
  [ -z "$baseline" ] || printf '%-34s %8.3f\n' "the baseline's game idle" "$(col idle_base 1)"
  echo "  (each the mean of its $copies copies, measured together)"
  echo
  idle_budgets
  exit 0
fi
p99() { p99_of "$tmp/$1.intervals"; }
odd_intervals() { awk '$1 > 30 || $1 < 10' "$tmp/$1.intervals" | wc -l; }
cpu_surface=$(col floor_surface 1)
cpu_renderer=$(col floor_renderer 1)
if awk -v a="$cpu_surface" -v b="$cpu_renderer" 'BEGIN { exit !(a <= b) }'; then
  floor=floor_surface
else
  floor=floor_renderer
fi

printf '\n%-34s %8s %8s %8s %9s %9s %12s\n' "subject" "% core" "Xvfb %" "peak kB" "start ms" "p99 ms" "off-interval"
row() {
  local name=$1 label=$2 startup="-" p="-" odd="-"
  [ -s "$tmp/$name.startup" ] && startup=$(median < "$tmp/$name.startup")
  [ -s "$tmp/$name.intervals" ] && p=$(p99 "$name") && odd="$(odd_intervals "$name")/$(wc -l < "$tmp/$name.intervals")"
  printf '%-34s %8.2f %8.2f %8d %9s %9s %12s\n' "$label" "$(col "$name" 1)" "$(col "$name" 2)" \
    "$(col "$name" 3)" "$startup" "$p" "$odd"
}
row floor_surface "floor: window surface"
row floor_renderer "floor: software renderer"
row floor_pads "floor: surface, listening for pads"
row flight "game in flight, thrusters on"
row scaled "the same at 1600x1200 (x2)"
row idle "game idle at the prompt"
row wake "only waking at 50 Hz, no window"
row x11_idle "a plain X11 window idle"
row sdl_idle "SDL window idle, pads"
[ -z "$baseline" ] || row idle_base "the baseline's game idle"
samples=$(wc -l < "$tmp/flight.samples")
flying=$(grep -c 1 "$tmp/flight.samples" || true)
echo "  (floor: $floor; off-interval: presents more than 30 ms or less than 10 ms apart;" \
  "in flight in $flying of $samples samples)"

echo
bv_paired "$tmp/flight" "$tmp/$floor" | bv_budget "CPU in flight / floor" "<= 1.0x" 1.0
bv_paired "$tmp/floor_pads" "$tmp/$floor" | bv_floor "the floor listening for pads, as the game does" 1.0
bv_paired "$tmp/flight" "$tmp/floor_pads" | bv_budget "CPU in flight / floor listening for pads" "<= 1.0x" 1.0
# The plain X11 window idle costs about a tenth of the floor in flight
# itself: the goal is its figure, and the budget against that window below
# stands for it.
bv_paired "$tmp/idle" "$tmp/$floor" | bv_figure "CPU idle at the prompt / floor in flight"
bv_paired "$tmp/x11_idle" "$tmp/$floor" | bv_floor "a plain X11 window idle / floor in flight" 0.1
echo "  (goal <= 0.1x, at the idle window's own cost: the budget on the idle game / plain X11 window idle stands for it)"
idle_budgets
echo "  (in flight at 1600x1200 / at 800x600: $(ratio "$(col scaled 1)" "$(col flight 1)");" \
  "in flight at 1600x1200 in $(grep -c 1 "$tmp/scaled.samples" || true) of $(wc -l < "$tmp/scaled.samples") samples)"
bv_paired "$tmp/flight" "$tmp/$floor" 2 | bv_budget "Xvfb CPU while flying / floor's" "<= 1.0x" 1.0
bv_paired "$tmp/flight" "$tmp/$floor" 3 | bv_budget "peak resident memory in flight / floor's" "<= 1.0x" 1.0
bv_paired "$tmp/floor_pads" "$tmp/$floor" 3 | bv_floor "the peak memory of the floor listening for pads" 1.0
bv_paired "$tmp/flight" "$tmp/floor_pads" 3 |
  bv_budget "peak memory in flight / floor listening for pads" "<= 1.0x" 1.0
kind_gap() {  # median difference of column $1 of the kinds, signed
  paste -d' ' "$tmp/flight.kinds" "$tmp/floor_pads.kinds" | awk -v c="$1" '{ print $c - $(c + 5) }' |
    median | awk '{ printf "%+d", $1 }'
}
echo "  (resident at the span's end, game in flight - floor listening for pads, medians: its own code" \
  "$(kind_gap 1) kB, libm's sin and cos $(kind_gap 2) kB, heap $(kind_gap 3) kB, stack $(kind_gap 4) kB," \
  "the rest $(kind_gap 5) kB)"
startup_budget
# The p99 of every round's intervals together, thousands of them: one
# round's p99 is its few slowest frames, which one stall of the machine sets.
p99_budget() {
  local a lo_a hi_a b lo_b hi_b
  read -r a lo_a hi_a < <(bv_quantile "$tmp/flight.intervals" 0.99)
  read -r b lo_b hi_b < <(bv_quantile "$tmp/$floor.intervals" 0.99)
  awk -v a="$a" -v b="$b" -v lo="$(awk -v x="$lo_a" -v y="$hi_b" 'BEGIN { print x - y }')" \
    -v hi="$(awk -v x="$hi_a" -v y="$lo_b" 'BEGIN { print x - y }')" 'BEGIN {
      # At most 1 ms past the floor: a game that keeps its frames steadier
      # than the floor does, when a stall of the machine hits the floor,
      # is within the budget, not out of it.
      v = (hi <= 1) ? "PASS" : (lo > 1) ? "FAIL" : "UNSURE"
      printf "%-48s %6.3f [%.3f, %.3f] of the pooled p99s  budget %-8s %s\n",
        "present interval p99, in flight - floor (ms)", a - b, lo, hi, "<= +1", v }'
  echo "  (p99 of every round's intervals: $a [$lo_a, $hi_a] against $b [$lo_b, $hi_b] ms;" \
    "the rounds' own differences $(paste -d' ' "$tmp/flight.p99s" "$tmp/$floor.p99s" |
      awk '{ printf "%s%.2f", (NR > 1) ? " " : "", $1 - $2 }'))"
}
p99_budget

status=0
if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$tmp"/* "$keep"/ 2> /dev/null || true; fi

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
