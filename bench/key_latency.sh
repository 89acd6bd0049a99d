#!/usr/bin/env bash
# Key to picture on the desktop, black-box: the real game under one Xvfb, a
# key pressed through XTEST at random moments of the tick, and the time until
# the window first shows the answer, read from the X server
# (bench/key_latency.cpp). The game is idle at its prompt, where nothing
# moves, and answers K by starting a flight: the flight time shows under the
# legend in the first frame that reads the key. K is held on, so the thruster
# throws the craft out of the field in 1.4 s and the prompt comes back. (A
# thruster's answer in flight, its first flame, is no fair mark: the
# thruster's own mark on the craft hides a newborn flame now and then.)
# Beside it, in turn, launch by launch, two floors that answer F with an
# orange square (bench/minimal_sdl.cpp): a 50 Hz fixed-step program, which
# reads the tick's events and then presents, and one that presents as soon
# as it reads the press. With --before, the game of another build too.
#
# Usage: bench/key_latency.sh BUILD_DIR [--before BUILD] [--rounds R] [--presses N]
# R rounds (8) of N presses (30) for every subject, in 3 launches of N/3 each, the subjects launched in
# turn; a game's press takes 1.5 s. Budgets, against the 50 Hz floor: p50 at most 1.1x its p50, p99 at
# most its p99 + 2 ms, each of all the run's presses, judged on the interval of a paired bootstrap of the
# rounds (bench/latency_lib.sh says how and why).
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [--before BUILD] [--rounds R] [--presses N]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(cd "$1" && pwd)
shift
before=""
rounds=8
presses=30
launches=3
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$(cd "${2:?}" && pwd)/skarvel; shift ;;
    --rounds) rounds=${2:?}; shift ;;
    --presses) presses=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ $((presses % launches)) = 0 ] || { echo "--presses must be a multiple of $launches" >&2; exit 2; }
probe=$build/bench/key_latency
minimal=$build/bench/minimal_sdl
for exe in "$build/skarvel" "$probe" "$minimal"; do
  [ -x "$exe" ] || { echo "missing $exe (configure with -DSKARVEL_BENCH=ON -DBUILD_TESTING=ON and build)" >&2; exit 2; }
done
[ -z "$before" ] || [ -x "$before" ] || { echo "missing $before" >&2; exit 2; }

# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
source "$(dirname "$0")/latency_lib.sh"
set +u # the library's arrays may be empty
wt_init "$build"
tmp=$WT_TMP
wt_start_xvfb

# launch TITLE PROGRAM...: starts it, waits for its window and gives it the keyboard.
launch() {
  local title=$1
  shift
  "$@" > "$tmp/out.log" 2>&1 &
  pid=$!
  WT_HELPERS+=("$pid")
  wt_poll 10 found "$title" || { echo "no window \"$title\"" >&2; cat "$tmp/out.log" >&2; exit 1; }
  xdotool windowfocus "$window" 2> /dev/null || true
  wt_poll 5 has_focus || { echo "\"$title\" did not get the keyboard" >&2; exit 1; }
}
found() { window=$("$WT_XPROBE" find "$1" 2> /dev/null); }
has_focus() { [ "$(xdotool getwindowfocus 2> /dev/null)" = "$((window))" ]; }
gone() { [ ! -e "/proc/$pid" ] || [ "$(cut -d' ' -f3 2> /dev/null < "/proc/$pid/stat")" = Z ]; } 2> /dev/null
finish() {
  xdotool key Escape 2> /dev/null || true
  wt_poll 5 gone || kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

# The flight time, grey under the legend, answers K at the prompt (white).
GAME_ANSWER=(808080 --in 340 548 460 572 --key k --hold 1500 --ready 216 242 584 260 ffffff)
FLOOR_ANSWER=(ff8000)
game() { launch Skarvel "$build/skarvel"; }
game_before() { launch Skarvel "$before"; }
floor_tick() { launch minimal_sdl "$minimal" surface answer; }
floor_now() { launch minimal_sdl "$minimal" surface answer-at-once; }

# One launch of SUBJECT: its presses to $LAT_OUT.
round() {
  local subject=$1 answer=("${FLOOR_ANSWER[@]}") status=0
  case $subject in game*) answer=("${GAME_ANSWER[@]}") ;; esac
  "$subject"
  "$probe" "$window" "$((presses / launches))" "${answer[@]}" --part "$LAT_FIRST" "$LAT_OF" \
    > "$LAT_OUT" 2>> "$tmp/probe.log" || status=1
  finish
  return $status
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "$rounds rounds of $presses presses for every subject, in $launches launches each, the subjects launched in turn," \
  "at random phases of the tick: one in each 1/$presses of it a round, one in each 1/$((presses * rounds)) a run"
lat_run
lat_report "desktop" "game (this build)" "game (--before build)" \
  "floor: 50 Hz, events then present" "floor: presents at once"
