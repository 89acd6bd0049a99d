#!/bin/bash
# Closing the window the way a window manager asks (WM_DELETE_WINDOW) ends
# the game normally.
# Usage: close_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb
wt_start_game

wt_wait_window Skarvel
wt_poll "$WT_TIMEOUT" wt_prompt_shown || wt_fail "the start prompt never appeared"
"$WT_XPROBE" close "$WT_WID" || wt_fail "cannot send WM_DELETE_WINDOW"
wt_wait_exit || wt_fail "the game did not exit within ${WT_TIMEOUT}s of the close request"
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after the close request"
wt_pass "close request ended the game with status 0"
