#!/bin/bash
# skarvel.exe under Wine, at the edges: F held through a change of focus
# fires no more until pressed again, and a key held from before it is no
# press; a close request and Alt+F4 each end the game with status 0; with no
# display at all it says why in one line and ends with status 1.
# Usage: focus_close_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wt_require xev
wn_make_prefix
wt_start_xvfb

# --- F held through a focus change ---

wn_start
wt_focus_sink
wt_focus

# F held through a focus change stays quiet; then F let go and pressed again
# must fire. A flight that ends before both checks is flown again.
checked=""
end=$((SECONDS + WT_TIMEOUT))
while [[ -z $checked ]] && ((SECONDS < end)); do
  wt_try_flights f wt_away_and_back wt_quiet_in_flight "F held across the focus change still fires"
  xdotool keydown f
  wt_poll_either "$WT_TIMEOUT" wt_fresh_flames_in_flight wt_flight_over
  case $? in
    0) checked=1 ;;
    1) wt_fail "F pressed again after the focus change did not fire" ;;
    2) echo "the flight ended before F was pressed again; flying again" ;;
  esac
  xdotool keyup f
done
[[ -n $checked ]] || wt_fail "no flight outlasted the checks in ${WT_TIMEOUT}s"
wt_pass "F held through a focus change stopped firing, and fired again once pressed again"

# --- D pressed in another window and held as the game gets the keyboard ---

wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back"
wt_held_from_elsewhere d wt_prompt_back
xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight once let go and pressed again"
wt_pass "a key held from before the focus change was no press; let go and pressed again, it was"

# --- A close request, then Alt+F4 ---

"$WT_XPROBE" close "$WT_WID" || wt_fail "cannot send WM_DELETE_WINDOW"
wt_wait_exit || wt_fail "skarvel.exe did not exit within ${WT_TIMEOUT}s of the close request"
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after the close request"
wt_pass "a close request ended skarvel.exe with status 0"

wn_start
wt_focus
xdotool key alt+F4
wt_wait_exit || wt_fail "skarvel.exe did not exit within ${WT_TIMEOUT}s of Alt+F4"
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after Alt+F4"
wt_pass "Alt+F4 ended skarvel.exe with status 0"

# --- No display ---

wt_start_game -u DISPLAY
wt_wait_exit || wt_fail "still running ${WT_TIMEOUT}s after starting without a display"
[[ $WT_STATUS == 1 ]] || wt_fail "exit status $WT_STATUS without a display, not 1"
lines=$(grep -c . "$WT_TMP/game.err")
if [[ $lines != 1 ]] || ! grep -q '^skarvel: cannot open the game window: ' "$WT_TMP/game.err"; then
  wt_fail "stderr without a display is not the one line: $(cat "$WT_TMP/game.err")"
fi
wt_pass "no display: status 1, one line: $(cat "$WT_TMP/game.err")"
