#!/bin/bash
# The display going away is an error on Wayland as on X: with the
# compositor killed under it, the game says which display it lost, in one
# line, and exits with status 1. The compositor is Weston, nested in Xvfb
# so that it has a seat (SDL 2.26 cannot start on a compositor without one);
# the game, with no window surface there, presents through a renderer.
# Usage: wayland_lost_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_sdl_only_test "its Wayland path, SDL's Wayland driver through a renderer"
wt_require weston
wt_start_xvfb
runtime=$WT_TMP/runtime
mkdir -m 700 "$runtime"
socket=skarvel-test
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --shell=kiosk-shell.so \
  --socket="$socket" --width=1024 --height=768 --idle-time=0 >"$WT_TMP/weston.log" 2>&1 &
weston=$!
WT_HELPERS+=("$weston")
listening() {
  kill -0 "$weston" 2>/dev/null || wt_fail "weston exited: $(cat "$WT_TMP/weston.log")"
  [[ -S $runtime/$socket ]]
}
wt_poll "$WT_TIMEOUT" listening || wt_fail "weston made no socket in ${WT_TIMEOUT}s"

wt_start_game SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$runtime"
# Weston shows its screen in an X window: the game is up once the prompt's
# white ink is there.
wt_poll "$WT_TIMEOUT" wt_window_found "Weston Compositor - screen0" || wt_fail "no Weston window"
prompt_on_weston() { wt_alive && wt_count_above 1200 0 0 1024 768 FFFFFF; }
wt_poll "$WT_TIMEOUT" prompt_on_weston || wt_fail "the game showed nothing on Wayland"
kill -KILL "$weston"
wait "$weston" 2>/dev/null
wt_wait_exit || wt_fail "the game did not exit within ${WT_TIMEOUT}s of losing its display"
[[ $WT_STATUS == 1 ]] || wt_fail "exit status $WT_STATUS after the compositor died, not 1"
wt_said "^skarvel: lost the display WAYLAND_DISPLAY=$socket: " ||
  wt_fail "no line naming the lost display"
wt_pass "the compositor's death: $(grep '^skarvel: lost' "$WT_TMP/game.err"), status 1"
