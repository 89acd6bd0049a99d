# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# The test itself: its start and end, failing and passing, waits.

# Whether PID is still a child of this shell. A helper that ended long ago
# was reaped, and its number may belong to another program by now: under a
# busy machine's churn of processes, often one of another test or bench
# running beside this one, which must not be killed.
wt_own_child() {
  local stat ppid
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -r _ ppid _ <<<"${stat##*) }"
  [[ $ppid == "$BASHPID" ]]
}

# Never stops half-way, even in a script that runs with set -e.
wt_cleanup() {
  local pid
  for pid in "${WT_HELPERS[@]}"; do
    if wt_own_child "$pid"; then kill "$pid" 2>/dev/null || true; fi
  done
  if [[ -n $WT_GAME_PID ]] && wt_own_child "$WT_GAME_PID"; then
    kill -KILL "$WT_GAME_PID" || true
    wait "$WT_GAME_PID" || true
  fi 2>/dev/null
  if [[ -n $WT_XVFB_PID ]] && wt_own_child "$WT_XVFB_PID"; then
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
  wt_choose_game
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

# wt_poll TIMEOUT CMD...: runs CMD every 0.1 s (WT_POLL_EVERY, if set) until
# it succeeds; 1 on timeout.
wt_poll() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep "${WT_POLL_EVERY:-0.1}"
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
