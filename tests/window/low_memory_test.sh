#!/bin/bash
# A window enlarged past the memory the game may have (a limit on its address
# space, a 4000x3000 window): the 800x600 picture is shown unscaled in its
# middle on black, said once, rather than a stale frame; back at 800x600 the
# game shows and plays as before.
# Usage: low_memory_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
BIG=(4000 3000)
wt_start_xvfb_screen "${BIG[0]}x${BIG[1]}x24"

# Room above what the game uses at its prompt for an 800x600 picture, not
# for a 4000x3000 one (48 MB).
wt_start_to_prompt
room=$(awk '/^VmSize:/ {print $2}' "/proc/$WT_GAME_PID/status")
[[ -n $room ]] || wt_fail "cannot read the game's address space"
wt_focus
wt_quit_cleanly
limit=$((room + 24000))
WT_PROGRAM=(bash -c "ulimit -v $limit && exec ./skarvel")

wt_start_to_prompt
wt_focus
wt_ready_ink
note='^skarvel: no memory for a 4000x3000 picture; the 800x600 picture is shown unscaled in the middle'

ox=$(((BIG[0] - 800) / 2)) oy=$(((BIG[1] - 600) / 2))
centred() { wt_count_is "$WT_WHITE" "$ox" "$oy" $((ox + 800)) $((oy + 600)) FFFFFF; }
for round in 1 2; do
  xdotool windowmove "$WT_WID" 0 0 windowsize "$WT_WID" "${BIG[@]}"
  wt_poll "$WT_TIMEOUT" wt_size_is "${BIG[@]}" || wt_fail "the window did not become ${BIG[0]}x${BIG[1]}"
  wt_poll "$WT_TIMEOUT" centred || wt_fail "round $round: the picture is not in the middle of the window"
  [[ $(wt_count_or_fail 0 0 "${BIG[@]}" FFFFFF) == "$WT_WHITE" ]] ||
    wt_fail "round $round: white outside the picture in the middle"
  [[ $(wt_count_or_fail "$ox" "$oy" $((ox + 800)) $((oy + 600)) FF0000) == "$WT_RED" ]] ||
    wt_fail "round $round: the picture in the middle does not have its red"
  bars=$((BIG[0] * BIG[1] - 800 * 600))
  black=$(($(wt_count_or_fail 0 0 "${BIG[@]}" 000000) -
    $(wt_count_or_fail "$ox" "$oy" $((ox + 800)) $((oy + 600)) 000000)))
  ((black == bars)) || wt_fail "round $round: $((bars - black)) pixels of the bars are not black"
  [[ $(grep -cE "$note" "$WT_TMP/game.err") == 1 ]] || wt_fail "round $round: the note is not said once"
  wt_pass "round $round: ${BIG[0]}x${BIG[1]} shows the 800x600 picture at $ox,$oy on black, said once"
  xdotool windowsize "$WT_WID" 800 600
  wt_check_800x600 "round $round, back at 800x600"
done

wt_focus
xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "back at 800x600 D started no flight"
wt_pass "back at 800x600 a flight started"
wt_quit_cleanly
