#!/usr/bin/env bash
# Sets the verdicts of several whole `make bench` logs side by side: one row
# a budget, one column a run, and whether the runs agree. A budget is any
# line that begins with "PASS:", "FAIL:", "UNSURE:" or "FLOOR:" (the browser's benches)
# or ends with one of those words (the desktop's); its name is the line with
# every figure taken out, so the same budget has the same name in every run.
# The status is 1 when some budget's verdict differs between the runs, or a
# budget is missing from one of them.
#
# Usage: bench/verdicts.sh LOG LOG...
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 LOG LOG..." >&2; exit 2; }
for log in "$@"; do [ -r "$log" ] || { echo "no log $log" >&2; exit 2; }; done

# "RUN<TAB>NAME<TAB>VERDICT" of every budget line of every log; the n-th
# line of the same name in a log is told apart by its number.
budgets() {
  local run=0 log
  for log in "$@"; do
    run=$((run + 1))
    sed 's/\x1b\[[0-9;]*m//g' "$log" | awk -v run="$run" '
      function name_of(text,   n, i, w, out) {
        n = split(text, w, /[ \t]+/)
        out = ""
        for (i = 1; i <= n; ++i) {
          if (w[i] == "") continue
          # A figure is a word with a digit in it: it moves from run to run.
          out = out (out == "" ? "" : " ") (w[i] ~ /[0-9]/ ? "#" : w[i])
        }
        return out
      }
      {
        line = $0; verdict = ""
        if (match(line, /^(PASS|FAIL|UNSURE|FLOOR):/)) {
          verdict = substr(line, 1, RLENGTH - 1); line = substr(line, RLENGTH + 1)
        } else if (match(line, /[ :](PASS|FAIL|UNSURE|FLOOR)$/)) {
          verdict = substr(line, RSTART + 1); line = substr(line, 1, RSTART)
        }
        if (verdict == "") next
        name = name_of(line)
        seen[name]++
        suffix = (seen[name] > 1) ? " (" seen[name] ")" : ""
        printf "%d\t%s%s\t%s\n", run, name, suffix, verdict
      }'
  done
}

budgets "$@" | awk -F '\t' -v runs=$# '
  !($2 in order) { order[$2] = ++names; name[names] = $2 }
  { verdict[$2, $1] = $3 }
  END {
    differ = 0
    for (i = 1; i <= names; ++i) {
      n = name[i]; row = ""; first = ""; same = 1
      for (r = 1; r <= runs; ++r) {
        v = ((n, r) in verdict) ? verdict[n, r] : "-"
        row = row sprintf(" %-6s", v)
        if (r == 1) first = v; else if (v != first) same = 0
        if (v == "-") same = 0
      }
      if (!same) differ++
      # Shown up to its first run of figures.
      shown = n
      if (match(shown, /# #/)) shown = substr(shown, 1, RSTART - 2)
      printf "%s  %s  %s\n", row, same ? "same " : "DIFFER", shown
    }
    printf "\n%d budgets, %d runs: %s\n", names, runs,
      differ ? differ " with verdicts that differ between runs" : "every verdict the same in every run"
    exit differ ? 1 : 0
  }'
