#!/bin/bash
# F11 and Alt+Enter under a real window manager (openbox): each toggles a
# borderless window that fills the screen, where the picture is as large as
# fits, centred on black in a thin grey frame: twice over on a 1700x1300
# screen, which that fills to within a tenth, sharp at 1.8 times on a
# 1920x1080 one. Toggled back, the window is 800x600 again and a flight still
# plays; one played full screen leaves no trail. With no window manager at
# all, the game fills the screen itself, and toggled back is 800x600 again.
# Usage: fullscreen_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require xrandr

# screen; the picture's place and size on it
CASES=(
  "1700 1300|50 50 1600 1200"
  "1920 1080|240 0 1440 1080"
)

for case in "${CASES[@]}"; do
  IFS='|' read -r screen place <<<"$case"
  read -r sw sh <<<"$screen"
  wt_start_under_openbox "$sw" "$sh"
  wt_ready_flames
  wt_grab_ready
  # shellcheck disable=SC2086 # four numbers
  check_fullscreen() { wt_check_sharp "$1" "$sw" "$sh" $place; }

  xdotool key F11
  check_fullscreen "${sw}x$sh, F11"
  xdotool key F11
  wt_check_windowed "${sw}x$sh, F11 again"
  xdotool key alt+Return
  check_fullscreen "${sw}x$sh, Alt+Enter"
  xdotool key alt+Return
  wt_check_windowed "${sw}x$sh, Alt+Enter again"

  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "after the toggles D started no flight"
  wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the flight did not end"
  wt_pass "${sw}x$sh: after the toggles a flight played"

  # A flight full screen: only what changed is scaled, and nothing stays
  # behind. The prompt now shows the best time too, once the flames are gone.
  wt_poll "$WT_TIMEOUT" wt_flames_gone || wt_fail "${sw}x$sh: the flames did not die out"
  wt_grab_ready
  xdotool key F11
  check_fullscreen "${sw}x$sh, F11 for a flight"
  # shellcheck disable=SC2086 # four numbers
  wt_scaled_flight $place "${sw}x$sh, full screen"
  wt_check_no_trail "${sw}x$sh, full screen"
  wt_quit_cleanly
  wt_stop_xvfb
done

# No window manager: the window really fills the screen, the picture laid
# out for it, and each toggle back gives the 800x600 window again.
wt_start_xvfb_screen 1920x1080x24
wt_start_to_prompt
wt_focus
wt_ready_ink
wt_grab_ready
for key in F11 alt+Return; do
  xdotool key "$key"
  wt_check_sharp "no window manager, $key" 1920 1080 240 0 1440 1080
  xdotool key "$key"
  wt_check_windowed "no window manager, $key again"
done
# The screen shrinks while the window fills it: it fills the new one, and
# a flight plays there.
xdotool key F11
wt_check_sharp "no window manager, F11 again" 1920 1080 240 0 1440 1080
xrandr --newmode 1280x960 102.10 1280 1360 1496 1712 960 961 964 994 -hsync +vsync &&
  xrandr --addmode screen 1280x960 && xrandr --output screen --mode 1280x960 --fb 1280x960 ||
  wt_fail "xrandr cannot make the screen 1280x960"
wt_check_sharp "no window manager, the screen shrunk" 1280 960 0 0 1280 960
wt_scaled_flight 0 0 1280 960 "no window manager, full screen"
wt_pass "no window manager: a flight played full screen"
xdotool key F11
wt_check_windowed "no window manager, F11 on the shrunk screen"
wt_quit_cleanly
