#!/bin/bash
# Screens the window does not fit as it stands: depths SDL draws in another
# pixel format or has no window surface for, and screens smaller than the
# window. Each one shows the whole field, says once on stderr how it is shown,
# and the picture has the craft and the legend where they belong; after a
# flight, presenting only what changed has left no trail.
# Usage: screens_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"

# The craft's centre pixel (white) and a point of D's red legend disc, clear
# of its letter, in canvas pixels; the colours as the screen holds them.
CRAFT=(400 300)
LEGEND_D=(165 560)

# screen, the desktop's usable area (a panel takes the rest), window size,
# scale (percent), the note, white and red as the screen holds them
CASES=(
  "1024x768x30|1024 768|800 600|100|presenting through X11 images|3FFFFFF|3FF0000"
  "1024x768x16|1024 768|800 600|100|pixels are SDL_PIXELFORMAT_RGB565; each frame.s changes are converted|1F3F1F|1F0000"
  "640x480x24|640 480|640 480|80|usable area is 640x480, smaller than the 800x600 window; the picture is shown scaled down to 640x480|FFFFFF|FF0000"
  "1024x600x24|1024 576|800 576|96|usable area is 1024x576, smaller than the 800x600 window; the picture is shown scaled down to 768x576|FFFFFF|FF0000"
)

at() { echo $(($1 * scale / 100 + $2)); } # canvas coordinate to window pixel

for case in "${CASES[@]}"; do
  IFS='|' read -r screen usable size scale note white red <<<"$case"
  read -r sw sh <<<"$usable"
  wt_start_xvfb_screen "$screen"
  # What a panel along the bottom does to the desktop's usable area.
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $sw, $sh" ||
    wt_fail "cannot set the desktop's work area"
  wt_start_game
  wt_wait_window Skarvel
  read -r ww wh <<<"$size"
  # A window may be fitted a moment after it shows: its place and size are
  # waited for, not read at once.
  fitted() {
    read -r x y < <(xdotool getwindowgeometry "$WT_WID" | sed -n 's/ *Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p')
    wt_size_is "$ww" "$wh" && ((x >= 0 && y >= 0 && x + ww <= sw && y + wh <= sh))
  }
  wt_poll "$WT_TIMEOUT" fitted ||
    wt_fail "$screen: window at $x,$y ($("$WT_XPROBE" size "$WT_WID")) is not $size inside the ${sw}x$sh usable area"
  # The picture is centred in the window: bars only where the window is wider.
  ox=$(((ww - 800 * scale / 100) / 2))
  oy=$(((wh - 600 * scale / 100) / 2))
  craft_white() { wt_pixel_is "$(at "${CRAFT[0]}" $ox)" "$(at "${CRAFT[1]}" $oy)" "$white"; }
  wt_poll "$WT_TIMEOUT" craft_white || wt_fail "$screen: no white craft at its place"
  wt_pixel_is "$(at "${LEGEND_D[0]}" $ox)" "$(at "${LEGEND_D[1]}" $oy)" "$red" ||
    wt_fail "$screen: D's legend disc is not red at its place"
  if wt_sdl_only "$screen: its note of how the picture is shown"; then
    lines=$(grep -c '^skarvel: ' "$WT_TMP/game.err")
    wt_said "^skarvel: .*$note" && ((lines == 1)) ||
      wt_fail "$screen: stderr does not say once how the picture is shown"
  fi
  wt_ready_flames
  wt_focus
  xdotool key d
  craft_gone() { ! craft_white; }
  wt_poll "$WT_TIMEOUT" craft_gone || wt_fail "$screen: D started no flight"
  # The craft is back at the centre once the flight is over.
  wt_poll "$WT_TIMEOUT" craft_white || wt_fail "$screen: the flight did not end"
  wt_check_no_trail "$screen"
  wt_quit_with_escape
  [[ $WT_STATUS == 0 ]] || wt_fail "$screen: exit status $WT_STATUS after Escape"
  wt_pass "$screen: a ${size/ /x} window, the picture at $scale %; stderr: $(cat "$WT_TMP/game.err")"
  wt_stop_xvfb
done
