# shellcheck shell=bash
# Figures and verdicts of the key-to-picture benches (key_latency.sh,
# wine_latency.sh): each file holds one latency a line, in milliseconds.

# lat_pct FILE P: the P-th percentile (nearest rank).
lat_pct() {
  sort -g "$1" | awk -v p="$2" '{ v[NR] = $1 }
    END { i = int(NR * p / 100 + 0.999999); if (i < 1) i = 1; if (i > NR) i = NR; printf "%.2f", v[i] }'
}

lat_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }

lat_header() {
  printf '%-40s %7s %7s %7s %7s %7s\n' "key to picture, ms" "presses" "p50" "p90" "p99" "max"
}

# lat_row LABEL FILE
lat_row() {
  printf '%-40s %7d %7s %7s %7s %7s\n' "$1" "$(wc -l < "$2")" "$(lat_pct "$2" 50)" \
    "$(lat_pct "$2" 90)" "$(lat_pct "$2" 99)" "$(lat_pct "$2" 100)"
}

# lat_budgets HOST GAME_FILE FLOOR_FILE: p50 at most 1.1x the 50 Hz floor's,
# p99 at most its p99 + 2 ms, printed as the other benches print theirs.
lat_budgets() {
  local p50 p99 f50 f99 r d
  p50=$(lat_pct "$2" 50) p99=$(lat_pct "$2" 99) f50=$(lat_pct "$3" 50) f99=$(lat_pct "$3" 99)
  r=$(lat_ratio "$p50" "$f50")
  d=$(awk -v a="$p99" -v b="$f99" 'BEGIN { printf "%.2f", a - b }')
  printf '%-46s %10s   budget %-10s %s\n' "$1: key to picture p50 / 50 Hz floor's" "$r" "<= 1.1x" \
    "$(awk -v r="$r" 'BEGIN { print (r <= 1.1 ? "PASS" : "FAIL") }')"
  printf '%-46s %10s   budget %-10s %s\n' "$1: key to picture p99 - 50 Hz floor's (ms)" "$d" "<= 2 ms" \
    "$(awk -v d="$d" 'BEGIN { print (d <= 2 ? "PASS" : "FAIL") }')"
  echo "  (the floor: p50 $f50 ms, p99 $f99 ms; the game: p50 $p50 ms, p99 $p99 ms)"
}

# lat_run: every subject in turn, $rounds times over, through the caller's
# round (the game, the two floors and the game of the --before build); then
# lat_report HOST GAME_LABEL BEFORE_LABEL TICK_LABEL NOW_LABEL prints the
# table, the presses that got no answer and the budgets. Both read the
# caller's $tmp, $before, $rounds and $presses.
lat_run() {
  local r subject subjects=(game floor_tick floor_now)
  [ -z "$before" ] || subjects+=(game_before)
  for ((r = 0; r < rounds; ++r)); do
    for subject in "${subjects[@]}"; do round "$subject"; done
  done
}

lat_report() {
  local lost
  echo
  lat_header
  lat_row "$2" "$tmp/game"
  [ -z "$before" ] || lat_row "$3" "$tmp/game_before"
  lat_row "$4" "$tmp/floor_tick"
  lat_row "$5" "$tmp/floor_now"
  lost=$(grep -c "no answer" "$tmp/probe.log" || true)
  echo "  (XTEST press to the X server's damage report of the answer's pixels, read back to confirm; the probe wakes" \
    "on the report, its own part well under 1 ms;" \
    "presses with no answer within 1 s, left out: $lost)"
  echo
  lat_budgets "$1" "$tmp/game" "$tmp/floor_tick"
  [ -z "$before" ] || echo "  (the --before build: p50 $(lat_ratio "$(lat_pct "$tmp/game_before" 50)" \
    "$(lat_pct "$tmp/floor_tick" 50)")x the floor's, p99 $(lat_pct "$tmp/game_before" 99) ms)"
  return 0
}
