#!/bin/bash
# On a screen too small for the 800x600 picture and the window's frame, the
# exe's whole window fits it, as the desktop build's does: the client area
# lies on the screen with room above it for the title bar, and shows the
# picture scaled down to fit, sharp, as the kit lays it out for that size.
# Usage: work_area_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wt_require xwininfo
wn_make_prefix

# The 800x600 picture to compare with, from a screen that holds it.
wn_start_xvfb 1024x768
wn_start
wt_grab_ready
wt_focus
wt_quit_with_escape
cp "$WT_READY_PICTURE" "$WT_TMP/ready800.ppm"
# The prefix's processes belong to this display: the next screen is another.
next_screen() {
  timeout "$WT_TIMEOUT" wineserver -k >/dev/null 2>&1
  timeout "$WT_TIMEOUT" wineserver --wait || wt_fail "the prefix's wineserver did not end"
  wt_stop_xvfb
}
next_screen

# The picture's place in a WxH client area (kit/picture.cpp's LayoutFor,
# scaled down): as large as fits with its proportions, centred.
place_in() {
  local w=$1 h=$2 pw ph
  if ((w * 600 > h * 800)); then
    ph=$h pw=$(((h * 800 + 300) / 600))
  else
    pw=$w ph=$(((w * 600 + 400) / 800))
  fi
  echo $(((w - pw) / 2)) $(((h - ph) / 2)) "$pw" "$ph"
}

# A short screen, the frame taller than its spare rows, and a narrow one.
for screen in "1024 600" "799 700"; do
  read -r sw sh <<<"$screen"
  wn_start_xvfb "${sw}x$sh"
  wt_start_game
  wt_wait_window Skarvel
  info=$(xwininfo -id "$WT_WID") || wt_fail "cannot read the window"
  read -r x y w h < <(sed -n 's/.*Absolute upper-left X: *//p; s/.*Absolute upper-left Y: *//p;
    s/^ *Width: *//p; s/^ *Height: *//p' <<<"$info" | paste -sd' ')
  ((x >= 0 && y > 0 && x + w <= sw && y + h <= sh)) ||
    wt_fail "${sw}x$sh: the ${w}x$h client area at $x,$y is not on the screen with room for its title"
  ((w < 800 || h < 600)) || wt_fail "${sw}x$sh: the client area is the full ${w}x$h"
  wt_pass "${sw}x$sh: the ${w}x$h client area at $x,$y lies on the screen, its title bar above"
  WT_READY_PICTURE=$WT_TMP/ready800.ppm
  # shellcheck disable=SC2046 # four numbers
  wt_check_sharp "${sw}x$sh" "$w" "$h" $(place_in "$w" "$h")
  wt_focus
  wt_quit_with_escape
  wt_expect_status 0 Escape
  next_screen
done
