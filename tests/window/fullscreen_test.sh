#!/bin/bash
# F11 and Alt+Enter under a real window manager (openbox): each toggles a
# borderless window that fills the screen, where the picture is enlarged by
# the largest whole number that fits and centred on black; toggled back, the
# window is 800x600 again and a flight still plays.
# Usage: fullscreen_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require openbox xprop
# 1700x1300 holds the picture twice over, with 50-pixel bars all round.
SCREEN=(1700 1300)
K=2
wt_start_xvfb_screen "${SCREEN[0]}x${SCREEN[1]}x24"

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wt_spawn openbox
wt_poll "$WT_TIMEOUT" wm_running || wt_fail "openbox did not start"

# The craft's centre pixel, and a point of D's red disc clear of its letter.
CRAFT=(400 300)
LEGEND_D=(165 560)

size_is() { [[ $("$WT_XPROBE" size "$WT_WID") == "$1 $2" ]]; }
count() { wt_count "$@" || wt_fail "cannot read the window"; }

# The window fills the screen and shows the 800x600 picture K times over.
check_fullscreen() {
  local how=$1 w=${SCREEN[0]} h=${SCREEN[1]} ox oy x y
  ox=$(((w - 800 * K) / 2)) oy=$(((h - 600 * K) / 2))
  wt_poll "$WT_TIMEOUT" size_is "$w" "$h" || wt_fail "$how: the window did not fill the ${w}x$h screen"
  scaled_ready() { wt_count_is $((K * K * white)) 0 0 "$w" "$h" FFFFFF; }
  wt_poll "$WT_TIMEOUT" scaled_ready ||
    wt_fail "$how: the white ink is not the 800x600 picture's x $((K * K))"
  [[ $(count 0 0 "$w" "$h" FF0000) == $((K * K * red)) ]] ||
    wt_fail "$how: the red ink is not the 800x600 picture's x $((K * K))"
  for ((y = 0; y < K; y++)); do
    for ((x = 0; x < K; x++)); do
      wt_pixel_is $((ox + CRAFT[0] * K + x)) $((oy + CRAFT[1] * K + y)) FFFFFF ||
        wt_fail "$how: the craft's centre is not white at its scaled place"
      wt_pixel_is $((ox + LEGEND_D[0] * K + x)) $((oy + LEGEND_D[1] * K + y)) FF0000 ||
        wt_fail "$how: D's disc is not red at its scaled place"
    done
  done
  local bars=$((w * h - 800 * K * 600 * K)) black
  black=$(($(count 0 0 "$w" "$h" 000000) - $(count "$ox" "$oy" $((ox + 800 * K)) $((oy + 600 * K)) 000000)))
  ((black == bars)) || wt_fail "$how: $((bars - black)) pixels of the bars are not black"
  wt_pass "$how: the window fills the screen, the picture x$K at $ox,$oy on black"
}

check_windowed() {
  local how=$1
  wt_poll "$WT_TIMEOUT" size_is 800 600 || wt_fail "$how: the window is not 800x600 again"
  back_to_one() { wt_count_is "$white" 0 0 800 600 FFFFFF; }
  wt_poll "$WT_TIMEOUT" back_to_one || wt_fail "$how: at 800x600 the picture is not as at first"
  wt_pass "$how: 800x600 again, the picture as at first"
}

wt_start_to_prompt
wt_focus
white=$(count 0 0 800 600 FFFFFF)
red=$(count 0 0 800 600 FF0000)

xdotool key F11
check_fullscreen "F11"
xdotool key F11
check_windowed "F11 again"
xdotool key alt+Return
check_fullscreen "Alt+Enter"
xdotool key alt+Return
check_windowed "Alt+Enter again"

xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "after the toggles D started no flight"
wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "the flight did not end"
wt_pass "after the toggles a flight played"
wt_quit_cleanly
