#!/bin/bash
# On a Russian layout the key labelled D types a Cyrillic letter; the game
# must still take it as D.
# Usage: layout_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require setxkbmap
wt_start_xvfb
setxkbmap ru || wt_fail "cannot switch the display to a Russian layout"
wt_start_to_prompt
wt_focus
xdotool key Cyrillic_ve
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "the D key on a Russian layout did not start a flight"
wt_pass "the D key on a Russian layout reached the game as D"

wt_quit_cleanly
