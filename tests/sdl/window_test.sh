#!/bin/bash
# The real window: title, size, a key reaching the game, Escape ending it.
# Usage: window_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb
wt_start_to_prompt
[[ $("$WT_XPROBE" title "$WT_WID") == Skarvel ]] || wt_fail "title is not exactly Skarvel"
size=$("$WT_XPROBE" size "$WT_WID")
[[ $size == "800 600" ]] || wt_fail "client size is $size, not 800 600"
wt_pass "window titled Skarvel, 800x600"

# The icon, as task bars read it: width, height, then 0xAARRGGBB row by row.
# Drawn from data/skarvel.svg: the white craft in the middle, on a black
# rounded square whose corners are transparent.
# The game sets it once its first picture is up, so it may come a moment after the prompt.
has_icon() {
  icon=$(xprop -id "$WT_WID" -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON | sed 's/^[^=]*=//; s/,/ /g')
  [[ $icon =~ ^[[:space:]]*[0-9]+[[:space:]]+[0-9]+ ]]
}
wt_poll "$WT_TIMEOUT" has_icon || wt_fail "the window has no _NET_WM_ICON"
read -ra words <<<"$icon"
w=${words[0]} h=${words[1]}
((w >= 16 && w == h && ${#words[@]} == 2 + w * h)) || wt_fail "_NET_WM_ICON is not one square icon: $w x $h"
pixel() { printf '%08X' "${words[2 + $2 * w + $1]}"; }
[[ $(pixel $((w / 2)) $((h / 2))) == FFFFFFFF ]] || wt_fail "the icon's centre is $(pixel $((w / 2)) $((h / 2))), not the white craft"
[[ $(pixel 0 0) == 00* ]] || wt_fail "the icon's corner is $(pixel 0 0), not transparent"
[[ $(pixel $((w / 2)) $((h / 16))) == FF000000 ]] || wt_fail "the icon's rim is $(pixel $((w / 2)) $((h / 16))), not black"
wt_pass "the window carries a ${w}x$h icon drawn from data/skarvel.svg"

wt_focus
xdotool key d
wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "D did not start a flight"
wt_pass "D reached the game"

wt_quit_cleanly
