#!/bin/bash
# Presenting, through the window's own surface and through the renderer the
# kit falls back on: a window made larger shows the picture enlarged by the
# largest whole number that fits, every pixel a block, centred on black in a
# thin grey frame; made 800x600 again it plays as before; and presenting only
# what changed leaves no trail: after a flight and its flames, the window is
# what a full redraw of it shows.
# Usage: present_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb_screen 2500x1900x24

# window size, the whole number expected
SIZES=("1650 1250 2" "1000 700 1" "2450 1850 3")

for path in surface renderer; do
  env=()
  [[ $path == renderer ]] && env=(SKARVEL_RENDERER=1)
  wt_start_to_prompt "${env[@]}"
  wt_ready_ink
  wt_ready_flames
  for size in "${SIZES[@]}"; do
    read -r w h k <<<"$size"
    # Whole on screen, or its pixels cannot be read.
    xdotool windowmove "$WT_WID" 0 0
    xdotool windowsize "$WT_WID" "$w" "$h"
    wt_check_scaled "$path" "$w" "$h" "$k"
  done

  xdotool windowsize "$WT_WID" 800 600
  wt_check_800x600 "$path"
  wt_focus
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "$path: after the resizes D started no flight"
  wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "$path: the flight did not end"
  wt_pass "$path: at 800x600 again a flight played"
  wt_check_no_trail "$path"

  wt_quit_with_escape
  [[ $WT_STATUS == 0 ]] || wt_fail "$path: exit status $WT_STATUS after Escape"
done
