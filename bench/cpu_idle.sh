#!/bin/bash
# CPU of 50 Hz programs under a private Xvfb, for each way SDL can present:
#   software  the host's default: SDL's software renderer on the window's
#             own X11 framebuffer (MIT-SHM)
#   soft+gl   the software renderer with SDL's default window surface, which
#             SDL backs with an OpenGL texture (Mesa's software OpenGL here)
#   opengl    SDL's OpenGL renderer
# Subjects: the game idle at its prompt (it presents only changed frames, so
# almost nothing), and bench/tick_rate, which presents a new frame every tick.
# CPU is utime+stime from /proc/PID/stat (all threads) over SECONDS after a
# warm-up, in percent of one core; each figure is the median of RUNS runs.
# Usage: bench/cpu_idle.sh BUILD_DIR [RUNS [SECONDS]]
#   BUILD_DIR configured with -DSKARVEL_BENCH=ON for the tick_rate subject.
# shellcheck source=../tools/xvfb_lib.sh
source "$(dirname "$0")/../tools/xvfb_lib.sh"
wt_init "$1"
runs=${2:-3}
span=${3:-10}
warmup=2
hz=$(getconf CLK_TCK)
wt_start_xvfb

cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat") || wt_fail "process $1 ended during the measurement"
  stat=${stat##*) }
  # shellcheck disable=SC2086 # split into fields on purpose
  set -- $stat
  echo $((${12} + ${13}))
}

percent() { awk -v t="$1" -v ns="$2" -v hz="$hz" 'BEGIN { printf "%.2f\n", 100 * t / hz / (ns / 1e9) }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure_once TITLE ENV...: starts WT_PROGRAM, appends its CPU and Xvfb's.
measure_once() {
  local title=$1 p0 p1 x0 x1 w0 w1
  shift
  wt_start_game "$@"
  wt_wait_window "$title"
  wt_focus
  sleep "$warmup"
  p0=$(cpu_ticks "$WT_GAME_PID") x0=$(cpu_ticks "$WT_XVFB_PID") w0=$(date +%s%N)
  sleep "$span"
  p1=$(cpu_ticks "$WT_GAME_PID") x1=$(cpu_ticks "$WT_XVFB_PID") w1=$(date +%s%N)
  percent $((p1 - p0)) $((w1 - w0)) >>"$WT_TMP/program"
  percent $((x1 - x0)) $((w1 - w0)) >>"$WT_TMP/xvfb"
  "$WT_XPROBE" close "$WT_WID"
  wt_wait_exit || wt_fail "$title did not exit after a close request"
}

# subject LABEL TITLE PROGRAM...: one line per presenting path.
subject() {
  local label=$1 title=$2 path
  shift 2
  WT_PROGRAM=("$@")
  for path in software soft+gl opengl; do
    local env=()
    [[ $path == soft+gl ]] && env=(SDL_FRAMEBUFFER_ACCELERATION=1)
    [[ $path == opengl ]] && env=(SDL_RENDER_DRIVER=opengl)
    : >"$WT_TMP/program"
    : >"$WT_TMP/xvfb"
    for ((run = 1; run <= runs; run++)); do measure_once "$title" "${env[@]}"; done
    printf '%-20s %-9s program %6.2f%%   Xvfb %5.2f%%   (runs: %s)\n' "$label" "$path" \
      "$(median <"$WT_TMP/program")" "$(median <"$WT_TMP/xvfb")" "$(tr '\n' ' ' <"$WT_TMP/program")"
  done
}

echo "$(nproc) cores; median of $runs runs of $span s; resolution $(percent 1 $((span * 1000000000)))%"
subject "game at its prompt" Skarvel ./skarvel
if [[ -x $WT_BUILD/bench/tick_rate ]]; then
  subject "new frame per tick" tick_rate ./bench/tick_rate 100000
else
  echo "(no bench/tick_rate: configure with -DSKARVEL_BENCH=ON for the per-tick subject)"
fi
