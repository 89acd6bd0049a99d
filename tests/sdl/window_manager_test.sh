#!/bin/bash
# The window follows what the window manager and the screen do behind the
# game's back, under openbox: F11 and Alt+Enter toggle from the window's real
# state after the window manager took it out of full screen, and a
# screen that shrinks (also while the window is full screen) gets the window
# refitted on it, as at start-up, and 800x600 again once the screen grows back.
# Usage: window_manager_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require wmctrl xrandr xdpyinfo
# 1700x1300 holds the picture twice over; the small screen does not hold it.
BIG=(1700 1300)
SMALL=(640 480)
K=2
wt_start_under_openbox "${BIG[@]}"

check_fullscreen() { wt_check_scaled "$1" "${BIG[@]}" "$K"; }

# --- Full screen changed by the window manager ---

xdotool key F11
check_fullscreen "F11"
wmctrl -i -r "$WT_WID" -b remove,fullscreen || wt_fail "wmctrl cannot reach the window"
wt_check_windowed "the window manager ending full screen"
xdotool key F11
check_fullscreen "F11 after the window manager ended full screen"
xdotool key alt+Return
wt_check_windowed "Alt+Enter"

# --- The screen shrinks and grows back ---

screen_is() { [[ $(xdpyinfo 2>/dev/null | sed -n 's/ *dimensions: *\([0-9]*x[0-9]*\) .*/\1/p') == "$1x$2" ]]; }
resize_screen() {
  xrandr --output screen --mode "$1x$2" --fb "$1x$2" || wt_fail "xrandr cannot make the screen $1x$2"
  wt_poll "$WT_TIMEOUT" screen_is "$1" "$2" || wt_fail "the screen did not become $1x$2"
}
if ! xrandr --newmode "${SMALL[0]}x${SMALL[1]}" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync ||
  ! xrandr --addmode screen "${SMALL[0]}x${SMALL[1]}"; then
  wt_fail "xrandr cannot add a small mode"
fi

# The whole window on the small screen, no larger than it, showing the
# picture scaled down: the craft white and D's disc red at their places.
window_rect() {
  xdotool getwindowgeometry "$WT_WID" | tr -s ' ,x' '   ' |
    awk '/Position/ {x = $2; y = $3} /Geometry/ {w = $2; h = $3} END {print x, y, w, h}'
}
fits_small() {
  local x y w h
  read -r x y w h < <(window_rect)
  ((x >= 0 && y >= 0 && x + w <= SMALL[0] && y + h <= SMALL[1]))
}
check_small() {
  local w h pw ph
  wt_poll "$WT_TIMEOUT" fits_small || wt_fail "$1: the window, at $(window_rect), is not on the ${SMALL[0]}x${SMALL[1]} screen"
  read -r w h < <("$WT_XPROBE" size "$WT_WID")
  # Shrunk by the smaller of the two ratios, centred.
  if ((w * 600 <= h * 800)); then pw=$w ph=$((w * 600 / 800)); else pw=$((h * 800 / 600)) ph=$h; fi
  at() { echo $((($3 - $4) / 2 + $1 * $4 / $2)); } # canvas coordinate to window pixel
  craft() { wt_pixel_is "$(at 400 800 "$w" "$pw")" "$(at 300 600 "$h" "$ph")" FFFFFF; }
  wt_poll "$WT_TIMEOUT" craft || wt_fail "$1: no white craft at its place in the ${w}x$h window"
  wt_pixel_is "$(at 165 800 "$w" "$pw")" "$(at 560 600 "$h" "$ph")" FF0000 ||
    wt_fail "$1: D's disc is not red at its place in the ${w}x$h window"
  wt_pass "$1: the ${w}x$h window fits the ${SMALL[0]}x${SMALL[1]} screen, the picture scaled down"
}
on_big() {
  local x y w h
  read -r x y w h < <(window_rect)
  ((x >= 0 && y >= 0 && x + w <= BIG[0] && y + h <= BIG[1]))
}

resize_screen "${SMALL[@]}"
check_small "the screen shrunk"
resize_screen "${BIG[@]}"
wt_check_windowed "the screen grown back"
on_big || wt_fail "the screen grown back: the window, at $(window_rect), is not on the screen"

xdotool key F11
check_fullscreen "F11 before the screen shrinks"
resize_screen "${SMALL[@]}"
xdotool key F11
check_small "leaving full screen on the shrunk screen"
resize_screen "${BIG[@]}"
wt_check_windowed "the screen grown back again"

xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "after the changes D started no flight"
wt_pass "after the changes a flight started"
wt_quit_cleanly
