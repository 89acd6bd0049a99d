#!/bin/bash
# A pad, through SDL's game controllers, plays as the keys do: SDL's virtual
# joystick, plugged in while the game runs (or before it starts), starts a
# flight with A, holding the stick up throws F's flames down from below the
# craft, buttons held while the keyboard goes to another window and back stay
# unheard, and a pad unplugged mid-thrust lets go. pad_player is the game on the SDL host as
# shipped, with the virtual pad driven by lines appended to a file.
# Usage: pad_test.sh BUILD_DIR XPROBE PAD_PLAYER
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$1" "$2"
player=${3:-$WT_BUILD/tests/window/pad_player}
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

# Each flight starts with the pad plugged in and at rest, by a press of A,
# let go once the flight shows.
pad_start() {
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

wt_quit_cleanly

# A pad plugged in before the game started is found too.
echo plug >"$commands"
wt_start_to_prompt
wt_focus
pad button $A 1
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "A on a pad plugged in before the start started no flight"
pad button $A 0
wt_pass "A on a pad plugged in before the game started started a flight"
wt_quit_cleanly
