#!/bin/bash
# With no display at all the game says why in one line and exits with 1,
# rather than running in SDL's invisible fallback.
# Usage: no_display_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"

# wt_check_no_display LABEL ENV...: one start of the game with this environment.
wt_check_no_display() {
  local label=$1 lines
  shift
  wt_start_game -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@"
  wt_wait_exit || wt_fail "$label: still running ${WT_TIMEOUT}s after starting without a display"
  wt_expect_status 1 "$label: starting without a display"
  lines=$(wc -l <"$WT_TMP/game.err")
  [[ $lines == 1 && $(tail -c 1 "$WT_TMP/game.err") == "" ]] ||
    wt_fail "$label: stderr has $lines lines, not exactly one"
  wt_pass "$label: status 1, one line: $(cat "$WT_TMP/game.err")"
}

# No runtime directory, as under CI: libwayland would complain if asked.
wt_check_no_display "no runtime directory" -u XDG_RUNTIME_DIR
# An empty one, as on a desktop machine whose session has no display.
mkdir -m 700 "$WT_TMP/runtime"
wt_check_no_display "empty runtime directory" XDG_RUNTIME_DIR="$WT_TMP/runtime"
