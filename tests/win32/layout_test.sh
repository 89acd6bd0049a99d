#!/bin/bash
# skarvel.exe under Wine on a Russian layout: the key labelled D types a
# Cyrillic letter, and the game must still take it as D, and the one
# labelled F as F, by their positions. The layout is Russian beside US, as
# Russian desktops have it, with the Russian group active for every press
# (xdotool switches to the group of the letter it types): Wine recognises a
# Russian layout only with its Latin group, and gives the keys of a layout
# it does not recognise spare virtual keys and made-up scan codes, which
# tell no program where the key lies.
# Usage: layout_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wt_require setxkbmap
wn_make_prefix
wt_start_xvfb
# Before Wine connects: it reads the layout once, at its start.
setxkbmap -layout us,ru || wt_fail "cannot switch the display to a Russian layout"
wn_start
wt_focus

xdotool key Cyrillic_ve
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "the D key on a Russian layout did not start a flight"
wt_pass "the D key on a Russian layout reached the game as D"

# F's flames fly down from below the craft, which no other key's do.
# shellcheck disable=SC2034 # read by wt_try_flights
WT_START_KEY=Cyrillic_ve
wt_try_flights Cyrillic_a : wt_flames_below "the F key on a Russian layout threw no flames down"
wt_pass "the F key on a Russian layout reached the game as F"

wt_quit_with_escape
wt_expect_status 0 Escape
wt_pass "Escape ended skarvel.exe with status 0"
