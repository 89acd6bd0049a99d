#!/bin/bash
# Presenting, through the window's own surface and through the renderer the
# kit falls back on: a window made larger shows the picture enlarged by the
# largest whole number that fits, every pixel a block, centred on black; made
# 800x600 again it plays as before; and presenting only what changed leaves
# no trail: after a flight and its flames, the window is what a full redraw
# of it shows.
# Usage: present_test.sh BUILD_DIR XPROBE XSNAP
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$1" "$2"
XSNAP=${3:-$WT_BUILD/tests/window/xsnap}
wt_start_xvfb_screen 2500x1900x24

# window size, the whole number expected
SIZES=("1650 1250 2" "1000 700 1" "2450 1850 3")
# the craft's centre pixel and a point of D's red disc clear of its letter
CRAFT=(400 300)
LEGEND_D=(165 560)

size_is() { [[ $("$WT_XPROBE" size "$WT_WID") == "$1 $2" ]]; }
count() { wt_count "$@" || wt_fail "cannot read the window"; }

check_scaled() {
  local w=$1 h=$2 k=$3 ox oy
  ox=$(((w - 800 * k) / 2)) oy=$(((h - 600 * k) / 2))
  # Whole on screen, or its pixels cannot be read.
  xdotool windowmove "$WT_WID" 0 0
  xdotool windowsize "$WT_WID" "$w" "$h"
  wt_poll "$WT_TIMEOUT" size_is "$w" "$h" || wt_fail "$path: the window did not become ${w}x$h"
  scaled_ready() { wt_count_is $((k * k * white)) 0 0 "$w" "$h" FFFFFF; }
  wt_poll "$WT_TIMEOUT" scaled_ready ||
    wt_fail "$path: at ${w}x$h the white ink is not the 800x600 picture's x $((k * k))"
  [[ $(count "$ox" "$oy" $((ox + 800 * k)) $((oy + 600 * k)) FFFFFF) == $((k * k * white)) ]] ||
    wt_fail "$path: at ${w}x$h some of the picture lies outside its centred place"
  [[ $(count 0 0 "$w" "$h" FF0000) == $((k * k * red)) ]] ||
    wt_fail "$path: at ${w}x$h the red ink is not the 800x600 picture's x $((k * k))"
  local x y
  for ((y = 0; y < k; y++)); do
    for ((x = 0; x < k; x++)); do
      wt_pixel_is $((ox + CRAFT[0] * k + x)) $((oy + CRAFT[1] * k + y)) FFFFFF ||
        wt_fail "$path: at ${w}x$h the craft's centre is not white at its scaled place"
      wt_pixel_is $((ox + LEGEND_D[0] * k + x)) $((oy + LEGEND_D[1] * k + y)) FF0000 ||
        wt_fail "$path: at ${w}x$h D's disc is not red at its scaled place"
    done
  done
  # The bars: everything around the picture is black.
  local bars=$((w * h - 800 * k * 600 * k)) black
  black=$(($(count 0 0 "$w" "$h" 000000) - $(count "$ox" "$oy" $((ox + 800 * k)) $((oy + 600 * k)) 000000)))
  ((black == bars)) || wt_fail "$path: at ${w}x$h the bars have $((bars - black)) pixels not black"
  wt_pass "$path: ${w}x$h shows the picture x$k at $ox,$oy on black"
}

flames_gone() { wt_alive && [[ $("$WT_XPROBE" flame "$WT_WID" 0 0 800 600 2) == 0 ]]; }
snap() { "$XSNAP" "$WT_WID" || wt_fail "cannot read the window"; }
same_as_before() { [[ $(snap) == "$before" ]]; }

for path in surface renderer; do
  env=()
  [[ $path == renderer ]] && env=(SKARVEL_RENDERER=1)
  wt_start_game "${env[@]}"
  wt_wait_window Skarvel
  wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "$path: the start prompt never appeared"
  white=$(count 0 0 800 600 FFFFFF)
  red=$(count 0 0 800 600 FF0000)
  for size in "${SIZES[@]}"; do
    # shellcheck disable=SC2086 # three numbers
    check_scaled $size
  done

  xdotool windowsize "$WT_WID" 800 600
  wt_poll "$WT_TIMEOUT" size_is 800 600 || wt_fail "$path: the window did not become 800x600 again"
  back_to_one() { wt_count_is "$white" 0 0 800 600 FFFFFF; }
  wt_poll "$WT_TIMEOUT" back_to_one || wt_fail "$path: at 800x600 again the picture is not as at first"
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
