# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Helpers for tests that drive the real game window under a private Xvfb.
# Source it, then call wt_init BUILD_DIR [XPROBE]. Every wait polls its
# condition until a generous timeout, so a loaded machine makes a test slow,
# never flaky. A failed check prints FAIL and exits 1; the EXIT trap then
# kills the game and Xvfb and removes the scratch directory.
#
# In order: the test's own steps, the display, the game and its window,
# keys, pictures, flights.

set -u -o pipefail

WT_TIMEOUT=${WT_TIMEOUT:-30} # seconds for any single wait
WT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/x11" && pwd) # the suppression files
WT_TMP=""
WT_XVFB_PID=""
WT_GAME_PID=""
WT_WID=""
WT_STATUS=""
WT_PROGRAM=(./skarvel) # what wt_start_game runs, from the build directory
WT_HELPERS=()          # other processes to end on exit
WT_SINK=""             # a second window, from wt_focus_sink
WT_START_KEY=d         # the xdotool key wt_try_flights starts flights with
WT_START_FLIGHT=wt_tap_start_key # what wt_try_flights starts each flight with
WT_READY_FLAMES=0      # flame-coloured pixels of the ready screen, from wt_ready_flames

# --- The test: start, end, checks and waits ---

# Never stops half-way, even in a script that runs with set -e.
wt_cleanup() {
  local pid
  for pid in "${WT_HELPERS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ -n $WT_GAME_PID ]]; then
    kill -KILL "$WT_GAME_PID" || true
    wait "$WT_GAME_PID" || true
  fi 2>/dev/null
  if [[ -n $WT_XVFB_PID ]]; then
    kill -TERM "$WT_XVFB_PID" 2>/dev/null || true
    wait "$WT_XVFB_PID" 2>/dev/null || true
  fi
  [[ -n $WT_TMP ]] && rm -rf "$WT_TMP"
  return 0
}
trap wt_cleanup EXIT
trap 'exit 130' INT TERM HUP

wt_fail() {
  echo "FAIL: $*" >&2
  if [[ -n $WT_TMP && -s $WT_TMP/game.err ]]; then
    echo "--- game stderr:" >&2
    cat "$WT_TMP/game.err" >&2
  fi
  exit 1
}

wt_pass() { echo "PASS: $*"; }

# wt_init BUILD_DIR [XPROBE]: xsnap is taken from beside XPROBE.
wt_init() {
  WT_BUILD=$(cd "$1" && pwd) || wt_fail "no build directory $1"
  WT_XPROBE=${2:-$WT_BUILD/tools/x11/xprobe}
  WT_XSNAP=$(dirname "$WT_XPROBE")/xsnap
  [[ -x $WT_BUILD/skarvel ]] || wt_fail "no $WT_BUILD/skarvel"
  [[ -x $WT_XPROBE ]] ||
    wt_fail "no window probe $WT_XPROBE (configure with -DBUILD_TESTING=ON or -DSKARVEL_BENCH=ON)"
  WT_TMP=$(mktemp -d)
}

wt_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || wt_fail "$tool is not installed"
  done
}

# wt_poll TIMEOUT CMD...: runs CMD every 0.1 s until it succeeds; 1 on timeout.
wt_poll() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

# wt_poll_either TIMEOUT OK_CMD OVER_CMD: polls until OK_CMD succeeds (0) or
# OVER_CMD does (2); 1 on timeout. For checks that only a flight in progress
# can answer: a flight is over when OVER_CMD says so, and the test can retry.
wt_poll_either() {
  local end=$((SECONDS + $1))
  until "$2"; do
    "$3" && return 2
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

wt_now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# --- The display ---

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

# --- The game and its window ---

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
    [[ $exe == "$WT_BUILD/skarvel" ]] || continue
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

# --- Keys ---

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

# --- Pictures: counts and pixels of the window, screen regions ---

# wt_count X0 Y0 X1 Y1 RRGGBB: pixels of that colour in the window region.
wt_count() { "$WT_XPROBE" count "$WT_WID" "$@"; }

wt_count_is() {
  local want=$1 n
  shift
  n=$(wt_count "$@") && [[ $n == "$want" ]]
}

wt_count_above() {
  local least=$1 n
  shift
  n=$(wt_count "$@") && ((n > least))
}

wt_count_or_fail() { wt_count "$@" || wt_fail "cannot read the window"; }

# wt_pixel_is X Y RRGGBB: the window's pixel there has that colour.
wt_pixel_is() { [[ $("$WT_XPROBE" pixel "$WT_WID" "$1" "$2") == "$3" ]]; }

wt_size_is() { [[ $("$WT_XPROBE" size "$WT_WID") == "$1 $2" ]]; }

# Screen regions (x0 y0 x1 y1 colour), for wt_count and for pictures.
# The prompt of the ready state: white ink around y 250, x 216..584.
WT_PROMPT=(200 235 600 265 FFFFFF)
# Grey text: the flight time between the legend's discs, the best time on top.
WT_FLIGHT_TIME=(320 548 480 572 808080)
WT_BEST_TIME=(200 28 600 52 808080)
# The countdown and the rule-change messages share the middle line.
WT_COUNTDOWN=(288 263 512 295 808080)

# The keys' colours, D F J K, in each palette, and their letters' on the legend.
WT_STANDARD_KEYS=(FF0000 00FF00 FFFF00 0080FF)
WT_STANDARD_LETTERS=(000000 000000 000000 000000)
WT_COLOUR_BLIND_KEYS=(E82014 0DAF99 E7CC00 004DCC)
WT_COLOUR_BLIND_LETTERS=(000000 000000 000000 FFFFFF)

# wt_keys_shown KEYS LETTERS: the names of two such arrays. The ready
# screen's marks (15 px right of, below, left of and above the craft's
# centre) and legend discs are in those colours, each disc with its letter.
wt_keys_shown() {
  local -n keys=$1 letters=$2
  local marks=("415 300" "400 315" "385 300" "400 285") legend=(180 280 520 620) i x y
  for i in 0 1 2 3; do
    read -r x y <<<"${marks[i]}"
    wt_pixel_is "$x" "$y" "${keys[i]}" || return 1
    # A 41 px disc is about 1320 pixels; its key letter takes some.
    x=${legend[i]}
    wt_count_above 1000 $((x - 20)) 540 $((x + 21)) 581 "${keys[i]}" || return 1
    wt_count_above 20 $((x - 16)) 544 $((x + 17)) 577 "${letters[i]}" || return 1
  done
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

wt_prompt_shown() { wt_count_above 100 "${WT_PROMPT[@]}"; }
wt_prompt_gone() { wt_count_is 0 "${WT_PROMPT[@]}"; }

# The whole prompt, not just the craft crossing its rows on the way up: the
# craft's 31 px disc has fewer than 1000 white pixels, the prompt about 1660.
wt_prompt_back() { wt_count_above 1200 "${WT_PROMPT[@]}"; }

wt_flight_shown() { wt_count_above 100 "${WT_FLIGHT_TIME[@]}"; }
wt_best_shown() { wt_count_above 100 "${WT_BEST_TIME[@]}"; }

# wt_geometry X0 Y0 X1 Y1 [COLOUR]: the region as ImageMagick's WxH+X+Y.
wt_geometry() { echo "$(($3 - $1))x$(($4 - $2))+$1+$2"; }

# wt_colours_of FILE [X0 Y0 X1 Y1 [COLOUR]]: the colours of a picture, or of
# a region of it, with their pixel counts.
wt_colours_of() {
  local file=$1
  shift
  if (($# >= 4)); then
    convert "$file" -crop "$(wt_geometry "$@")" -depth 8 -format %c histogram:info:- 2>/dev/null
  else
    convert "$file" -depth 8 -format %c histogram:info:- 2>/dev/null
  fi
}

# wt_grey_in FILE X0 Y0 X1 Y1 [COLOUR]: some of the texts' grey in the region.
wt_grey_in() { wt_colours_of "$@" | grep -q '(128,128,128)'; }

# wt_ready_ink: sets WT_WHITE and WT_RED, the ready screen's white and red
# pixels at 800x600, for wt_check_scaled to compare with.
wt_ready_ink() {
  WT_WHITE=$(wt_count_or_fail 0 0 800 600 FFFFFF)
  WT_RED=$(wt_count_or_fail 0 0 800 600 FF0000)
}

# The frame round the picture where the window is larger (kit/picture.h).
WT_FRAME_RGB=707070
WT_FRAME_PX=3

# wt_check_scaled WHAT W H K: the WxH window shows the ready screen enlarged
# K times, centred: K*K times the white and red ink, all of it inside the
# centred picture, the craft's centre white and a point of D's disc red at
# their scaled places (every pixel of their blocks), a grey frame just
# outside it and black bars around.
wt_check_scaled() {
  local what=$1 w=$2 h=$3 k=$4 ox oy x y
  local craft=(400 300) legend_d=(165 560) # D's disc clear of its letter
  ox=$(((w - 800 * k) / 2)) oy=$(((h - 600 * k) / 2))
  wt_poll "$WT_TIMEOUT" wt_size_is "$w" "$h" || wt_fail "$what: the window did not become ${w}x$h"
  scaled_ready() { wt_count_is $((k * k * WT_WHITE)) 0 0 "$w" "$h" FFFFFF; }
  wt_poll "$WT_TIMEOUT" scaled_ready ||
    wt_fail "$what: at ${w}x$h the white ink is not the 800x600 picture's x $((k * k))"
  [[ $(wt_count_or_fail "$ox" "$oy" $((ox + 800 * k)) $((oy + 600 * k)) FFFFFF) == $((k * k * WT_WHITE)) ]] ||
    wt_fail "$what: at ${w}x$h some of the picture lies outside its centred place"
  [[ $(wt_count_or_fail 0 0 "$w" "$h" FF0000) == $((k * k * WT_RED)) ]] ||
    wt_fail "$what: at ${w}x$h the red ink is not the 800x600 picture's x $((k * k))"
  for ((y = 0; y < k; y++)); do
    for ((x = 0; x < k; x++)); do
      wt_pixel_is $((ox + craft[0] * k + x)) $((oy + craft[1] * k + y)) FFFFFF ||
        wt_fail "$what: at ${w}x$h the craft's centre is not white at its scaled place"
      wt_pixel_is $((ox + legend_d[0] * k + x)) $((oy + legend_d[1] * k + y)) FF0000 ||
        wt_fail "$what: at ${w}x$h D's disc is not red at its scaled place"
    done
  done
  wt_check_frame "$what" "$w" "$h" "$ox" "$oy" $((800 * k)) $((600 * k))
  if ((ox > 0 || oy > 0)); then
    wt_pass "$what: ${w}x$h shows the picture x$k at $ox,$oy on black, framed in grey"
  else
    wt_pass "$what: ${w}x$h shows the picture x$k at $ox,$oy, filling the window"
  fi
}

# wt_check_frame WHAT W H X Y PW PH: round the PWxPH picture at X,Y of the
# WxH window, a grey frame WT_FRAME_PX wide just outside it, cut to the
# window; the rest of the bars black.
wt_check_frame() {
  local what=$1 w=$2 h=$3 ox=$4 oy=$5 pw=$6 ph=$7 px=$WT_FRAME_PX fx0 fy0 fx1 fy1 frame grey black
  fx0=$((ox > px ? ox - px : 0)) fy0=$((oy > px ? oy - px : 0))
  fx1=$((ox + pw + px < w ? ox + pw + px : w)) fy1=$((oy + ph + px < h ? oy + ph + px : h))
  frame=$(((fx1 - fx0) * (fy1 - fy0) - pw * ph))
  grey=$(($(wt_count_or_fail "$fx0" "$fy0" "$fx1" "$fy1" "$WT_FRAME_RGB") -
    $(wt_count_or_fail "$ox" "$oy" $((ox + pw)) $((oy + ph)) "$WT_FRAME_RGB")))
  ((grey == frame)) || wt_fail "$what: at ${w}x$h the frame round the picture has $((frame - grey)) of $frame pixels not grey"
  local bars=$((w * h - (fx1 - fx0) * (fy1 - fy0)))
  black=$(($(wt_count_or_fail 0 0 "$w" "$h" 000000) -
    $(wt_count_or_fail "$fx0" "$fy0" "$fx1" "$fy1" 000000)))
  ((black == bars)) || wt_fail "$what: at ${w}x$h the bars have $((bars - black)) pixels not black"
}

# wt_grab_ready: keeps the 800x600 window's picture, for wt_check_sharp.
wt_grab_ready() {
  WT_READY_PICTURE=$WT_TMP/ready.ppm
  "$WT_XPROBE" grab "$WT_WID" "$WT_READY_PICTURE" || wt_fail "cannot read the window"
}

# wt_scaled_flight X Y PW PH WHAT: with the picture at X,Y, PWxPH, D starts a
# flight (the prompt's white goes) that ends (it comes back).
wt_scaled_flight() {
  local ox=$1 oy=$2 pw=$3 ph=$4 what=$5
  prompt_white() {
    wt_count $((ox + WT_PROMPT[0] * pw / 800)) $((oy + WT_PROMPT[1] * ph / 600)) \
      $((ox + WT_PROMPT[2] * pw / 800)) $((oy + WT_PROMPT[3] * ph / 600)) FFFFFF
  }
  prompt_gone() { (($(prompt_white) == 0)); }
  prompt_back() { (($(prompt_white) > 1200)); }
  xdotool key d
  wt_poll "$WT_TIMEOUT" prompt_gone || wt_fail "$what: D started no flight"
  wt_poll "$WT_TIMEOUT" prompt_back || wt_fail "$what: the flight did not end"
}

# wt_check_sharp WHAT W H X Y PW PH [FRAMED]: the WxH window shows the
# picture wt_grab_ready kept at X,Y, PWxPH: every pixel wholly inside a
# picture pixel its very colour, every one on a boundary the mix of those it
# covers (xprobe sharp); a whole multiple blends none. FRAMED (default 1): a
# grey frame round it and black bars, and the craft's centre white, on a
# screen whose pixels hold them as 707070 and FFFFFF.
wt_check_sharp() {
  local what=$1 w=$2 h=$3 ox=$4 oy=$5 pw=$6 ph=$7 framed=${8:-1} counts solid blended wrong
  wt_poll "$WT_TIMEOUT" wt_size_is "$w" "$h" || wt_fail "$what: the window did not become ${w}x$h"
  sharp() { counts=$("$WT_XPROBE" sharp "$WT_WID" "$WT_READY_PICTURE" "$ox" "$oy" "$pw" "$ph" 2>"$WT_TMP/sharp.err"); }
  wt_poll "$WT_TIMEOUT" sharp ||
    wt_fail "$what: at ${w}x$h the picture at $ox,$oy (${pw}x$ph) is not the 800x600 one scaled sharp ($counts: solid, blended, wrong; $(cat "$WT_TMP/sharp.err"))"
  read -r solid blended wrong <<<"$counts"
  if ((pw % 800 == 0 && ph % 600 == 0)); then
    ((blended == 0)) || wt_fail "$what: at ${w}x$h a whole multiple has $blended pixels blended"
  fi
  if ((framed)); then
    wt_check_frame "$what" "$w" "$h" "$ox" "$oy" "$pw" "$ph"
    # The craft's centre, canvas pixel 400,300, where its middle lands.
    wt_pixel_is $((ox + 801 * pw / 1600)) $((oy + 601 * ph / 1200)) FFFFFF ||
      wt_fail "$what: at ${w}x$h the craft's centre is not white at its scaled place"
  fi
  wt_pass "$what: ${w}x$h shows the picture ${pw}x$ph at $ox,$oy, $solid pixels solid and $blended on boundaries mixed"
}

# wt_check_800x600 WHAT: the window is 800x600 again, with the ready ink of first.
wt_check_800x600() {
  wt_poll "$WT_TIMEOUT" wt_size_is 800 600 || wt_fail "$1: the window did not become 800x600 again"
  back_to_one() { wt_count_is "$WT_WHITE" 0 0 800 600 FFFFFF; }
  wt_poll "$WT_TIMEOUT" back_to_one || wt_fail "$1: at 800x600 again the picture is not as at first"
}

# wt_snap: a digest of every pixel of the window.
wt_snap() { "$WT_XSNAP" "$WT_WID" || wt_fail "cannot read the window"; }
wt_snap_is() { [[ $(wt_snap) == "$1" ]]; }

# wt_flame_pixels: flame-coloured pixels in the whole window, down to the
# dimmest tail.
wt_flame_pixels() {
  local w h
  read -r w h < <("$WT_XPROBE" size "$WT_WID") && "$WT_XPROBE" flame "$WT_WID" 0 0 "$w" "$h" 2
}

# wt_ready_flames: sets WT_READY_FLAMES to wt_flame_pixels of the ready
# screen, before any flight: a picture shrunk to fit blends a few pixels of
# that colour at the edges of the legend's discs.
wt_ready_flames() { WT_READY_FLAMES=$(wt_flame_pixels) || wt_fail "cannot read the window"; }

# No flame left in the window but what the ready screen had.
wt_flames_gone() {
  local n
  wt_alive
  n=$(wt_flame_pixels) && ((n <= WT_READY_FLAMES))
}

# wt_check_no_trail WHAT: once a flight is over, presenting only what
# changed has left no trail. When the flames have died out, the window is
# unmapped and mapped again, which loses its picture and has the game draw
# it whole: it must come back as it was. Call wt_ready_flames first.
wt_check_no_trail() {
  local before
  wt_poll "$WT_TIMEOUT" wt_flames_gone || wt_fail "$1: the flames did not die out"
  before=$(wt_snap)
  xdotool windowunmap --sync "$WT_WID" && xdotool windowmap --sync "$WT_WID" ||
    wt_fail "$1: cannot unmap and map the window"
  wt_poll "$WT_TIMEOUT" wt_snap_is "$before" ||
    wt_fail "$1: after the flight the window differs from a full redraw of it (a trail)"
  wt_pass "$1: after the flight the window is what a full redraw shows"
}

# --- Flights and their flames ---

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

# --- Under a window manager ---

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
