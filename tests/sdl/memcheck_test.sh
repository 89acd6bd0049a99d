#!/bin/bash
# One flight of the real game under valgrind's memcheck: no invalid memory
# access, no leak in the game's own code, and status 0 after Escape.
# Valgrind makes everything many times slower, so each wait allows 120 s.
# Usage: memcheck_test.sh BUILD_DIR [XPROBE]
: "${WT_TIMEOUT:=120}"
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_require valgrind
wt_start_xvfb

log=$WT_TMP/memcheck.log
# A library SDL loads may fork a helper; its own report would only be noise.
WT_PROGRAM=(valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite
  --error-exitcode=99 --child-silent-after-fork=yes --fullpath-after= --num-callers=40
  --suppressions="$WT_DIR/valgrind.supp" --log-file="$log" "$WT_GAME")

# wt_fail_log MESSAGE: fails showing the end of valgrind's report.
wt_fail_log() {
  [[ -s $log ]] && tail -n 60 "$log" >&2
  wt_fail "$@"
}

# Any flame at all, down to the dimmest before black.
flame_count() { "$WT_XPROBE" flame "$WT_WID" 0 0 800 600 1; }
flames_many() {
  local n
  wt_alive && n=$(flame_count) && ((n > 200))
}
flames_gone() {
  local n
  wt_alive && n=$(flame_count) && ((n == 0))
}

wt_start_game
wt_wait_window Skarvel
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail_log "the start prompt never appeared"
wt_focus
xdotool key d
wt_poll "$WT_TIMEOUT" wt_flight_shown || wt_fail_log "a tap of D started no flight"
xdotool keydown f
# F stays down until a good many flames are out, or the craft has left
# through the top first; either way it fired for a while.
wt_poll_either "$WT_TIMEOUT" flames_many wt_flight_over
(($? != 1)) || wt_fail_log "holding F showed no flames and did not end the flight"
xdotool keyup f
wt_poll $((2 * WT_TIMEOUT)) wt_flight_over || wt_fail_log "the flight did not end"
# Every flame burns out and leaves the list.
wt_poll "$WT_TIMEOUT" flames_gone || wt_fail_log "flames still shown long after the flight"
wt_pass "under memcheck: a flight with F held, fallen out, its flames burnt out"

wt_quit_with_escape
grep -E 'LEAK SUMMARY|lost:|reachable:|suppressed:|ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== *//'
! grep -qE 'Invalid (read|write|free)|uninitialised|Mismatched free' "$log" ||
  wt_fail_log "memcheck reported invalid memory use"
# A definite leak whose stack passes through the game's own sources.
own=$(awk '/definitely lost in loss record/ {block = 1; own = 0}
           block && /\/(game|kit)\/[^ ]*\.(cpp|h):/ {own = 1}
           block && /^==[0-9]+== *$/ {if (own) n++; block = 0}
           END {print n + 0}' "$log")
((own == 0)) || wt_fail_log "$own definite leaks in the game's own code"
grep -q 'ERROR SUMMARY: 0 errors' "$log" || wt_fail_log "memcheck counted errors"
[[ $WT_STATUS != 99 ]] || wt_fail_log "memcheck found errors"
[[ $WT_STATUS == 0 ]] || wt_fail_log "exit status $WT_STATUS after Escape"
wt_pass "memcheck: status 0, no invalid access, no definite leak of the game's"
