#!/bin/bash
# Start-ups that launchers, service managers and troubled X servers deal
# out: stderr closed, broken or full; Ctrl+C or SIGTERM while the X server
# is frozen, and while playing; a server that turns the game away; a screen
# with every RANDR output switched off; no session bus named. The game plays
# on where it can, and otherwise ends promptly, saying so in one line.
# Usage: startup_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require xauth xrandr perl

# plays_through WHAT: the prompt, a flight started by D, then Escape and status 0.
plays_through() {
  wt_wait_window Skarvel
  wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "$1: the start prompt never appeared"
  wt_focus
  xdotool key d
  wt_poll "$WT_TIMEOUT" wt_prompt_gone || wt_fail "$1: D started no flight"
  wt_quit_with_escape
  wt_expect_status 0 "$1: Escape"
  wt_pass "$1: the game played and Escape ended it with status 0"
}

# start_with REDIRECTIONS: the game with the renderer's note due once its
# window is open, so the note goes out over a live X connection.
start_with() {
  # shellcheck disable=SC2016 # expanded by the eval
  (cd "$WT_BUILD" && eval 'exec env SKARVEL_RENDERER=1 "$WT_GAME" '"$1") &
  WT_GAME_PID=$!
}

# --- stdin, stdout and stderr closed, broken or full ---

wt_start_xvfb
# With fd 2 closed alone, the X connection would be the first file opened.
start_with '2>&-'
plays_through "stderr closed"
start_with '0<&- 1>&- 2>&-'
plays_through "fds 0, 1 and 2 closed"

# A pipe whose only reader has gone: its write end is all that is left.
mkfifo "$WT_TMP/broken" "$WT_TMP/full"
# shellcheck disable=SC2094 # a FIFO: both ends, on purpose
exec 5<>"$WT_TMP/broken" 6>"$WT_TMP/broken"
exec 5<&-
start_with '2>&6 6>&-'
exec 6>&-
plays_through "stderr a pipe whose reader has gone"

# A pipe its reader never empties, filled to the last byte.
exec 7<>"$WT_TMP/full"
perl -MFcntl -e 'my $f = fcntl(STDOUT, F_GETFL, 0); fcntl(STDOUT, F_SETFL, $f | O_NONBLOCK);
  1 while syswrite(STDOUT, "x" x 4096); 1 while syswrite(STDOUT, "x");
  fcntl(STDOUT, F_SETFL, $f)' >&7
start_with '2>&7 7>&-'
plays_through "stderr a full pipe"
exec 7>&-

# --- No session bus named ---
# A dbus-launch on PATH may still find the desktop's bus through the display:
# it is asked as ever, and the game plays when it finds none.
if wt_sdl_only "asking dbus-launch for the display's bus"; then
  mkdir "$WT_TMP/bin"
  printf '#!/bin/sh\ntouch "%s"\nexit 1\n' "$WT_TMP/bus_asked" >"$WT_TMP/bin/dbus-launch"
  chmod +x "$WT_TMP/bin/dbus-launch"
  wt_start_game -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR PATH="$WT_TMP/bin:$PATH"
  plays_through "no session bus named, a dbus-launch on PATH"
  [[ -e $WT_TMP/bus_asked ]] || wt_fail "no session bus named: dbus-launch on PATH was never asked"
  wt_pass "no session bus named: dbus-launch on PATH was asked for the display's bus"
fi

# --- Ctrl+C and SIGTERM ---
# A background job of a script starts with SIGINT ignored; the game is given
# it at its default, as a terminal would.

# ends_on SIGNAL STATUS WHAT: the signal ends the game promptly with STATUS.
ends_on() {
  kill -"$1" "$WT_GAME_PID"
  wt_wait_exit || wt_fail "$3: still running ${WT_TIMEOUT}s after SIG$1"
  wt_expect_status "$2" "$3: SIG$1"
  wt_pass "$3: SIG$1 ended the game with status $2"
}

for sig in INT:130 TERM:143; do
  wt_start_to_prompt --default-signal=INT
  ends_on "${sig%:*}" "${sig#*:}" "playing"
done

# Frozen while the game plays, or before it has its window: a server that
# accepts the connection and never answers.
has_socket() {
  local fd
  wt_alive
  for fd in "/proc/$WT_GAME_PID"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == socket:* ]] && return 0
  done
  return 1
}
for sig in INT:130 TERM:143; do
  wt_start_to_prompt --default-signal=INT
  kill -STOP "$WT_XVFB_PID"
  ends_on "${sig%:*}" "${sig#*:}" "playing on a frozen X server"
  kill -CONT "$WT_XVFB_PID"
  kill -STOP "$WT_XVFB_PID"
  wt_start_game --default-signal=INT
  wt_poll "$WT_TIMEOUT" has_socket || wt_fail "the game made no connection to the X server"
  ends_on "${sig%:*}" "${sig#*:}" "connecting to a frozen X server"
  kill -CONT "$WT_XVFB_PID"
done

# --- No active RANDR output ---

xrandr --output screen --off 2>/dev/null
! xrandr | grep -q '^screen connected [0-9]' || wt_fail "cannot switch the screen's output off"
wt_start_game
wt_wait_window Skarvel
wt_poll "$WT_TIMEOUT" wt_size_is 800 600 ||
  wt_fail "no RANDR output: the window is $("$WT_XPROBE" size "$WT_WID")"
plays_through "no active RANDR output"
wt_stop_xvfb

# --- A server that turns the game away ---

# refused WHAT REASON [ENV...]: status 1 and one line naming the refusal.
refused() {
  local what=$1 reason=$2 lines
  shift 2
  wt_start_game "$@"
  wt_wait_exit || wt_fail "$what: still running ${WT_TIMEOUT}s after starting"
  wt_expect_status 1 "$what"
  lines=$(wc -l <"$WT_TMP/game.err")
  ((lines == 1)) || wt_fail "$what: stderr has $lines lines, not one"
  if wt_sdl_only "$what: its words for the refusal"; then
    wt_said "^skarvel: .*the X server at DISPLAY=$DISPLAY refused the connection: $reason" ||
      wt_fail "$what: the line does not say that the server refused the game"
  fi
  wt_pass "$what: status 1, one line: $(cat "$WT_TMP/game.err")"
}

# Access control on, and a cookie the game lacks.
xauth -q -f "$WT_TMP/server.auth" add :0 . "$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')" 2>/dev/null
wt_start_xvfb_screen 1024x768x24 -auth "$WT_TMP/server.auth"
refused "no cookie" "Authorization required" XAUTHORITY="$WT_TMP/none"
wt_stop_xvfb

# Every connection the server allows taken.
wt_start_xvfb_screen 1024x768x24 -maxclients 64
# shellcheck disable=SC2016 # expanded by that shell
wt_spawn sh -c 'exec "$0" fill >"$1"' "$WT_XPROBE" "$WT_TMP/fill.out"
server_full() { grep -q full "$WT_TMP/fill.out" 2>/dev/null; }
wt_poll "$WT_TIMEOUT" server_full || wt_fail "could not take every connection"
refused "the client limit reached" "Maximum number of clients reached"
