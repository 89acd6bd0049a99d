#!/bin/bash
# A key held while the keyboard layout changes is let go as the key it
# pressed: D held under US, the layout switched to Dvorak (where that key
# types E), the key released: D stops firing.
# Usage: held_layout_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require setxkbmap
wt_start_xvfb
setxkbmap us || wt_fail "cannot set a US layout"
# The physical key D of a US layout by its X key code (the kernel's 32, plus
# 8): after the switch xdotool would look the letter d up on another key.
D_KEY=40
wt_start_game
wt_wait_window Skarvel
wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "the start prompt never appeared"
wt_focus

# A flame is drawn first in (255,128,0) and loses 2 of red a frame, so red
# of 240 or more is at most 8 frames old: none in a flight still going on
# shows that D has stopped firing. The flight time is read after the flames,
# so a flight that ended in between cannot pass for one going on.
no_fresh_flames_in_flight() {
  local fresh
  wt_alive
  fresh=$("$WT_XPROBE" flame "$WT_WID" 0 0 800 600 240) || return 1
  ((fresh == 0)) && wt_flight_shown
}
fresh_flames() {
  local fresh
  wt_alive
  fresh=$("$WT_XPROBE" flame "$WT_WID" 0 0 800 600 240) && ((fresh > 0))
}
flight_over() { wt_alive && wt_prompt_back; }

# A flight held up by D alone may leave the field before the check can be
# made; that proves nothing either way, and the test flies again.
released=""
end=$((SECONDS + WT_TIMEOUT))
while [[ -z $released ]] && ((SECONDS < end)); do
  setxkbmap us
  wt_poll "$WT_TIMEOUT" flight_over || wt_fail "the prompt did not come back"
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "a tap of D started no flight"
  xdotool keydown "$D_KEY"
  wt_poll "$WT_TIMEOUT" fresh_flames || wt_fail "D held fires no thruster"
  setxkbmap dvorak || wt_fail "cannot switch to a Dvorak layout"
  xdotool keyup "$D_KEY"
  wt_poll_either "$WT_TIMEOUT" no_fresh_flames_in_flight flight_over
  case $? in
    0) released=1 ;;
    1) wt_fail "D released after the layout switch still fires" ;;
    2) echo "the flight ended before the check could be made; flying again" ;;
  esac
done
[[ -n $released ]] || wt_fail "D released after the layout switch fired until every flight ended"
wt_pass "D held across a switch to Dvorak stopped firing when its key was let go"

wt_quit_with_escape
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after Escape"
