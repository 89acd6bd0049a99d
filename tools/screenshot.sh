#!/usr/bin/env bash
# Takes a picture of the real game in flight under a private Xvfb: the craft
# with its marks, flames from three thrusters, the flight time and the
# countdown to the first rule change, which shows from 3.0 s to 5.0 s of a
# flight. D and J (right and left) are held, cancelling each other, while F
# (below) fires in short bursts to hover against gravity.
#
# With a screen size, the picture is of the game full screen (F11 under
# openbox) on a screen that size, whose height the picture fills.
#
# Usage: tools/screenshot.sh BUILD_DIR OUT.png [SCREEN_WxH]
# Needs xvfb, xdotool and imagemagick; openbox for a full-screen picture.
set -euo pipefail

[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR OUT.png [SCREEN_WxH]" >&2; exit 2; }
out=$2
screen=${3:-}

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
wt_init "$1"
wt_require import convert
tmp=$WT_TMP
# The 800x600 picture of a shot, for the checks below: the window's own, or
# the scaled picture in the middle of the full screen taken back to 800x600.
picture_of() { cp "$1" "$2"; }
if [ -n "$screen" ]; then
  sw=${screen%x*} sh=${screen#*x}
  wt_start_under_openbox "$sw" "$sh"
  xdotool key F11
  wt_poll "$WT_TIMEOUT" wt_size_is "$sw" "$sh" || { echo "the game did not go full screen" >&2; exit 1; }
  pw=$((sh * 4 / 3))
  picture_of() { convert "$1" -crop "${pw}x$sh+$(((sw - pw) / 2))+0" +repage -sample 800x600 "$2"; }
else
  wt_start_xvfb
  wt_start_to_prompt
  wt_focus
fi
window=$WT_WID

in_flight() {
  import -window "$window" "$tmp/now.png" && picture_of "$tmp/now.png" "$tmp/now800.png" &&
    wt_grey_in "$tmp/now800.png" "${WT_FLIGHT_TIME[@]}"
}
landed() { ! in_flight; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True when the picture shows everything asked for: the flight time, grey
# text where the countdown goes, the whole white disc, and some flames.
complete() {
  local shot=$1 white flames
  wt_grey_in "$shot" "${WT_FLIGHT_TIME[@]}" || return 1
  wt_grey_in "$shot" "${WT_COUNTDOWN[@]}" || return 1
  white=$(wt_colours_of "$shot" | awk -F'[:(,)]' '$3 == 255 && $4 == 255 && $5 == 255 { print $1 + 0 }')
  [ "${white:-0}" -ge 600 ] || return 1
  # Flames fade along (2 * life, life, 0).
  flames=$(wt_colours_of "$shot" | awk -F'[:(,)]' '$5 == 0 && $4 > 0 && $4 <= 128 &&
    ($3 == 2 * $4 || $3 == 255) { n += $1 } END { print n + 0 }')
  [ "$flames" -ge 40 ]
}

for attempt in 1 2 3 4 5; do
  rm -f "$tmp/stop"
  xdotool keydown d j  # the press of D starts the flight
  wt_thruster_bursts "$tmp/stop" f &
  hoverer=$!
  WT_HELPERS+=("$hoverer")
  if wt_poll 10 in_flight; then
    # The flight began a little before it was seen; the countdown shows from
    # 3 s and gives way to the change's message at 5 s.
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt 4700 ]; do
      import -window "$window" "$tmp/shot.png"
      if picture_of "$tmp/shot.png" "$tmp/shot800.png" && complete "$tmp/shot800.png"; then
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
