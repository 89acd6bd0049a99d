#!/bin/bash
# A thruster key held while another window had the keyboard must not count
# as a press when the game gets the keyboard back, however the system
# repeats it; once let go, the key works again.
# Usage: focus_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require xev
wt_start_xvfb
wt_start_to_prompt

# Another window to hold the keyboard meanwhile.
wt_focus_sink
xdotool windowfocus --sync "$WT_SINK" || wt_fail "cannot focus the second window"
xdotool keydown d
wt_focus

# The X server repeats the held key every 40 ms after 660 ms; for 2 s the
# game must not take any of those as the start of a flight. A loaded machine
# can only make this check weaker, never fail it wrongly.
for ((i = 0; i < 20; i++)); do
  wt_prompt_shown || wt_fail "D held from before the focus change started a flight"
  sleep 0.1
done
xdotool keyup d
wt_pass "a key held across the focus change was not taken as a press"

xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight once let go and pressed again"
wt_pass "the key works again after its release"
wt_quit_cleanly
