# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# Under a window manager: openbox started and waited for.

wt_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# The window manager shows the windows mapped from now on. Openbox claims the
# screen (_NET_SUPPORTING_WM_CHECK) before it has read its theme and fonts,
# and a window mapped in between is never managed: it stays unmapped, and
# SDL waits for ever for it to show. The gap is long the first time a
# machine's fonts are read. So a window of the test's own is mapped, again
# at each poll, until the manager shows it.
WT_WM_PROBE=skarvel-wm-probe
wt_wm_shows_windows() {
  "$WT_XPROBE" find "$WT_WM_PROBE" >/dev/null 2>&1 && return 0
  xdotool search --name "^$WT_WM_PROBE\$" windowmap %@ >/dev/null 2>&1
  return 1
}

# wt_wait_wm NAME: waits for the window manager NAME to run and show windows.
wt_wait_wm() {
  local probe
  wt_poll "$WT_TIMEOUT" wt_wm_running || wt_fail "$1 did not start"
  wt_spawn xev -name "$WT_WM_PROBE" -geometry 100x100+0+0
  probe=${WT_HELPERS[-1]}
  wt_poll "$WT_TIMEOUT" wt_wm_shows_windows || wt_fail "$1 showed no new window in ${WT_TIMEOUT}s"
  kill "$probe" 2>/dev/null
  wt_poll "$WT_TIMEOUT" wt_wm_probe_gone || wt_fail "the window manager's test window stayed"
}
wt_wm_probe_gone() { ! "$WT_XPROBE" find "$WT_WM_PROBE" >/dev/null 2>&1; }

# wt_cold_fonts: WT_TMP/fonts.conf, a fontconfig file that reads the
# machine's fonts and settings without their caches, as on a fresh machine's
# first start, and keeps what it builds in the test's own directory.
wt_cold_fonts() {
  local conf=${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}
  rm -rf "$WT_TMP/fontconfig"
  sed "s#<cachedir[^>]*>[^<]*</cachedir>#<cachedir>$WT_TMP/fontconfig</cachedir>#" "$conf" \
    >"$WT_TMP/fonts.conf" || wt_fail "cannot read $conf"
}

# wt_start_under_openbox W H: a WxH screen with openbox running on it, and
# the game at its prompt with the keyboard; WT_WHITE and WT_RED are its ink.
# Openbox reads the fonts afresh each time, as it does the first time on a
# fresh machine, when it is slowest to get ready.
wt_start_under_openbox() {
  wt_require openbox xprop xev
  wt_start_xvfb_screen "$1x$2x24"
  wt_cold_fonts
  wt_spawn env FONTCONFIG_FILE="$WT_TMP/fonts.conf" openbox
  wt_wait_wm openbox
  wt_start_to_prompt
  wt_focus
  wt_ready_ink
}

# wt_check_windowed WHAT: 800x600 again, with the ready ink of first.
wt_check_windowed() {
  wt_check_800x600 "$1"
  wt_pass "$1: 800x600, the picture as at first"
}
