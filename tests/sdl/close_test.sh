#!/bin/bash
# Closing the window the way a window manager asks (WM_DELETE_WINDOW) ends
# the game normally.
# Usage: close_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb
wt_start_to_prompt
"$WT_XPROBE" close "$WT_WID" || wt_fail "cannot send WM_DELETE_WINDOW"
wt_wait_exit || wt_fail "the game did not exit within ${WT_TIMEOUT}s of the close request"
wt_expect_status 0 "the close request"
wt_pass "close request ended the game with status 0"
