#!/usr/bin/env bash
# Takes a picture of the real game in flight under a private Xvfb: the craft
# with its marks, flames from three thrusters, the flight time and the
# countdown to the first rule change, which shows from 3.0 s to 5.0 s of a
# flight. D and J (right and left) are held, cancelling each other, while F
# (below) fires in short bursts to hover against gravity.
#
# Usage: tools/screenshot.sh BUILD_DIR OUT.png
# Needs xvfb, xdotool and imagemagick.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT.png" >&2; exit 2; }
game=$(cd "$1" && pwd)/skarvel
out=$2
[ -x "$game" ] || { echo "no $game" >&2; exit 2; }
for tool in Xvfb xdotool import convert; do
  command -v $tool > /dev/null || { echo "needs $tool (xvfb, xdotool, imagemagick)" >&2; exit 2; }
done

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
wt_init "$(dirname "$game")"
tmp=$WT_TMP
wt_start_xvfb
wt_start_game
wt_wait_window Skarvel
window=$WT_WID
wt_focus

# Colours with pixel counts, of a box (args) of a picture file or the window.
colours_of() {
  local file=$1
  shift
  convert "$file" "$@" -depth 8 -format %c histogram:info:- 2> /dev/null
}
grey_in() { colours_of "$@" | grep -q '(128,128,128)'; }
in_flight() { import -window "$window" "$tmp/now.png" && grey_in "$tmp/now.png" -crop 120x24+340+548; }
landed() { ! in_flight; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True when the picture shows everything asked for: the flight time, grey
# text where the countdown goes, the whole white disc, and some flames.
complete() {
  local shot=$1 white flames
  grey_in "$shot" -crop 120x24+340+548 || return 1
  grey_in "$shot" -crop 224x32+288+263 || return 1
  white=$(colours_of "$shot" | awk -F'[:(,)]' '$3 == 255 && $4 == 255 && $5 == 255 { print $1 + 0 }')
  [ "${white:-0}" -ge 600 ] || return 1
  # Flames fade along (2 * life, life, 0).
  flames=$(colours_of "$shot" | awk -F'[:(,)]' '$5 == 0 && $4 > 0 && $4 <= 128 &&
    ($3 == 2 * $4 || $3 == 255) { n += $1 } END { print n + 0 }')
  [ "$flames" -ge 40 ]
}

hover() {
  while [ ! -e "$tmp/stop" ]; do
    xdotool keydown f
    sleep 0.04
    xdotool keyup f
    sleep 0.16
  done
}

for attempt in 1 2 3 4 5; do
  rm -f "$tmp/stop"
  xdotool keydown d j  # the press of D starts the flight
  hover &
  hoverer=$!
  WT_HELPERS+=("$hoverer")
  if wt_poll 10 in_flight; then
    # The flight began a little before it was seen; the countdown shows from
    # 3 s and gives way to the change's message at 5 s.
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt 4700 ]; do
      import -window "$window" "$tmp/shot.png"
      if complete "$tmp/shot.png"; then
        cp "$tmp/shot.png" "$out"
        echo "wrote $out (attempt $attempt)"
        exit 0
      fi
      sleep 0.05
    done
  fi
  touch "$tmp/stop"
  wait "$hoverer" || true
  xdotool keyup d j f k
  # Let the flight end (with no thrust the craft falls out) before the next.
  wt_poll 30 landed || true
done
echo "no complete picture in 5 flights" >&2
exit 1
