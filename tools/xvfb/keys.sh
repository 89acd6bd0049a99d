# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# Keys: quitting, bursts, a key held from another window.

# Escape is read as held, not as hit: keep it down until the game has gone.
wt_quit_with_escape() {
  xdotool keydown Escape
  wt_wait_exit || wt_fail "the game did not exit within ${WT_TIMEOUT}s of Escape"
  xdotool keyup Escape
}

# Escape held until the game has gone, and status 0.
wt_quit_cleanly() {
  wt_quit_with_escape
  wt_expect_status 0 Escape
  wt_pass "Escape ended the game with status 0"
}

# wt_burst KEY: KEY down for 40 ms, then up for 160 ms. Repeated with F, it
# roughly holds the craft against gravity.
wt_burst() {
  xdotool keydown "$1"
  sleep 0.04
  xdotool keyup "$1"
  sleep 0.16
}

# wt_thruster_bursts STOP_FILE KEY: bursts of KEY until STOP_FILE exists.
wt_thruster_bursts() {
  while [[ ! -e $1 ]]; do wt_burst "$2"; done
}

# wt_held_from_elsewhere KEY PROMPT_CHECK: KEY goes down while the second
# window (wt_focus_sink) has the keyboard, and stays down as the game gets it
# back. The X server repeats it every 40 ms after 660 ms; for 2 s none of
# those may start a flight, so PROMPT_CHECK must keep holding. A loaded
# machine can only make this weaker, never fail it wrongly. KEY is let go.
wt_held_from_elsewhere() {
  local i
  xdotool windowfocus --sync "$WT_SINK" || wt_fail "cannot focus the second window"
  xdotool keydown "$1"
  wt_focus
  for ((i = 0; i < 20; i++)); do
    "$2" || wt_fail "$1 held from before the focus change started a flight"
    sleep 0.1
  done
  xdotool keyup "$1"
}
