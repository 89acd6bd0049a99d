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
wt_held_from_elsewhere d wt_prompt_shown
wt_pass "a key held across the focus change was not taken as a press"

xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight once let go and pressed again"
wt_pass "the key works again after its release"
wt_quit_cleanly
