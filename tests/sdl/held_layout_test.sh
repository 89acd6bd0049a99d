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
wt_start_to_prompt

# D held under US fires; the layout is switched under it and the key let go:
# no fresh flame in a flight still going on shows that D has stopped firing.
switch_and_release() {
  setxkbmap us || wt_fail "cannot set a US layout"
  xdotool keydown "$D_KEY"
  wt_poll "$WT_TIMEOUT" wt_fresh_flames_in_flight || wt_fail "D held fires no thruster"
  setxkbmap dvorak || wt_fail "cannot switch to a Dvorak layout"
  xdotool keyup "$D_KEY"
}
wt_try_flights "" switch_and_release wt_no_fresh_flames_in_flight \
  "D released after the layout switch still fires"
wt_pass "D held across a switch to Dvorak stopped firing when its key was let go"

wt_quit_cleanly
