# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# Flights and their flames.

# The flight is over: the game runs on and its whole prompt is back. A
# flight's first frame still shows the prompt, under its flight time: a
# loaded machine may hold that frame long enough to be seen.
wt_flight_over() { wt_alive && wt_prompt_back && ! wt_flight_shown; }

# Flames at most 8 frames old: a flame is drawn first in (255,128,0) and
# loses 2 of red a frame, so red of 240 or more is fresh.
wt_fresh_flames() { "$WT_XPROBE" flame "$WT_WID" 0 0 800 600 240; }

# Fresh flames, or none, in a flight still going on. The flight time is read
# after the flames, so a flight that ended in between cannot pass for one.
wt_fresh_flames_in_flight() {
  local n
  wt_alive
  n=$(wt_fresh_flames) && ((n > 0)) && wt_flight_shown
}
wt_no_fresh_flames_in_flight() {
  local n
  wt_alive
  n=$(wt_fresh_flames) && ((n == 0)) && wt_flight_shown
}

# F's flames fly down, so nearly all of them lie below the craft; the tap of
# D that started the flight may have thrown a few to the right.
wt_flames_below() {
  local below above left right
  wt_alive
  read -r below above left right < <("$WT_XPROBE" around "$WT_WID") || return 1
  ((below >= 40 && below >= 3 * (above + left + right)))
}

# A held thruster key must stay unheard after the keyboard goes to another
# window and comes back, also once the X server starts repeating it (660 ms
# after the press): wt_away_and_back moves the focus to WT_SINK and back, and
# wt_quiet_in_flight holds once 1.5 s have passed since with no fresh flame
# in a flight still going on.
wt_away_and_back() {
  WT_QUIET_FROM=$(($(wt_now_us) + 1500000))
  xdotool windowfocus --sync "$WT_SINK" || wt_fail "cannot focus the second window"
  wt_focus
}
wt_quiet_in_flight() { (($(wt_now_us) >= WT_QUIET_FROM)) && wt_no_fresh_flames_in_flight; }

# A tap of WT_START_KEY: how flights start unless a test says otherwise.
wt_tap_start_key() { xdotool key "$WT_START_KEY"; }

# wt_try_flights KEY SETUP CHECK FAILURE: flies flights, each started by a tap
# of WT_START_KEY (D) with KEY (an xdotool key, or "" for none) then held down and SETUP
# run, until CHECK holds in one still going on. A flight that ends first
# proves nothing either way and is flown again; CHECK still false after a
# whole wait fails the test with FAILURE. KEY is let go after each try.
wt_try_flights() {
  local key=$1 setup=$2 check=$3 failure=$4 end=$((SECONDS + WT_TIMEOUT)) result
  while ((SECONDS < end)); do
    wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back"
    wt_focus
    # A tapped flight lasts over three seconds untouched, long enough to be
    # seen by a test slowed down a lot; one started by KEY could end sooner.
    "$WT_START_FLIGHT"
    wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail "$WT_START_FLIGHT started no flight"
    [[ -z $key ]] || xdotool keydown "$key"
    "$setup"
    wt_poll_either "$WT_TIMEOUT" "$check" wt_flight_over
    result=$?
    [[ -z $key ]] || xdotool keyup "$key"
    case $result in
      0) return 0 ;;
      1) wt_fail "$failure" ;;
    esac
    echo "the flight ended before the check could be made; flying again"
  done
  wt_fail "no flight lasted long enough for the check in ${WT_TIMEOUT}s"
}

# wt_drive_flights STOP_FILE: flies the game busily until STOP_FILE exists.
# D and J (right and left thrusters) cancel and both throw flames; bursts of
# F (below) roughly balance gravity. Every 2 s all keys are let go and D and
# J pressed afresh, which starts a new flight once the last one has ended;
# rule changes make flights end after a few seconds.
wt_drive_flights() {
  while [ ! -e "$1" ]; do
    xdotool keyup d j f k
    xdotool keydown d j
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ ! -e "$1" ] || break
      wt_burst f
    done
  done
  xdotool keyup d j f k
}
