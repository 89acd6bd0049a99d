# shellcheck shell=bash
# Figures and verdicts of the key-to-picture benches (key_latency.sh,
# wine_latency.sh): each subject's presses of round R go to $tmp/SUBJECT.R,
# one latency a line, in milliseconds. With LAT_KEEP=DIR, the files are
# copied there at the end, for a closer look.

# shellcheck source=verdict.sh
source "$(dirname "${BASH_SOURCE[0]}")/verdict.sh"

# The presses' latencies come in steps: a program that sleeps in whole
# milliseconds answers a whole number of them after the press, give or take
# a constant, so a round's median jumps by 1 ms as one press moves across a
# step. The quantiles are therefore the Harrell-Davis estimate, a mean of all
# the sorted latencies weighted by a beta distribution around the rank,
# which moves smoothly where the order statistic jumps.
# lat_pct FILE P: the P-th percentile (Harrell-Davis); 100 gives the largest.
lat_pct() {
  sort -g "$1" | awk -v p="$2" "$LAT_HD_AWK"
}

LAT_HD_AWK='
function lgam(x,   t, s) {  # log Gamma(x), Lanczos (g = 7)
  if (x < 0.5) return log(3.141592653589793 / sin(3.141592653589793 * x)) - lgam(1 - x)
  x -= 1
  s = 0.99999999999980993 + 676.5203681218851 / (x + 1) - 1259.1392167224028 / (x + 2) \
    + 771.32342877765313 / (x + 3) - 176.61502916214059 / (x + 4) + 12.507343278686905 / (x + 5) \
    - 0.13857109526572012 / (x + 6) + 9.9843695780195716e-6 / (x + 7) + 1.5056327351493116e-7 / (x + 8)
  t = x + 7.5
  return 0.9189385332046727 + (x + 0.5) * log(t) - t + log(s)
}
function tiny(v) { return (v < 1e-300 && v > -1e-300) ? 1e-300 : v }
function betacf(a, b, x,   m, m2, aa, c, d, del, h) {  # its continued fraction
  c = 1; d = 1 / tiny(1 - (a + b) * x / (a + 1)); h = d
  for (m = 1; m <= 300; ++m) {
    m2 = 2 * m; aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2))
    d = 1 / tiny(1 + aa * d); c = tiny(1 + aa / c); h *= d * c
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2))
    d = 1 / tiny(1 + aa * d); c = tiny(1 + aa / c); del = d * c; h *= del
    if (del > 1 - 1e-12 && del < 1 + 1e-12) break
  }
  return h
}
function ibeta(a, b, x,   f) {  # the regularised incomplete beta function
  if (x <= 0) return 0
  if (x >= 1) return 1
  f = exp(lgam(a + b) - lgam(a) - lgam(b) + a * log(x) + b * log(1 - x))
  return x < (a + 1) / (a + b + 2) ? f * betacf(a, b, x) / a : 1 - f * betacf(b, a, 1 - x) / b
}
{ v[++n] = $1 }
END {
  if (n == 0) { print "0"; exit }
  if (p >= 100) { printf "%.2f", v[n]; exit }
  a = p / 100 * (n + 1); b = (1 - p / 100) * (n + 1); s = 0; last = 0
  for (i = 1; i <= n; ++i) { c = ibeta(a, b, i / n); s += v[i] * (c - last); last = c }
  printf "%.2f", s
}'

lat_header() {
  printf '%-40s %7s %7s %7s %7s %7s\n' "key to picture, ms" "presses" "p50" "p90" "p99" "max"
}

# lat_row LABEL SUBJECT: the presses of every round together.
lat_row() {
  local all=$tmp/$2.all
  cat "$tmp/$2".[0-9]* > "$all"
  printf '%-40s %7d %7s %7s %7s %7s\n' "$1" "$(wc -l < "$all")" "$(lat_pct "$all" 50)" \
    "$(lat_pct "$all" 90)" "$(lat_pct "$all" 99)" "$(lat_pct "$all" 100)"
}

# lat_paired SUBJECT FLOOR P HOW: one figure a round from the two's P-th
# percentiles of that round, HOW "ratio" (subject / floor) or "ms" (subject - floor).
lat_paired() {
  local r
  for ((r = 0; r < rounds; ++r)); do
    awk -v a="$(lat_pct "$tmp/$1.$r" "$3")" -v b="$(lat_pct "$tmp/$2.$r" "$3")" -v how="$4" \
      'BEGIN { printf "%.4f\n", how == "ratio" ? a / b : a - b }'
  done
}

# lat_budgets HOST SUBJECT FLOOR: p50 at most 1.1x the 50 Hz floor's, p99 at
# most its p99 + 2 ms, each judged on the rounds' paired figures (the sign
# test's interval of their median, as every bench judges its budgets). A
# round holds $presses presses a subject, one in each 1/$presses of the tick:
# its p50 is the median of presses spread evenly over the tick, and its p99
# rests on the slowest few, whose phases fall in the tick's slowest part.
lat_budgets() {
  lat_paired "$2" "$3" 50 ratio | bv_budget "$1: p50 / the 50 Hz floor's" "<= 1.1x" 1.1
  lat_paired "$2" "$3" 99 ms | bv_budget "$1: p99 - the 50 Hz floor's, ms" "<= 2 ms" 2
  echo "  (each round's figures of its $presses presses a subject in $launches launches, Harrell-Davis; over all rounds, the floor" \
    "p50 $(lat_pct "$tmp/$3.all" 50) ms, p99 $(lat_pct "$tmp/$3.all" 99) ms;" \
    "the game p50 $(lat_pct "$tmp/$2.all" 50) ms, p99 $(lat_pct "$tmp/$2.all" 99) ms)"
}

# lat_run: every subject in turn, $rounds times over, through the caller's
# round (the game, the two floors and the game of the --before build), with
# LAT_ROUND the round. A round launches each subject $launches times, each
# for $presses / $launches presses, and LAT_PART says which of them: a
# program answers a whole number of milliseconds after the press plus an
# offset of its own (where its clock's milliseconds fall), and launches
# average it, while the parts of the tick the launches press in
# (key_latency --part) still take one press in each 1/$presses of it. Then
# lat_report HOST GAME_LABEL BEFORE_LABEL TICK_LABEL NOW_LABEL prints the
# table, the presses that got no answer and the budgets. Both read the
# caller's $tmp, $before, $rounds, $presses and $launches.
lat_run() {
  local subject subjects=(game floor_tick floor_now)
  [ -z "$before" ] || subjects+=(game_before)
  for ((LAT_ROUND = 0; LAT_ROUND < rounds; ++LAT_ROUND)); do
    for subject in "${subjects[@]}"; do
      for ((LAT_PART = 0; LAT_PART < launches; ++LAT_PART)); do lat_launch "$subject"; done
    done
  done
}

# lat_launch SUBJECT: one launch through the caller's round, tried again
# once if the probe fails (the failure is counted in the report).
lat_launch() {
  round "$1" && return 0
  echo "$1: the probe failed, tried again" >> "$tmp/failed.log"
  round "$1" || { echo "$1: the probe failed twice" >&2; cat "$tmp/probe.log" >&2; exit 1; }
}

lat_report() {
  local lost failed
  echo
  lat_header
  lat_row "$2" game
  [ -z "$before" ] || lat_row "$3" game_before
  lat_row "$4" floor_tick
  lat_row "$5" floor_now
  lost=$(grep -c "no answer" "$tmp/probe.log" || true)
  failed=0
  [ ! -f "$tmp/failed.log" ] || failed=$(wc -l < "$tmp/failed.log")
  echo "  (XTEST press to the X server's damage report of the answer's pixels, read back to confirm; the probe wakes" \
    "on the report, its own part well under 1 ms: microseconds of resolution;" \
    "the quantiles Harrell-Davis over every round's presses; presses with no answer within 1 s, left out: $lost;" \
    "launches whose probe failed (tried again): $failed)"
  echo
  lat_budgets "$1" game floor_tick
  if [ -n "$before" ]; then
    lat_paired game_before floor_tick 50 ratio | bv_figure "  the --before build: p50 / the floor's"
    lat_paired game_before floor_tick 99 ms | bv_figure "  the --before build: p99 - the floor's, ms"
  fi
  [ -z "${LAT_KEEP:-}" ] || { mkdir -p "$LAT_KEEP" && cp "$tmp"/*.[0-9]* "$LAT_KEEP"/; }
  return 0
}
