# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# The display: a private Xvfb.

wt_display_ready() {
  kill -0 "$WT_XVFB_PID" 2>/dev/null || wt_fail "Xvfb exited: $(cat "$WT_TMP/xvfb.log")"
  grep -qx '[0-9][0-9]*' "$WT_TMP/display"
}

# wt_start_xvfb_screen WxHxDEPTH [XVFB_ARGS...]: starts Xvfb with a screen of that size and
# depth, on a display it picks itself, and points DISPLAY at it. Without
# -noreset the server resets whenever its last client leaves, which would
# undo a keyboard layout set before the game connects.
wt_start_xvfb_screen() {
  wt_require Xvfb xdotool
  : >"$WT_TMP/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset "${@:2}" \
    3>"$WT_TMP/display" >"$WT_TMP/xvfb.log" 2>&1 &
  WT_XVFB_PID=$!
  wt_poll "$WT_TIMEOUT" wt_display_ready || wt_fail "Xvfb gave no display in ${WT_TIMEOUT}s"
  DISPLAY=":$(head -n 1 "$WT_TMP/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

wt_start_xvfb() { wt_start_xvfb_screen 1024x768x24; }

# wt_stop_xvfb: ends this test's Xvfb and waits for it, so the next can start.
wt_stop_xvfb() {
  [[ -n $WT_XVFB_PID ]] || return 0
  kill -TERM "$WT_XVFB_PID" 2>/dev/null || true
  wait "$WT_XVFB_PID" 2>/dev/null || true
  WT_XVFB_PID=""
}
