# shellcheck shell=bash
# One way for every desktop benchmark to judge a budget, sourced by the
# scripts: each round gives one paired figure (the subject against its floor
# measured beside it), and the verdict comes from the interval the median of
# those figures lies in with at least 90 % confidence, by the sign test (the
# k-th smallest and k-th largest, k from the binomial tail; no assumption on
# how the machine's noise is spread):
#   PASS    the whole interval is within the budget;
#   FAIL    the whole interval is past it;
#   UNSURE  the interval straddles it: the machine's noise is wider than the
#           margin, and more rounds would narrow it.
# With fewer than 5 figures no interval reaches 90 %: the lowest and highest
# bound it, with the confidence they give printed, and the verdict is UNSURE. bench/web/verdict.mjs is the same
# for the browser's benches.

# The median, the interval's ends and its confidence (%) of the numbers on
# standard input, and how many: "MEDIAN LOW HIGH CONFIDENCE N".
bv_interval() {
  sort -g | awk '
    { v[++n] = $1 }
    END {
      if (n == 0) { print "0 0 0 0 0"; exit }
      med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      # The largest k (at least 1) whose tail P(X < k), X ~ Binomial(n, 1/2),
      # is at most 5 %: the k-th from each end bound the median.
      k = 1; term = 0.5 ^ n; tail = term
      while (k < n / 2) {
        term = term * (n - k + 1) / k
        if (tail + term > 0.05) break
        tail += term; ++k
      }
      lo = v[k]; hi = v[n + 1 - k]
      printf "%.4g %.4g %.4g %.1f %d\n", med, lo, hi, 100 * (1 - 2 * tail), n
    }'
}

# The verdict of an interval against an upper budget: LOW HIGH LIMIT.
bv_verdict() {
  awk -v lo="$1" -v hi="$2" -v max="$3" 'BEGIN { print (hi <= max) ? "PASS" : (lo > max) ? "FAIL" : "UNSURE" }'
}

# bv_budget LABEL LIMIT_TEXT LIMIT < FIGURES: one line with the median, the
# interval and the verdict; sets BV_VERDICT.
bv_budget() {
  local med lo hi conf n
  read -r med lo hi conf n < <(bv_interval)
  if [ "$n" = 0 ]; then
    printf '%-48s no figures: no verdict\n' "$1"
    BV_VERDICT=NONE
    return 0
  fi
  BV_VERDICT=$(bv_verdict "$lo" "$hi" "$3")
  awk -v c="$conf" 'BEGIN { exit !(c < 90) }' && BV_VERDICT=UNSURE
  printf '%-48s %6s [%s, %s] %2d rounds, %s%%   budget %-8s %s\n' "$1" "$med" "$lo" "$hi" "$n" "$conf" \
    "$2" "$BV_VERDICT"
}

# The per-round ratios of column C of two files of rounds, line by line.
bv_paired() {  # FILE_A FILE_B [COLUMN]
  paste -d' ' <(awk -v c="${3:-1}" '{ print $c }' "$1") <(awk -v c="${3:-1}" '{ print $c }' "$2") |
    awk '$2 > 0 { printf "%.4f\n", $1 / $2 }'
}

# bv_floor LABEL GOAL < FLOOR_FIGURES: the floor a goal stops at, printed
# under the goal's line with where it lies: past the goal (its whole
# interval), at it (straddling) or within it. Past or at the goal, no subject
# that pays for the floor's work can be sure to meet the goal: the budget on
# the next line is set against the floor.
bv_floor() {
  local med lo hi conf n where
  read -r med lo hi conf n < <(bv_interval)
  case $(bv_verdict "$lo" "$hi" "$2") in
    FAIL) where="past the goal; the next budget is set against the floor" ;;
    UNSURE) where="at the goal; the next budget is set against the floor" ;;
    *) where="within the goal" ;;
  esac
  printf '  (its floor, %s: %s [%s, %s]: %s)\n' "$1" "$med" "$lo" "$hi" "$where"
}

# bv_goal_at_floor LABEL LIMIT_TEXT < FIGURES: a goal that no subject doing
# the work its floor must do can be held to (the floor alone takes all but a
# sliver of the goal's margin): its median and interval with the verdict
# FLOOR, the budget left to the line against the floor that follows.
bv_goal_at_floor() {
  local med lo hi conf n
  read -r med lo hi conf n < <(bv_interval)
  printf '%-48s %6s [%s, %s] %2d rounds, %s%%   goal   %-8s %s\n' "$1" "$med" "$lo" "$hi" "$n" "$conf" \
    "$2" FLOOR
}

# bv_figure LABEL < FIGURES: a figure with no budget, its median and interval.
bv_figure() {
  local med lo hi conf n
  read -r med lo hi conf n < <(bv_interval)
  printf '%-48s %6s [%s, %s] %2d rounds, %s%%\n' "$1" "$med" "$lo" "$hi" "$n" "$conf"
}

# The q-quantile of the numbers in FILE and the ranks that bound it with at
# least 90 % confidence (the binomial's normal approximation, for the
# thousands of present intervals of a run): "VALUE LOW HIGH".
bv_quantile() {  # FILE Q
  sort -g "$1" | awk -v q="$2" '
    { v[++n] = $1 }
    END {
      i = int(n * q); if (i < 1) i = 1
      d = 1.645 * sqrt(n * q * (1 - q)) + 1
      lo = int(i - d); hi = int(i + d + 0.999)
      if (lo < 1) lo = 1
      if (hi > n) hi = n
      printf "%s %s %s\n", v[i], v[lo], v[hi]
    }'
}
