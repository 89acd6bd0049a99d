#!/usr/bin/env bash
# Key to picture of skarvel.exe under Wine, measured as bench/key_latency.sh
# measures the desktop game, with the same probe, in one Xvfb: the exe idle
# at its prompt answering K, and, in turn, launch by launch, two Win32 floors
# cross-built beside it (bench/answer_win32.cpp) that answer F: a 50 Hz
# fixed-step loop, and one that presents as soon as it reads the press.
# With --before, the exe of another Windows build too.
#
# Usage: bench/wine_latency.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [--before WINDOWS_BUILD]
#                              [--rounds R] [--presses N]
# LINUX_BUILD_DIR gives the probes (-DSKARVEL_BENCH=ON). Rounds, presses and budgets as on the desktop.
set -euo pipefail

usage() {
  echo "usage: $0 WINDOWS_BUILD_DIR LINUX_BUILD_DIR [--before WINDOWS_BUILD] [--rounds R] [--presses N]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
shift 2
before=""
rounds=8
presses=30
launches=3
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$(cd "${2:?}" && pwd); shift ;;
    --rounds) rounds=${2:?}; shift ;;
    --presses) presses=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ $((presses % launches)) = 0 ] || { echo "--presses must be a multiple of $launches" >&2; exit 2; }
probe=$linux_build/bench/key_latency
for file in "$probe" "$windows_build/answer_win32.exe"; do
  [ -e "$file" ] || { echo "missing $file (make bench-windows builds it)" >&2; exit 2; }
done
[ -z "$before" ] || [ -f "$before/skarvel.exe" ] || { echo "missing $before/skarvel.exe" >&2; exit 2; }

# shellcheck source=../tools/wine_lib.sh
source "$(dirname "$0")/../tools/wine_lib.sh"
source "$(dirname "$0")/latency_lib.sh"
set +u # the libraries' arrays may be empty
wn_init "$windows_build" "$linux_build/tools/x11/xprobe"
wn_make_prefix
wt_start_xvfb
tmp=$WT_TMP

# launch BUILD TITLE PROGRAM...: starts it under Wine, waits for its window, gives it the keyboard.
launch() {
  WT_BUILD=$1
  shift
  wt_launch "$@"
}
game() { launch "$windows_build" Skarvel wine skarvel.exe; }
game_before() { launch "$before" Skarvel wine skarvel.exe; }
floor_tick() { launch "$windows_build" answer_win32 wine answer_win32.exe tick; }
floor_now() { launch "$windows_build" answer_win32 wine answer_win32.exe now; }

GAME_ANSWER=(808080 --in 340 548 460 572 --key k --hold 1500 --ready 216 242 584 260 ffffff)
FLOOR_ANSWER=(ff8000)

round() {
  local subject=$1 answer=("${FLOOR_ANSWER[@]}") status=0
  case $subject in game*) answer=("${GAME_ANSWER[@]}") ;; esac
  "$subject"
  "$probe" "$WT_WID" "$((presses / launches))" "${answer[@]}" --part "$LAT_FIRST" "$LAT_OF" \
    > "$LAT_OUT" 2>> "$tmp/probe.log" || status=1
  if [ "$status" = 0 ]; then
    wt_quit_with_escape
  else
    kill "$WT_GAME_PID" 2> /dev/null || true
    wait "$WT_GAME_PID" 2> /dev/null || true
  fi
  WT_GAME_PID=""
  return $status
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(wine --version);" \
  "$rounds rounds of $presses presses for every subject, in $launches launches each, the subjects launched in turn," \
  "at random phases of the tick: one in each 1/$presses of it a round, one in each 1/$((presses * rounds)) a run"
lat_run
lat_report "Wine" "skarvel.exe under Wine (this build)" "skarvel.exe (--before build)" \
  "floor: Win32, 50 Hz, events then present" "floor: Win32, presents at once"
