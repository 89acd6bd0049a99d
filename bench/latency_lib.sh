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

LAT_BETA_AWK='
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
}'
LAT_HD_AWK=$LAT_BETA_AWK'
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

# The budgets are judged on all the presses of the run together: the ratio
# of the two's p50s (subject / floor) or the difference of their p99s, with
# the interval of 90 % from a paired bootstrap of the rounds. A round's p50
# alone moves by up to 1 ms, as its presses' phases move by about one (a
# frame seen late, a wake-up in whole milliseconds), and the sign test's
# interval of eight rounds' medians was as wide as the budget's margin. Every resample draws the rounds
# again, with replacement, a round's presses of both subjects together (so
# the load a round saw stays paired), and takes both quantiles of the
# presses drawn; the interval is the resamples' 5th to 95th percentile,
# widened by sqrt(R / (R - 1)) about the figure, as a sample of few rounds
# understates their spread. Resampling whole rounds counts a round's own
# spread as if the run's phases were not spread evenly over its rounds, so
# the interval errs wide. The generator is the minimal standard one, seeded
# alike here and in bench/web/verdict.mjs, which does the same for the
# browser: the same presses give the same interval on both.
LAT_RESAMPLES=1000

# lat_pooled SUBJECT FLOOR P HOW: "FIGURE LOW HIGH" of the run's presses,
# HOW "ratio" (the subject's P-th percentile / the floor's) or "ms" (minus).
lat_pooled() {
  local r
  for ((r = 0; r < rounds; ++r)); do
    awk -v r="$r" '{ print 1, r, $1 }' "$tmp/$1.$r"
    awk -v r="$r" '{ print 2, r, $1 }' "$tmp/$2.$r"
  done | sort -k3,3g | awk -v p="$3" -v how="$4" -v rounds="$rounds" -v resamples="$LAT_RESAMPLES" \
    "$LAT_BETA_AWK"'
    # The Harrell-Davis weights of n sorted values: w[n, i] = I(i / n).
    function cdf(n, i,   a, b, k) {
      if (!((n, 0) in w)) {
        a = p / 100 * (n + 1); b = (1 - p / 100) * (n + 1)
        for (k = 0; k <= n; ++k) w[n, k] = ibeta(a, b, k / n)
      }
      return w[n, i]
    }
    # Subject s'"'"'s percentile of the presses drawn, each round as often as drawn[].
    function quantile(s,   i, m, c, total, q) {
      total = 0
      for (i = 0; i < rounds; ++i) total += drawn[i] * count[s, i]
      c = 0; q = 0
      for (i = 1; i <= n[s]; ++i) {
        m = drawn[round[s, i]]
        if (m == 0) continue
        q += value[s, i] * (cdf(total, c + m) - cdf(total, c)); c += m
      }
      return q
    }
    function figure(   a, b) {
      a = quantile(1); b = quantile(2)
      return how == "ratio" ? a / b : a - b
    }
    function next_random() { seed = (16807 * seed) % 2147483647; return seed / 2147483647 }
    { ++n[$1]; round[$1, n[$1]] = $2; value[$1, n[$1]] = $3; ++count[$1, $2] }
    END {
      for (i = 0; i < rounds; ++i) drawn[i] = 1
      est = figure()
      seed = 1
      for (k = 1; k <= resamples; ++k) {
        for (i = 0; i < rounds; ++i) drawn[i] = 0
        for (i = 0; i < rounds; ++i) ++drawn[int(next_random() * rounds)]
        f[k] = figure()
      }
      for (k = 2; k <= resamples; ++k) {  # insertion sort
        x = f[k]
        for (j = k - 1; j >= 1 && f[j] > x; --j) f[j + 1] = f[j]
        f[j + 1] = x
      }
      widen = sqrt(rounds / (rounds - 1))
      lo = est - widen * (est - f[int(0.05 * resamples) + 1])
      hi = est + widen * (f[int(0.95 * resamples)] - est)
      printf "%.4g %.4g %.4g\n", est, lo, hi
    }'
}

# lat_budget LABEL LIMIT_TEXT LIMIT SUBJECT FLOOR P HOW: the budget's line.
lat_budget() {
  local est lo hi
  read -r est lo hi < <(lat_pooled "$4" "$5" "$6" "$7")
  printf '%-48s %6s [%s, %s] %d presses each, %d rounds resampled, 90%%   budget %-8s %s\n' "$1" "$est" "$lo" "$hi" \
    "$(cat "$tmp/$4".[0-9]* | wc -l)" "$rounds" "$2" "$(bv_verdict "$lo" "$hi" "$3")"
}

# lat_budgets HOST SUBJECT FLOOR: p50 at most 1.1x the 50 Hz floor's, p99 at
# most its p99 + 2 ms, each of the run's presses together.
lat_budgets() {
  lat_budget "$1: p50 / the 50 Hz floor's" "<= 1.1x" 1.1 "$2" "$3" 50 ratio
  lat_budget "$1: p99 - the 50 Hz floor's, ms" "<= 2 ms" 2 "$2" "$3" 99 ms
  echo "  (Harrell-Davis over all rounds: the floor p50 $(lat_pct "$tmp/$3.all" 50) ms, p99 $(lat_pct "$tmp/$3.all" 99) ms;" \
    "the game p50 $(lat_pct "$tmp/$2.all" 50) ms, p99 $(lat_pct "$tmp/$2.all" 99) ms;" \
    "the intervals from $LAT_RESAMPLES resamples of the rounds, paired)"
}

# lat_run: every subject in turn, launch by launch, $rounds times over,
# through the caller's round (the game, the two floors and the game of the
# --before build), which writes the probe's output to $LAT_OUT. A round
# launches each subject $launches times, each for $presses / $launches
# presses, the subjects taking turns, so that a subject and its floor see
# the same load a few seconds apart. A program answers a whole number of
# milliseconds after the press plus an offset of its own (where its clock's
# milliseconds fall), and launches average it. The phases: the tick is cut
# into $presses * $rounds parts; a round presses once in each of its
# $presses equal spans, the rounds at different parts of each, so that the
# run as a whole presses once in every part. The probe's launch takes every
# ($launches * $rounds)-th part from part LAT_FIRST (key_latency --part).
# Then lat_report HOST GAME_LABEL BEFORE_LABEL TICK_LABEL NOW_LABEL prints
# the table, the presses that got no answer and the budgets. Both read the
# caller's $tmp, $before, $rounds, $presses and $launches.
lat_run() {
  local subject part subjects=(game floor_tick floor_now)
  [ -z "$before" ] || subjects+=(game_before)
  LAT_OUT=$tmp/launch.out
  # shellcheck disable=SC2034 # LAT_OF and LAT_FIRST are read by the caller's round
  LAT_OF=$((launches * rounds))
  for ((LAT_ROUND = 0; LAT_ROUND < rounds; ++LAT_ROUND)); do
    for ((part = 0; part < launches; ++part)); do
      # shellcheck disable=SC2034
      LAT_FIRST=$((part * rounds + LAT_ROUND))
      for subject in "${subjects[@]}"; do lat_launch "$subject"; done
    done
  done
}

# lat_launch SUBJECT: one launch through the caller's round, tried again
# once if the probe fails (the failure is counted in the report); only a
# launch that made all its presses counts.
lat_launch() {
  round "$1" || {
    echo "$1: the probe failed, tried again" >> "$tmp/failed.log"
    round "$1" || { echo "$1: the probe failed twice" >&2; cat "$tmp/probe.log" >&2; exit 1; }
  }
  cat "$LAT_OUT" >> "$tmp/$1.$LAT_ROUND"
}

# "FIGURE [LOW, HIGH]" of lat_pooled's line.
lat_shown() { awk '{ printf "%s [%s, %s]", $1, $2, $3 }'; }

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
    echo "  the --before build: p50 / the floor's $(lat_pooled game_before floor_tick 50 ratio | lat_shown)," \
      "p99 - the floor's $(lat_pooled game_before floor_tick 99 ms | lat_shown) ms"
  fi
  [ -z "${LAT_KEEP:-}" ] || { mkdir -p "$LAT_KEEP" && cp "$tmp"/*.[0-9]* "$LAT_KEEP"/; }
  return 0
}
