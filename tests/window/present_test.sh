#!/bin/bash
# Presenting, through the window's own surface and through the renderer the
# kit falls back on: a window made larger shows the picture enlarged by the
# largest whole number that fits, every pixel a block, centred on black in a
# thin grey frame; made 800x600 again it plays as before; and presenting only
# what changed leaves no trail: after a flight and its flames, the window is
# what a full redraw of it shows.
# Usage: present_test.sh BUILD_DIR XPROBE XSNAP
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$1" "$2"
XSNAP=${3:-$WT_BUILD/tests/window/xsnap}
wt_start_xvfb_screen 2500x1900x24

# window size, the whole number expected
SIZES=("1650 1250 2" "1000 700 1" "2450 1850 3")
flames_gone() { wt_alive && [[ $("$WT_XPROBE" flame "$WT_WID" 0 0 800 600 2) == 0 ]]; }
snap() { "$XSNAP" "$WT_WID" || wt_fail "cannot read the window"; }
same_as_before() { [[ $(snap) == "$before" ]]; }

for path in surface renderer; do
  env=()
  [[ $path == renderer ]] && env=(SKARVEL_RENDERER=1)
  wt_start_to_prompt "${env[@]}"
  wt_ready_ink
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
  wt_poll "$WT_TIMEOUT" flames_gone || wt_fail "$path: the flames did not die out"
  wt_pass "$path: at 800x600 again a flight played"

  before=$(snap)
  # Unmapped and mapped again, the window lost its picture and is drawn whole.
  xdotool windowunmap --sync "$WT_WID" && xdotool windowmap --sync "$WT_WID" ||
    wt_fail "cannot unmap and map the window"
  wt_poll "$WT_TIMEOUT" same_as_before ||
    wt_fail "$path: after the flight the window differs from a full redraw of it (a trail)"
  wt_pass "$path: after the flight the window is what a full redraw shows"

  wt_quit_with_escape
  [[ $WT_STATUS == 0 ]] || wt_fail "$path: exit status $WT_STATUS after Escape"
done
