#!/bin/bash
# The exe's client area is the picture's size, but a window made larger all
# the same (here by the X server, as a window manager might) shows the
# picture at its scale, centred, framed in grey on black.
# Usage: margin_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wn_make_prefix
wt_start_xvfb_screen 1280x1024x24
wn_start
wt_ready_ink
xdotool windowmove "$WT_WID" 0 0
xdotool windowsize "$WT_WID" 1000 700
wt_check_scaled "larger window" 1000 700 1
wt_focus
wt_quit_with_escape
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after Escape"
