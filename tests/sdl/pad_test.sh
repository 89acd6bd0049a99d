#!/bin/bash
# A pad, through SDL's game controllers, plays as the keys do: SDL's virtual
# joystick, plugged in while the game runs (or before it starts), starts a
# flight with A, holding the stick up throws F's flames down from below the
# craft, buttons held while the keyboard goes to another window and back, or
# pressed while it is away, stay unheard, a pad unplugged mid-thrust lets go,
# a pad and a key on one thruster keep it firing while either holds it, and
# a ninth pad takes a freed slot. pad_player is the game on the SDL host as
# shipped, with virtual pads driven by lines appended to a file.
# Usage: pad_test.sh BUILD_DIR XPROBE PAD_PLAYER
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$1" "$2"
wt_sdl_only_test "pads through SDL's game controllers (pad_player is the SDL host)"
player=${3:-$WT_BUILD/tests/sdl/pad_player}
[[ -x $player ]] || wt_fail "no $player"
wt_start_xvfb
commands=$WT_TMP/pad.commands
: >"$commands"
WT_PROGRAM=("$player" "$commands")
wt_start_to_prompt
wt_focus
wt_focus_sink
wt_focus

pad() { echo "$*" >>"$commands"; }
STICK_Y=1 UP=-32768 A=0 B=1 X=2

# pad_sync: waits until the game has taken every line so far and run a whole
# frame since, so it has heard what they did.
pad_taken() { (($(cat "$commands.taken" 2>/dev/null || echo 0) >= $1)); }
pad_sync() {
  local i
  for i in 1 2; do
    pad sync
    wt_poll "$WT_TIMEOUT" pad_taken "$(wc -l <"$commands")" || wt_fail "the game took no pad line"
  done
}

# Each flight starts with the pad plugged in and at rest, no key held, by a
# press of A, let go once the flight shows.
pad_start() {
  xdotool keyup d j
  pad button $X 0
  pad plug
  pad axis $STICK_Y 0
  pad button $B 0
  pad button $X 0
  pad button $A 1
  wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "A on the pad plugged in started no flight"
  pad button $A 0
}
WT_START_FLIGHT=pad_start
# flies SETUP CHECK FAILURE: flights started by the pad (wt_try_flights).
flies() { wt_try_flights "" "$@"; }

stick_up() { pad axis $STICK_Y $UP; }
flies stick_up wt_flames_below "the stick held up threw no flames down from below the craft"
wt_pass "A on a pad plugged in while the game ran started a flight; the stick up fired F's thruster"

# X and B fire D's and J's thrusters, whose pushes cancel: the craft only
# falls, for over three seconds.
# False when the flight ended first.
fire_both() {
  pad button $X 1
  pad button $B 1
  wt_poll_either "$WT_TIMEOUT" wt_fresh_flames_in_flight wt_flight_over
  case $? in
    1) wt_fail "X and B held threw no flames" ;;
    2) return 1 ;;
  esac
}

# Held while the keyboard is away and back: unheard, as a held key is.
away_firing() { fire_both && wt_away_and_back; }
flies away_firing wt_quiet_in_flight "buttons held through a focus change fired again"
wt_pass "X and B held through a focus change stayed unheard"

# Unplugged mid-thrust: the thrusters stop.
unplug_firing() {
  fire_both || return 0
  WT_QUIET_FROM=$(($(wt_now_us) + 300000))
  pad unplug
}
flies unplug_firing wt_quiet_in_flight "the thrusters kept firing after the pad was unplugged"
wt_pass "unplugged while X and B were held, the thrusters stopped"

# A pad and a key on one thruster: the key is down while either holds it.
# With D and J held the craft only falls; D's flames go right of the craft,
# fresh ones (240 and up) only while it fires.
fresh_right() {
  local below above left right
  read -r below above left right < <("$WT_XPROBE" around "$WT_WID" 240) || return 1
  ((right >= 10))
}
d_fires_on() { (($(wt_now_us) >= WT_QUIET_FROM)) && wt_alive && fresh_right && wt_flight_shown; }
pad_let_go_under_key() {
  xdotool keydown j
  pad button $X 1
  wt_poll "$WT_TIMEOUT" fresh_right || return 0
  pad button $X 0
  WT_QUIET_FROM=$(($(wt_now_us) + 600000))
}
wt_try_flights d pad_let_go_under_key d_fires_on "X let go stopped D's thruster while D was held"
wt_pass "X pressed and let go while D was held: D fired on"
key_tapped_under_pad() {
  xdotool keydown j
  pad button $X 1
  wt_poll "$WT_TIMEOUT" fresh_right || return 0
  xdotool key d
  WT_QUIET_FROM=$(($(wt_now_us) + 600000))
}
flies key_tapped_under_pad d_fires_on "a tap of D stopped D's thruster while X held it"
wt_pass "D tapped while X was held: D fired on"
xdotool keyup d j
pad button $X 0

# Pressed while another window has the keyboard: unheard when the game has
# it back, until let go and pressed again.
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back"
pad plug
pad_sync
xdotool windowfocus --sync "$WT_SINK" || wt_fail "cannot focus the second window"
pad button $A 1
pad_sync
wt_focus
pad_sync
for ((i = 0; i < 10; i++)); do
  wt_prompt_shown || wt_fail "A pressed while the game lacked the focus started a flight"
  sleep 0.1
done
pad button $A 0
pad_sync
pad button $A 1
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "A pressed again started no flight"
pad button $A 0
wt_pass "A pressed without the focus stayed unheard; pressed again, it started a flight"

# A ninth pad waits for a free slot: pads 0 to 8 plugged in, the ninth's A starts a flight once pad 1 is unplugged.
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back"
# One at a time, so the first eight take the slots.
for k in 0 1 2 3 4 5 6 7 8; do
  pad pad $k
  pad plug
  pad_sync
done
pad button $A 1
pad_sync
wt_prompt_shown || wt_fail "a ninth pad was heard while eight others were in"
pad button $A 0
pad pad 1
pad unplug
pad pad 8
pad_sync
pad button $A 1
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "the ninth pad's A started no flight after a slot was freed"
pad button $A 0
for k in 2 3 4 5 6 7 8; do pad pad $k; pad unplug; done
pad pad 0
wt_pass "a ninth pad took the slot an unplugged one freed"

wt_quit_cleanly

# A pad plugged in before the game started is found too.
echo plug >"$commands"
rm -f "$commands.taken"
wt_start_to_prompt
wt_focus
pad button $A 1
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "A on a pad plugged in before the start started no flight"
pad button $A 0
wt_pass "A on a pad plugged in before the game started started a flight"
wt_quit_cleanly
