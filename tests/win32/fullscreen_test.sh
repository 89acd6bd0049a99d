#!/bin/bash
# F11 and Alt+Enter toggle the exe between its window and a borderless one
# over the whole monitor, where the picture is as large as fits, centred in
# the grey frame on black: sharp at 1.8 times on a 1920x1080 screen, twice
# over on a 1700x1300 one. Toggled back, the window is 800x600 where it was,
# and the keys still reach the game.
# Usage: fullscreen_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wt_require xwininfo
wn_make_prefix

# screen; the picture's place and size on it
CASES=(
  "1920 1080|240 0 1440 1080"
  "1700 1300|50 50 1600 1200"
)
for case in "${CASES[@]}"; do
  IFS='|' read -r screen place <<<"$case"
  read -r sw sh <<<"$screen"
  wn_start_xvfb "${sw}x$sh"
  wn_start
  wt_ready_ink
  wt_grab_ready
  read -r x0 y0 < <(xwininfo -id "$WT_WID" | sed -n 's/.*Absolute upper-left X: *//p; s/.*Absolute upper-left Y: *//p' | paste -sd' ')
  wt_focus
  for key in F11 alt+Return; do
    xdotool key "$key"
    # shellcheck disable=SC2086 # four numbers
    wt_check_sharp "${sw}x$sh, $key" "$sw" "$sh" $place
    wn_client_at 0 0 || wt_fail "${sw}x$sh, $key: the full-screen window is not at the monitor's corner"
    xdotool key "$key"
    wt_check_800x600 "${sw}x$sh, $key again"
    wn_client_at "$x0" "$y0" || wt_fail "${sw}x$sh, $key again: the window is not back at $x0,$y0"
    wt_pass "${sw}x$sh, $key again: 800x600 at $x0,$y0, as at first"
  done
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "${sw}x$sh: after the toggles D started no flight"
  wt_pass "${sw}x$sh: after the toggles D started a flight"
  wt_quit_with_escape
  wt_expect_status 0 Escape
  # The prefix's processes belong to this display: the next screen is another.
  timeout "$WT_TIMEOUT" wineserver -k >/dev/null 2>&1
  timeout "$WT_TIMEOUT" wineserver --wait || wt_fail "the prefix's wineserver did not end"
  wt_stop_xvfb
done
