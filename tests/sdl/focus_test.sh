#!/bin/bash
# A thruster key held while another window had the keyboard must not count
# as a press when the game gets the keyboard back, however the system
# repeats it; once let go, the key works again, even when it was let go
# before any repeat, so that the window library never heard it go up. F11,
# the window's own key, held so toggles nothing.
# Usage: focus_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require xev
wt_require xset
wt_start_xvfb
wt_start_to_prompt

# Another window to hold the keyboard meanwhile.
wt_focus_sink
wt_held_from_elsewhere d wt_prompt_shown
wt_pass "a key held across the focus change was not taken as a press"

xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight once let go and pressed again"
wt_pass "the key works again after its release"
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the flight never ended"

# No repeat at all: the game hears neither a press nor a release of the key
# held across the change, and its next tap is a fresh press.
xset r off
wt_held_from_elsewhere d wt_prompt_shown
xset r on
xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone ||
  wt_fail "a tap of a key let go after the focus change, unheard, was lost"
wt_pass "a key let go unheard after the focus change works at its next tap"

# F11 is the window's, and held across the change toggles nothing either.
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the flight never ended"
window_kept() { wt_size_is 800 600 || wt_fail "F11 held across the focus change toggled full screen"; }
wt_held_from_elsewhere F11 window_kept
wt_pass "F11 held across the focus change left the window as it was"
wt_quit_cleanly
