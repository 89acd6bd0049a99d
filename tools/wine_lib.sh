# shellcheck shell=bash disable=SC2034 # WT_* settings are read by xvfb_lib.sh
# Helpers for tests and benchmarks that run the Windows build (skarvel.exe)
# under Wine, in a private Xvfb and a private Wine prefix. Source it, then call
# wn_init WINDOWS_BUILD_DIR XPROBE; everything of tools/xvfb_lib.sh applies,
# with wt_start_game starting the exe under Wine. Wine starts slowly, so the
# waits allow more than the native game's.

# shellcheck source=xvfb_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

WT_TIMEOUT=${WN_TIMEOUT:-90}

# Ends every process of the prefix before xvfb_lib's cleanup takes the
# display and the scratch directory away.
wn_cleanup() {
  if [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
  fi
  wt_cleanup
}
trap wn_cleanup EXIT

# wn_init WINDOWS_BUILD_DIR XPROBE
wn_init() {
  WT_BUILD=$(cd "$1" && pwd) || wt_fail "no build directory $1"
  WT_XPROBE=$2
  [[ -f $WT_BUILD/skarvel.exe ]] || wt_fail "no $WT_BUILD/skarvel.exe"
  [[ -x $WT_XPROBE ]] || wt_fail "no window probe $WT_XPROBE"
  wt_require wine wineserver
  WT_TMP=$(mktemp -d)
  WT_PROGRAM=(wine skarvel.exe)
  # Quiet, and without the dialogs offering to install Mono and Gecko.
  export WINEPREFIX=$WT_TMP/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
}

# Makes the prefix before the clock of any test starts: its first start
# takes a good part of a minute on a loaded machine.
wn_make_prefix() {
  timeout $((2 * WT_TIMEOUT)) env -u DISPLAY wine wineboot --init >"$WT_TMP/wineboot.log" 2>&1 ||
    wt_fail "wineboot could not make a prefix: $(tail -n 5 "$WT_TMP/wineboot.log")"
  # wineboot returns while its server still writes the prefix out; a wine
  # started before that finds the prefix out of date and updates it again,
  # which on a machine's first prefix failed to start the program.
  timeout $((2 * WT_TIMEOUT)) wineserver -w >>"$WT_TMP/wineboot.log" 2>&1 || true
  # Wine activates a window when a window manager offers it the focus
  # (WM_TAKE_FOCUS); with none, as here, it must take the X focus itself.
  timeout "$WT_TIMEOUT" env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' \
    /v UseTakeFocus /t REG_SZ /d N /f >>"$WT_TMP/wineboot.log" 2>&1 ||
    wt_fail "cannot set up the prefix's X11 driver: $(tail -n 5 "$WT_TMP/wineboot.log")"
  timeout "$WT_TIMEOUT" wineserver --wait || wt_fail "the prefix's wineserver did not settle"
}

# wn_start: starts the exe and waits for its window and the ready prompt.
wn_start() {
  wt_start_game
  wt_wait_window Skarvel
  wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "the start prompt never appeared"
}

# wn_pixel_is X Y RRGGBB: one pixel of the game's window.
wn_pixel_is() {
  local got
  got=$("$WT_XPROBE" pixel "$WT_WID" "$1" "$2") && [[ $got == "$3" ]]
}

# wn_start_xvfb WIDTHxHEIGHT: as wt_start_xvfb, on a screen of that size.
wn_start_xvfb() { wt_start_xvfb_screen "${1}x24"; }

# wn_set_dpi DPI: the scale of the prefix's screen, for the processes that
# start after it (the prefix's running ones are ended).
wn_set_dpi() {
  timeout "$WT_TIMEOUT" wineserver -k >/dev/null 2>&1
  timeout "$WT_TIMEOUT" env -u DISPLAY wine reg add 'HKCU\Control Panel\Desktop' \
    /v LogPixels /t REG_DWORD /d "$1" /f >>"$WT_TMP/wineboot.log" 2>&1 ||
    wt_fail "cannot set the prefix's DPI to $1"
  timeout "$WT_TIMEOUT" wineserver --wait || wt_fail "the prefix's wineserver did not settle"
}

# wn_client_at X Y: the game's client area has its top-left corner there.
wn_client_at() {
  local info x y
  info=$(xwininfo -id "$WT_WID") || return 1
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  [[ $x == "$1" && $y == "$2" ]]
}
