#!/bin/bash
# The exe's client area is the picture's size, but a window made larger all
# the same (here by the X server, as a window manager might) shows the
# picture as large as fits, centred, framed in grey on black: a whole
# multiple pixel for pixel, otherwise sharp, every window pixel inside a
# picture pixel its very colour and only those on boundaries mixed.
# Usage: margin_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wn_make_prefix
wt_start_xvfb_screen 2200x1700x24
wn_start
wt_grab_ready

# window size; the picture's place and size in it
SIZES=(
  "1000 700|33 0 933 700"     # 1.17 times, the height limiting
  "1000 750|0 0 1000 750"     # 1.25, a browser's ratio
  "2100 1575|0 0 2100 1575"   # 2.625, a phone's ratio
  "1600 1200|0 0 1600 1200"   # twice
  "1700 1300|50 50 1600 1200" # twice, within a tenth
)
for size in "${SIZES[@]}"; do
  IFS='|' read -r window place <<<"$size"
  read -r w h <<<"$window"
  xdotool windowmove "$WT_WID" 0 0
  xdotool windowsize "$WT_WID" "$w" "$h"
  # shellcheck disable=SC2086 # four numbers
  wt_check_sharp "larger window" "$w" "$h" $place
done
wt_focus
wt_quit_with_escape
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after Escape"
