#!/bin/bash
# Presenting, through the window's own surface, the renderer the kit falls
# back on, X11 images at depth 30 and a 16-bit surface: a window made larger
# shows the picture as large as fits, centred on black in a thin grey frame:
# a whole multiple pixel for pixel where one comes within a tenth, otherwise
# sharp, every window pixel inside a picture pixel its very colour and only
# those on boundaries mixed. Made 800x600 again it plays as before; and
# presenting only what changed leaves no trail: after a flight and its
# flames, the window is what a full redraw of it shows.
# Usage: present_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"

# name, screen depth, white as the screen holds it, the game's environment
PATHS=(
  "surface|24|FFFFFF|"
  "renderer|24|FFFFFF|SKARVEL_RENDERER=1"
  "X11 images|30|3FFFFFF|"
  "16-bit surface|16|1F3F1F|"
)
# window size; the picture's place and size in it
SIZES=(
  "1650 1250|25 25 1600 1200"  # twice
  "1000 650|100 25 800 600"    # once, the height within a tenth
  "2450 1850|25 25 2400 1800"  # three times
  "1920 1080|240 0 1440 1080"  # 1.8 times, a 1080p screen
  "1000 750|0 0 1000 750"      # 1.25, a browser's ratio
  "2100 1575|0 0 2100 1575"    # 2.625, a phone's ratio
)

for entry in "${PATHS[@]}"; do
  IFS='|' read -r path depth white env <<<"$entry"
  [[ $path != renderer ]] || wt_sdl_only "its renderer path ($env)" || continue
  wt_start_xvfb_screen "2500x1900x$depth"
  # shellcheck disable=SC2086 # none or one variable
  wt_start_game $env
  wt_wait_window Skarvel
  prompt_in_white() { wt_count_above 1200 "${WT_PROMPT[@]:0:4}" "$white"; }
  wt_poll "$WT_TIMEOUT" prompt_in_white || wt_fail "$path: the start prompt never appeared"
  wt_grab_ready
  framed=0
  if ((depth == 24)); then
    framed=1
    wt_ready_ink
    wt_ready_flames
  fi
  for size in "${SIZES[@]}"; do
    IFS='|' read -r window place <<<"$size"
    read -r w h <<<"$window"
    # Whole on screen, or its pixels cannot be read.
    xdotool windowmove "$WT_WID" 0 0
    xdotool windowsize "$WT_WID" "$w" "$h"
    # shellcheck disable=SC2086 # four numbers
    wt_check_sharp "$path" "$w" "$h" $place "$framed"
  done

  if ((framed)); then
    # A flight at 1.8 times: only what changed is composed again, and
    # nothing stays behind.
    xdotool windowsize "$WT_WID" 1920 1080
    wt_check_sharp "$path, for a flight" 1920 1080 240 0 1440 1080
    wt_focus
    wt_scaled_flight 240 0 1440 1080 "$path at 1920x1080"
    wt_check_no_trail "$path at 1920x1080"
  fi
  xdotool windowsize "$WT_WID" 800 600
  if ((!framed)); then
    wt_check_sharp "$path, 800x600 again" 800 600 0 0 800 600 0
  else
    # The same ink as at first; the best time is grey.
    wt_check_800x600 "$path, 800x600 again"
    wt_focus
    xdotool key d
    wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "$path: after the resizes D started no flight"
    wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "$path: the flight did not end"
    wt_pass "$path: at 800x600 again a flight played"
    wt_check_no_trail "$path"
  fi

  wt_quit_with_escape
  [[ $WT_STATUS == 0 ]] || wt_fail "$path: exit status $WT_STATUS after Escape"
  wt_stop_xvfb
done
