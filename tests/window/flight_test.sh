#!/bin/bash
# One whole flight in the real window: a tapped key starts it and shows the
# flight time, a held F throws flames down from below the craft, and once
# the craft has fallen out the best time is shown and the prompt is back.
# Usage: flight_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb
wt_start_to_prompt
wt_focus

# F's flames fly down, so nearly all of them lie below the craft; the tap of
# D that started the flight may have thrown a few to the right.
flames_below() {
  local below above left right
  wt_alive
  read -r below above left right < <("$WT_XPROBE" around "$WT_WID") || return 1
  ((below >= 40 && below >= 3 * (above + left + right)))
}

flight_over() { wt_alive && wt_prompt_back; }

# The craft leaves within two seconds or so of holding F, in real time
# however late the frames are: a test starved that long misses the flames
# and flies again.
seen=""
end=$((SECONDS + WT_TIMEOUT))
while [[ -z $seen ]] && ((SECONDS < end)); do
  wt_poll "$WT_TIMEOUT" flight_over || wt_fail "the prompt did not come back"
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "a tap of D showed no flight time"
  wt_pass "a tap of D started a flight showing its time"
  xdotool keydown f
  wt_poll_either "$WT_TIMEOUT" flames_below flight_over
  case $? in
    0) seen=1 ;;
    1) wt_fail "holding F threw no flames down from below the craft" ;;
    2) echo "the flight ended before its flames were seen; flying again" ;;
  esac
  xdotool keyup f
done
[[ -n $seen ]] || wt_fail "no flight lasted long enough to see F's flames in ${WT_TIMEOUT}s"
wt_pass "holding F threw flames down from below the craft"

# Let go: the craft falls (or coasts out through the top). A rule change
# after five seconds may take gravity away for a while, hence the longer wait.
wt_poll $((2 * WT_TIMEOUT)) wt_best_shown || wt_fail "no best time after the flight"
wt_poll "$WT_TIMEOUT" flight_over || wt_fail "the prompt did not come back after the flight"
wt_pass "the flight ended: best time on top, the prompt back"

wt_quit_cleanly
