#!/bin/bash
# Interruptions a desktop deals out: a tap of Escape too short for any frame
# to see it held, a tap made while the game was stopped, and a stop of the
# whole process (Ctrl+Z, then fg) in the middle of a fall, which must not
# count as flight time.
# Usage: interrupt_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb

to_prompt() {
  wt_start_to_prompt
  wt_focus
}

quits_on_tap() {
  wt_wait_exit || wt_fail "$1: the game ignored it for ${WT_TIMEOUT}s"
  [[ $WT_STATUS == 0 ]] || wt_fail "$1: exit status $WT_STATUS"
}

# Down and up with no delay between: no frame can find Escape held.
for i in 1 2 3 4 5; do
  to_prompt
  xdotool key --delay 0 Escape
  quits_on_tap "tap $i of Escape"
done
wt_pass "five quick taps of Escape each ended the game with status 0"

to_prompt
kill -STOP "$WT_GAME_PID"
xdotool key --delay 0 Escape
kill -CONT "$WT_GAME_PID"
quits_on_tap "a tap of Escape while the game was stopped"
wt_pass "a tap of Escape made while the game was stopped ended it"

# A fall from the centre lasts 3.46 s. The first flight falls undisturbed;
# the second is stopped for 6 s early in its fall and must score no more
# than the first, give or take the tenths that a late frame can add: the
# ink of "0:03" in "your best: 0:03.4" stays exactly as it was. (Each
# doubled glyph is 16 px wide, the 17-character text starts at x 264.)
WHOLE_SECONDS=(440 28 504 52 808080)
fall() {
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "a tap of D showed no flight time"
}
to_prompt
fall
wt_poll "$WT_TIMEOUT" wt_best_shown || wt_fail "no best time after the first fall"
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back"
first=$("$WT_XPROBE" mask "$WT_WID" "${WHOLE_SECONDS[@]}") || wt_fail "cannot read the best time"

fall
kill -STOP "$WT_GAME_PID"
sleep 6 # the length of the stop itself, not a wait for the game
kill -CONT "$WT_GAME_PID"
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back after the stopped fall"
second=$("$WT_XPROBE" mask "$WT_WID" "${WHOLE_SECONDS[@]}") || wt_fail "cannot read the best time"
[[ $first == "$second" ]] || wt_fail "the stopped fall changed the best time: the stop was scored"
wt_pass "a fall stopped for 6 s scored no more than an undisturbed one"

xdotool key --delay 0 Escape
quits_on_tap "Escape after the flights"
