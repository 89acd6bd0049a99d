#!/bin/bash
# A window enlarged past the memory the game may have (a limit on its address
# space, a 4000x3000 window): the 800x600 picture is shown unscaled in its
# middle on black, said once, rather than a stale frame; back at 800x600 the
# game shows and plays as before.
# Usage: low_memory_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_sdl_only_test "its low-memory fallback, through its surface and its renderer"
BIG=(4000 3000)
wt_start_xvfb_screen "${BIG[0]}x${BIG[1]}x24"

note='^skarvel: no memory for a 4000x3000 picture; the 800x600 picture is shown unscaled in the middle'
ox=$(((BIG[0] - 800) / 2)) oy=$(((BIG[1] - 600) / 2))
centred() { wt_count_is "$WT_WHITE" "$ox" "$oy" $((ox + 800)) $((oy + 600)) FFFFFF; }

# Through the window's surface, and through SDL's software renderer, which
# draws in that surface.
for way in surface SKARVEL_RENDERER=1; do
  env=()
  [[ $way == surface ]] || env=("$way")
  # Room above what the game uses at its prompt for an 800x600 picture, not
  # for a 4000x3000 one (48 MB).
  WT_PROGRAM=(env "${env[@]}" ./skarvel)
  wt_start_to_prompt
  room=$(awk '/^VmSize:/ {print $2}' "/proc/$WT_GAME_PID/status")
  [[ -n $room ]] || wt_fail "$way: cannot read the game's address space"
  wt_focus
  wt_quit_cleanly
  WT_PROGRAM=(bash -c "ulimit -v $((room + 24000)) && exec env ${env[*]} ./skarvel")

  wt_start_to_prompt
  wt_focus
  wt_ready_ink
  for round in 1 2; do
    xdotool windowmove "$WT_WID" 0 0 windowsize "$WT_WID" "${BIG[@]}"
    wt_poll "$WT_TIMEOUT" wt_size_is "${BIG[@]}" || wt_fail "$way: the window did not become ${BIG[0]}x${BIG[1]}"
    wt_poll "$WT_TIMEOUT" centred || wt_fail "$way, round $round: the picture is not in the middle of the window"
    [[ $(wt_count_or_fail 0 0 "${BIG[@]}" FFFFFF) == "$WT_WHITE" ]] ||
      wt_fail "$way, round $round: white outside the picture in the middle"
    [[ $(wt_count_or_fail "$ox" "$oy" $((ox + 800)) $((oy + 600)) FF0000) == "$WT_RED" ]] ||
      wt_fail "$way, round $round: the picture in the middle does not have its red"
    bars=$((BIG[0] * BIG[1] - 800 * 600))
    black=$(($(wt_count_or_fail 0 0 "${BIG[@]}" 000000) -
      $(wt_count_or_fail "$ox" "$oy" $((ox + 800)) $((oy + 600)) 000000)))
    ((black == bars)) || wt_fail "$way, round $round: $((bars - black)) pixels of the bars are not black"
    [[ $(grep -cE "$note" "$WT_TMP/game.err") == 1 ]] || wt_fail "$way, round $round: the note is not said once"
    wt_pass "$way, round $round: ${BIG[0]}x${BIG[1]} shows the 800x600 picture at $ox,$oy on black, said once"
    xdotool windowsize "$WT_WID" 800 600
    wt_check_800x600 "$way, round $round, back at 800x600"
  done

  wt_focus
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "$way: back at 800x600 D started no flight"
  wt_pass "$way: back at 800x600 a flight started"
  wt_quit_cleanly
done
