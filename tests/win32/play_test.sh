#!/bin/bash
# skarvel.exe under Wine, played with real key presses: the window titled
# Skarvel with an 800x600 client area centred on the screen, fixed in size,
# with minimise and close but no maximise, and its icon; the ready
# screen's pixels, a tapped flight showing its time, flames under a held F,
# the best time once the craft has fallen out, and Escape ending it with 0.
# Usage: play_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wt_require xwininfo xprop
wn_make_prefix
wt_start_xvfb
wn_start

[[ $("$WT_XPROBE" title "$WT_WID") == Skarvel ]] || wt_fail "title is not exactly Skarvel"
size=$("$WT_XPROBE" size "$WT_WID")
[[ $size == "800 600" ]] || wt_fail "client size is $size, not 800 600"
# With no window manager or task bar the work area is the whole 1024x768 screen.
wn_client_at 112 84 || wt_fail "client area not centred at 112,84: $(xwininfo -id "$WT_WID")"
wt_pass "window titled Skarvel, 800x600 client area, centred"

# What Wine tells a window manager of the window's style. Motif's functions
# 0x2c are move, minimise and close, its decorations 0x3a border, title,
# system menu and minimise: neither sizing nor maximising. The smallest and
# largest size are both the client area's.
props=$(xprop -id "$WT_WID" WM_NORMAL_HINTS _MOTIF_WM_HINTS) || wt_fail "cannot read the window's properties"
grep -q '_MOTIF_WM_HINTS.* = 0x3, 0x2c, 0x3a,' <<<"$props" ||
  wt_fail "the window is not fixed with title, menu, minimise and close only: $props"
{ grep -q 'minimum size: 800 by 600' <<<"$props" && grep -q 'maximum size: 800 by 600' <<<"$props"; } ||
  wt_fail "the window's size is not fixed at 800x600: $props"
icons=$(xprop -id "$WT_WID" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[[ $icons == *"Icon (32 x 32)"*"Icon (16 x 16)"* ]] || wt_fail "the window shows no icon: $icons"
wt_pass "fixed size, title bar with menu, minimise and close, no maximise; icon $icons"

# The craft at the centre, its marks at 15 px: red right, green below,
# yellow left, blue above; the legend's discs at y 560.
pixels=("400 300 FFFFFF" "415 300 FF0000" "400 315 00FF00" "385 300 FFFF00" "400 285 0080FF")
for p in "${pixels[@]}"; do
  read -r px py colour <<<"$p"
  wn_pixel_is "$px" "$py" "$colour" || wt_fail "pixel $px,$py is not $colour on the ready screen"
done
legend=("180 FF0000" "280 00FF00" "520 FFFF00" "620 0080FF")
for disc in "${legend[@]}"; do
  read -r cx colour <<<"$disc"
  # A 41 px disc is about 1320 pixels; its black key letter takes some.
  wt_count_above 1000 $((cx - 20)) 540 $((cx + 21)) 581 "$colour" ||
    wt_fail "no $colour legend disc at x $cx"
  wt_count_above 20 $((cx - 20)) 540 $((cx + 21)) 581 000000 || wt_fail "no key letter on the disc at x $cx"
done
wt_pass "ready screen: the craft and its four marks, the prompt, the legend's discs"

wt_focus

# A tapped flight left alone falls out in about 3.5 s, before any rule change.
xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "a tap of D showed no flight time"
wt_pass "a tap of D started a flight showing its time"
wt_best_shown && wt_fail "a best time before any flight ended"
wt_poll "$WT_TIMEOUT" wt_best_shown || wt_fail "no best time after the craft was left alone"
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back after the flight"
wt_pass "the craft left alone fell out: best time on top, the prompt back"

wt_try_flights f : wt_flames_below "holding F threw no flames down from below the craft"
wt_pass "holding F threw flames down from below the craft"

wt_quit_with_escape
[[ $WT_STATUS == 0 ]] || wt_fail "exit status $WT_STATUS after Escape"
wt_pass "Escape ended skarvel.exe with status 0"
