#!/bin/bash
# The real window: title, size, a key reaching the game, Escape ending it.
# Usage: window_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb
wt_start_to_prompt
[[ $("$WT_XPROBE" title "$WT_WID") == Skarvel ]] || wt_fail "title is not exactly Skarvel"
size=$("$WT_XPROBE" size "$WT_WID")
[[ $size == "800 600" ]] || wt_fail "client size is $size, not 800 600"
wt_pass "window titled Skarvel, 800x600"

wt_focus
xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight"
wt_pass "D reached the game"

wt_quit_cleanly
