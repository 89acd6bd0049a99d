#!/bin/bash
# On a screen scaled to 200 % the exe, DPI-aware by its manifest, shows the
# frame enlarged by whole pixels, crisp and centred; at 300 %, which would
# not fit the screen, it falls back to the largest whole scale that does.
# Full screen it fills the 2048x1536 monitor, and back it has that scale again.
# Usage: dpi_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wt_require xwininfo
wn_make_prefix
wn_start_xvfb 2048x1536

# Every frame pixel a 2x2 block: the craft's centre and its red mark, at
# twice their coordinates, with every pixel of the block alike.
doubled() {
  local p px py colour dx dy
  for p in "400 300 FFFFFF" "415 300 FF0000" "400 315 00FF00" "385 300 FFFF00" "400 285 0080FF"; do
    read -r px py colour <<<"$p"
    for dx in 0 1; do
      for dy in 0 1; do
        wn_pixel_is $((2 * px + dx)) $((2 * py + dy)) "$colour" || return 1
      done
    done
  done
}

# dpi, expected client size, where it is centred on the 2048x1536 screen
cases=("192 1600 1200 224 168" "288 1600 1200 224 168")
for case in "${cases[@]}"; do
  read -r dpi w h x y <<<"$case"
  wn_set_dpi "$dpi"
  wt_start_game
  wt_wait_window Skarvel
  size=$("$WT_XPROBE" size "$WT_WID")
  [[ $size == "$w $h" ]] || wt_fail "at $dpi DPI the client area is $size, not $w $h"
  wn_client_at "$x" "$y" || wt_fail "at $dpi DPI the client area is not centred at $x,$y"
  wt_poll "$WT_TIMEOUT" doubled || wt_fail "at $dpi DPI the frame is not doubled pixel for pixel"
  wt_pass "at $dpi DPI: client area ${w}x${h} at $x,$y, every frame pixel a 2x2 block"
  # Full screen fills the monitor, sharp; back, the window has its scale again.
  wt_grab_ready
  wt_focus
  xdotool key F11
  wt_check_sharp "at $dpi DPI, full screen" 2048 1536 0 0 2048 1536
  xdotool key F11
  wt_poll "$WT_TIMEOUT" wt_size_is "$w" "$h" || wt_fail "at $dpi DPI, F11 again: the client area is not $w $h"
  wn_client_at "$x" "$y" || wt_fail "at $dpi DPI, F11 again: the client area is not centred at $x,$y"
  wt_poll "$WT_TIMEOUT" doubled || wt_fail "at $dpi DPI, F11 again: the frame is not doubled pixel for pixel"
  wt_pass "at $dpi DPI, F11 again: client area ${w}x${h} at $x,$y, every frame pixel a 2x2 block"
  wt_quit_with_escape
  [[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after Escape"
done
