# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# The game and its window: starting it, its exit and status, finding and
# focusing its window, other programs started as it is.

# The program played: SKARVEL_PROGRAM (from the current directory), or the
# build's skarvel, the SDL host. A script stands in for no program: the
# tests look for the program's own process.
wt_choose_game() {
  local game=${SKARVEL_PROGRAM:-$WT_BUILD/skarvel}
  [[ -f $game && -x $game ]] || wt_fail "no program $game"
  WT_GAME=$(realpath "$game")
  WT_PROGRAM=("$WT_GAME")
  WT_SDL_HOST=0
  [[ $WT_GAME -ef $WT_BUILD/skarvel ]] && WT_SDL_HOST=1
  return 0
}

# wt_sdl_only WHAT: true on the SDL host; on another program it says that
# the check WHAT, which only the SDL host can pass, is skipped, and is false.
wt_sdl_only() {
  ((WT_SDL_HOST)) && return 0
  echo "skipped: SDL host only: $*"
  return 1
}

# wt_sdl_only_test WHAT: a whole test only the SDL host can pass ends here on
# another program, with ctest's status for a skipped test.
wt_sdl_only_test() { wt_sdl_only "$@" || exit 77; }

# wt_start_game [ENV=VALUE...]: starts WT_PROGRAM from the build directory.
wt_start_game() {
  local lsan="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$WT_DIR/lsan.supp"
  (cd "$WT_BUILD" && exec env "$@" LSAN_OPTIONS="$lsan" "${WT_PROGRAM[@]}") \
    >"$WT_TMP/game.out" 2>"$WT_TMP/game.err" &
  WT_GAME_PID=$!
}

# wt_spawn CMD...: runs a helper in the background until the test ends.
wt_spawn() {
  "$@" >/dev/null 2>&1 &
  WT_HELPERS+=($!)
}

wt_game_gone() {
  local stat
  stat=$(cat "/proc/$WT_GAME_PID/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [[ ${stat%% *} == Z ]]
}

# wt_alive: fails the test at once when the game has gone, so a poll whose
# condition can no longer come true does not sit out its timeout.
wt_alive() {
  wt_game_gone && wt_fail "the game exited unasked"
  return 0
}

# wt_wait_exit: waits for the game to end and sets WT_STATUS; 1 on timeout.
wt_wait_exit() {
  wt_poll "$WT_TIMEOUT" wt_game_gone || return 1
  wait "$WT_GAME_PID"
  WT_STATUS=$?
  WT_GAME_PID=""
}

# wt_expect_status WANT WHAT: the game's exit status, read by wt_wait_exit.
wt_expect_status() {
  [[ $WT_STATUS == "$1" ]] || wt_fail "exit status $WT_STATUS after $2"
}

# wt_said PATTERN: the game's stderr has a line matching the extended regex.
wt_said() { grep -Eq "$1" "$WT_TMP/game.err"; }

# wt_no_game_left: no process of the game's binary is still on this display.
wt_no_game_left() {
  local proc exe
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    [[ $exe == "${WT_GAME:-$WT_BUILD/skarvel}" ]] || continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && return 1
  done
  return 0
}

# wt_cpu_ticks PID: utime + stime of a process (every thread), in clock ticks.
wt_cpu_ticks() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || wt_fail "process $1 ended early"
  # The name may hold spaces; the fields after it, from the state on, do not.
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

wt_window_found() {
  wt_game_gone && wt_fail "the game exited before showing its window"
  WT_WID=$("$WT_XPROBE" find "$1" 2>/dev/null)
}

# wt_wait_window TITLE: sets WT_WID to the viewable window titled exactly TITLE.
wt_wait_window() {
  wt_poll "$WT_TIMEOUT" wt_window_found "$1" || wt_fail "no window titled '$1' in ${WT_TIMEOUT}s"
}

# The server drops a client's windows once it notices the client has gone.
wt_window_gone() { ! "$WT_XPROBE" find Skarvel >/dev/null; }

# Gives the window the keyboard; without a window manager nobody else will.
wt_focus() {
  timeout "$WT_TIMEOUT" xdotool mousemove --window "$WT_WID" 400 300 ||
    wt_fail "cannot move the pointer into the window"
  timeout "$WT_TIMEOUT" xdotool windowfocus --sync "$WT_WID" || wt_fail "cannot focus the window"
}

# wt_focus_sink: opens a second window to take the keyboard away from the
# game and sets WT_SINK to it; WT_WID is left as it was.
wt_focus_sink() {
  local game=$WT_WID
  wt_spawn xev -name skarvel-focus-sink -geometry 100x100+0+0
  wt_poll "$WT_TIMEOUT" wt_window_found skarvel-focus-sink || wt_fail "no second window"
  WT_SINK=$WT_WID
  WT_WID=$game
}

# wt_launch TITLE CMD...: starts any program from the build directory as the
# game is started, waits for its window titled TITLE and gives it the
# keyboard; WT_GAME_PID and WT_WID are the program and its window.
wt_launch() {
  local title=$1 saved=("${WT_PROGRAM[@]}")
  shift
  WT_PROGRAM=("$@")
  wt_start_game
  WT_PROGRAM=("${saved[@]}")
  wt_wait_window "$title"
  wt_focus
}

# wt_start_to_prompt [ENV=VALUE...]: starts the game and waits for its window
# and the whole ready prompt; WT_WID is the window.
wt_start_to_prompt() {
  wt_start_game "$@"
  wt_wait_window Skarvel
  wt_poll "$WT_TIMEOUT" wt_prompt_back || wt_fail "the start prompt never appeared"
}

# wt_clean_exit WHAT: the game ended by itself with status 0, said nothing on
# stderr, and neither its process nor its window is left.
wt_clean_exit() {
  wt_wait_exit || wt_fail "the game did not exit within ${WT_TIMEOUT}s of $1"
  wt_expect_status 0 "$1"
  [[ ! -s $WT_TMP/game.err ]] || wt_fail "the game wrote to stderr after $1"
  wt_no_game_left || wt_fail "a game process is still running after $1"
  wt_poll "$WT_TIMEOUT" wt_window_gone || wt_fail "the window is still there after $1"
  wt_pass "$1 ended the game once, with status 0 and nothing on stderr"
}

# wt_options_answered PROGRAM...: --help, --version and wrong arguments are
# answered on the terminal, before any window: status 0 and the usage or the
# version on stdout, or status 2 with one line naming the argument and the
# usage on stderr. Windows ends its lines with CR LF.
wt_options_answered() {
  local out err status bad
  out=$(cd "$WT_BUILD" && env -u DISPLAY "$@" --help 2>"$WT_TMP/options.err") || wt_fail "--help failed"
  out=${out//$'\r'/}
  [[ $out == "Usage: skarvel [--colour-blind]"* && $out == *--color-blind* && ! -s $WT_TMP/options.err ]] ||
    wt_fail "--help printed: $out / $(cat "$WT_TMP/options.err")"
  out=$(cd "$WT_BUILD" && env -u DISPLAY "$@" --version 2>"$WT_TMP/options.err") || wt_fail "--version failed"
  out=${out//$'\r'/}
  [[ $out =~ ^skarvel\ [0-9]+\.[0-9]+$ && ! -s $WT_TMP/options.err ]] || wt_fail "--version printed: $out"
  wt_pass "--help prints the usage and --version '$out', both with status 0"
  for bad in --bogus -x level2; do
    status=0
    out=$(cd "$WT_BUILD" && env -u DISPLAY "$@" "$bad" 2>"$WT_TMP/options.err") || status=$?
    err=$(tr -d '\r' <"$WT_TMP/options.err")
    [[ $status == 2 && -z $out ]] || wt_fail "'$bad' gave status $status and stdout '$out'"
    [[ $err == "skarvel: "*"'$bad'"$'
'"Usage: skarvel [--colour-blind]"* ]] ||
      wt_fail "'$bad' said on stderr: $err"
  done
  wt_pass "a wrong argument gets one line naming it and the usage on stderr, and status 2"
}
