#!/usr/bin/env bash
# Whole-process CPU of skarvel.exe under Wine beside the Linux build's, in
# one Xvfb and one run: in flight with thrusters firing, and idle at the
# prompt. For the exe, Wine's own server is counted apart: it is Wine's
# overhead, not the game's, and a real Windows has none of it. Reported only,
# with no budget.
# CPU is utime+stime of /proc/PID/stat over spans of a fixed length after a
# warm-up, as a percentage of one core; per subject the median of the spans.
#
# Usage: bench/wine_cpu.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [--seconds N] [--windows K]
set -euo pipefail

usage() {
  echo "usage: $0 WINDOWS_BUILD_DIR LINUX_BUILD_DIR [--seconds N] [--windows K]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
shift 2
span=10
spans=3
warmup=3
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) span=${2:?}; shift ;;
    --windows) spans=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ -x "$linux_build/skarvel" ] || { echo "no $linux_build/skarvel" >&2; exit 2; }

# shellcheck source=../tools/wine_lib.sh disable=SC2034 # WT_PROGRAM is read by the library
source "$(dirname "$0")/../tools/wine_lib.sh"
set +u # the libraries' arrays may be empty
wn_init "$windows_build" "$linux_build/tools/x11/xprobe"
wn_make_prefix
wt_start_xvfb
tmp=$WT_TMP
hz=$(getconf CLK_TCK)

cpu_ticks() { # utime + stime of a process, in clock ticks; 0 once it has gone
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

# The wineserver of this prefix, or nothing.
wineserver_pid() {
  local proc exe
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    [[ $exe == */wineserver* ]] || continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
      { echo "${proc#/proc/}"; return; }
  done
}

# measure PID [PID2]: percent of a core used by PID, by PID2 (or 0) and by
# Xvfb, the medians of $spans spans.
measure() {
  local i g0 g1 s0 s1 x0 x1 w0 w1 second=${2:-}
  : >"$tmp/spans"
  for ((i = 0; i < spans; ++i)); do
    g0=$(cpu_ticks "$1"); s0=$([ -n "$second" ] && cpu_ticks "$second" || echo 0)
    x0=$(cpu_ticks "$WT_XVFB_PID"); w0=$(date +%s%N)
    sleep "$span"
    g1=$(cpu_ticks "$1"); s1=$([ -n "$second" ] && cpu_ticks "$second" || echo 0)
    x1=$(cpu_ticks "$WT_XVFB_PID"); w1=$(date +%s%N)
    awk -v g=$((g1 - g0)) -v s=$((s1 - s0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v hz="$hz" \
      'BEGIN { f = 100 / hz / (w / 1e9); printf "%.3f %.3f %.3f\n", g * f, s * f, x * f }' \
      >>"$tmp/spans"
  done
  echo "$(median 1) $(median 2) $(median 3)"
}

median() {
  sort -g -k"$1","$1" "$tmp/spans" | awk -v c="$1" '{ v[NR] = $c }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

drive() { wt_drive_flights "$tmp/stop"; }

sample_flight() {
  while [ ! -e "$tmp/stop_sampling" ]; do
    if wt_flight_shown; then echo 1; else echo 0; fi
    sleep 0.5
  done >"$tmp/flight_samples"
}

# The prompt after a flight with nothing moving: best time shown, no flight
# time, every flame burnt out.
idle_prompt() {
  local flames
  wt_best_shown && ! wt_flight_shown && flames=$("$WT_XPROBE" flame "$WT_WID" 0 0 800 600 1) &&
    ((flames == 0))
}

# subject NAME BUILD_DIR PROGRAM...: sets $result to "flight_cpu flight_server
# idle_cpu idle_server xvfb_flight xvfb_idle flying samples".
subject() {
  local name=$1 game server flight idle
  WT_BUILD=$2
  shift 2
  WT_PROGRAM=("$@")
  wt_start_game
  wt_wait_window Skarvel
  wt_poll "$WT_TIMEOUT" wt_prompt_back || { echo "$name: no prompt" >&2; exit 1; }
  wt_focus
  game=$WT_GAME_PID
  server=$(wineserver_pid)
  rm -f "$tmp/stop" "$tmp/stop_sampling"
  drive &
  local driver=$!
  sleep "$warmup"
  sample_flight &
  local sampler=$!
  flight=$(measure "$game" "$server")
  touch "$tmp/stop_sampling" "$tmp/stop"
  wait "$sampler" "$driver"
  # Let go, a flight falls out; then nothing moves.
  wt_poll "$WT_TIMEOUT" idle_prompt || { echo "$name: no idle prompt" >&2; exit 1; }
  sleep "$warmup"
  idle=$(measure "$game" "$server")
  idle_prompt || { echo "$name: left the idle prompt while measured" >&2; exit 1; }
  wt_quit_with_escape
  read -r fg fs fx <<<"$flight"
  read -r ig is ix <<<"$idle"
  result="$fg $fs $ig $is $fx $ix $(grep -c 1 "$tmp/flight_samples" || true)"
  result+=" $(wc -l <"$tmp/flight_samples")"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(wine --version);" \
  "per subject the median of $spans spans of $span s, after $warmup s of warm-up"
subject linux "$linux_build" ./skarvel
read -r l_fg _ l_ig _ l_fx l_ix l_fly l_n <<<"$result"
subject windows "$windows_build" wine skarvel.exe
read -r w_fg w_fs w_ig w_is w_fx w_ix w_fly w_n <<<"$result"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0) ? a / b : 0 }'; }
printf '\n%-34s %9s %9s %13s %11s\n' "whole-process CPU, % of a core" "in flight" "idle" \
  "idle/flight" "(Xvfb f/i)"
xvfb() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f/%.2f", a, b }'; }
printf '%-34s %9.2f %9.2f %13s %11s\n' "Linux build (SDL)" "$l_fg" "$l_ig" \
  "$(ratio "$l_ig" "$l_fg")" "$(xvfb "$l_fx" "$l_ix")"
printf '%-34s %9.2f %9.2f %13s %11s\n' "skarvel.exe under Wine" "$w_fg" "$w_ig" \
  "$(ratio "$w_ig" "$w_fg")" "$(xvfb "$w_fx" "$w_ix")"
printf '%-34s %9.2f %9.2f\n' "  its wineserver (Wine's overhead)" "$w_fs" "$w_is"
printf '%-34s %9s %9s\n' "exe / Linux build" "$(ratio "$w_fg" "$l_fg")" "$(ratio "$w_ig" "$l_ig")"
echo "  (in flight in $l_fly of $l_n samples on Linux, $w_fly of $w_n under Wine;" \
  "CPU resolution $(awk -v hz="$hz" -v s="$span" 'BEGIN { printf "%.2f", 100 / hz / s }')% of a core)"
