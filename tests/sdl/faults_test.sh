#!/bin/bash
# Things a player or a desktop may do at a bad moment: take the keyboard
# away mid-flight while a thruster is held, ask the window to close twenty
# times at once, or hammer Escape. The game carries on after the first and
# ends exactly once, cleanly, after the others.
# Usage: faults_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require xev
wt_start_xvfb

# --- The keyboard taken away mid-flight while F is held ---

wt_start_to_prompt
wt_focus_sink

# F is not heard once the focus has gone, and stays unheard through the X
# server's repeats.
wt_try_flights f wt_away_and_back wt_quiet_in_flight "F held across the focus change still fires"
wt_pass "mid-flight focus change: the game flew on and F held across it no longer fired"

# K drives the craft out through the bottom, so no rule change can keep it
# up (or it starts a flight of its own, as short, if this one is over).
xdotool keydown k
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the flight did not end with K held"
xdotool keyup k
xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight after the focus change"
wt_alive
wt_pass "after the focus change the game still starts flights"
wt_quit_cleanly

# --- Twenty close requests at once, mid-flight ---

wt_start_to_prompt
wt_focus
xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "D started no flight"
"$WT_XPROBE" close "$WT_WID" 20 || wt_fail "cannot send 20 WM_DELETE_WINDOW requests"
wt_clean_exit "a burst of 20 close requests"

# --- Escape hit twenty times, then held ---

wt_start_to_prompt
wt_focus
escapes=()
for ((i = 0; i < 20; i++)); do escapes+=(Escape); done
# The game may well go during the burst; the rest then reach no one.
xdotool key --delay 0 "${escapes[@]}"
xdotool keydown Escape
wt_clean_exit "a burst of Escape presses"
xdotool keyup Escape
