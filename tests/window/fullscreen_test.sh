#!/bin/bash
# F11 and Alt+Enter under a real window manager (openbox): each toggles a
# borderless window that fills the screen, where the picture is enlarged by
# the largest whole number that fits and centred on black in a thin grey
# frame; toggled back, the window is 800x600 again and a flight still plays.
# Usage: fullscreen_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
# 1700x1300 holds the picture twice over, with 50-pixel bars all round.
SCREEN=(1700 1300)
K=2
wt_start_under_openbox "${SCREEN[@]}"

# Full screen, the window shows the 800x600 picture K times over.
check_fullscreen() { wt_check_scaled "$1" "${SCREEN[@]}" "$K"; }

xdotool key F11
check_fullscreen "F11"
xdotool key F11
wt_check_windowed "F11 again"
xdotool key alt+Return
check_fullscreen "Alt+Enter"
xdotool key alt+Return
wt_check_windowed "Alt+Enter again"

xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "after the toggles D started no flight"
wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "the flight did not end"
wt_pass "after the toggles a flight played"
wt_quit_cleanly
