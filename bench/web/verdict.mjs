// How the browser's benches judge a budget, as bench/verdict.sh does for the
// desktop's: each round gives one paired figure (the subject against its
// floor in the same round), and the verdict comes from the interval the
// median of those figures lies in with at least 90 % confidence, by the sign
// test: PASS when the whole interval is within the budget, FAIL when it is
// wholly past it, UNSURE when it straddles it (more rounds would narrow it)
// or when too few rounds (under 5) give no interval of 90 %. A goal set
// against a page without a cost the subject must pay (the browser's pad
// polling) is printed as FLOOR, with that floor (the page with the cost)
// under it, while the floor's interval is not wholly within the goal; the
// goal is then judged against the floor, on a line of its own.

const sorted = (values) => [...values].sort((a, b) => a - b);

export const median = (values) => {
  const s = sorted(values);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The median's interval: the k-th smallest and largest, k the largest (at
// least 1) whose binomial tail P(X < k), X ~ Binomial(n, 1/2), is at most 5 %.
export function interval(values) {
  const s = sorted(values);
  const n = s.length;
  let k = 1;
  let term = 0.5 ** n;
  let tail = term;
  while (k < n / 2) {
    term = (term * (n - k + 1)) / k;
    if (tail + term > 0.05) break;
    tail += term;
    ++k;
  }
  return { median: median(s), low: s[k - 1], high: s[n - k], confidence: 100 * (1 - 2 * tail), n };
}

export const verdictOf = ({ low, high, confidence }, limit) =>
  confidence < 90 ? "UNSURE" : high <= limit ? "PASS" : low > limit ? "FAIL" : "UNSURE";

const show = (i, unit) =>
  `${i.median.toFixed(2)}${unit} [${i.low.toFixed(2)}, ${i.high.toFixed(2)}], ${i.n} rounds, ` +
  `${i.confidence.toFixed(1)} %`;

// One budget's line: "VERDICT: what median [low, high] ... (goal ...)".
export function budgetLine(what, values, limit, against, unit = "x") {
  const i = interval(values);
  const verdict = verdictOf(i, limit);
  console.log(`${verdict}: ${what} ${show(i, unit)} ${against} (goal ${limit.toFixed(1)}${unit})`);
  return verdict;
}

// A goal whose floor may lie past it: judged as budgetLine does while the
// floor's whole interval is within the goal, else (the floor at or past
// it) printed as FLOOR, its figure shown, the verdict left to the budget
// against the floor. Then the floor.
export function goalLine(what, values, limit, against, floorWhat, floorValues, unit = "x") {
  if (verdictOf(interval(floorValues), limit) === "PASS") budgetLine(what, values, limit, against, unit);
  else
    console.log(`FLOOR: ${what} ${show(interval(values), unit)} ${against} (goal ${limit.toFixed(1)}${unit}: ` +
                "its floor is at or past it; budgeted against the floor below)");
  floorLine(floorWhat, floorValues, limit, unit);
}

// The q-quantile of values, the bench's way (the floor(q n)-th smallest),
// and the ranks about it that hold it with 95 % confidence (the binomial's
// normal approximation, for hundreds of frames).
export function quantileInterval(values, q) {
  const s = sorted(values);
  const n = s.length;
  const i = Math.min(n - 1, Math.floor(q * n));
  const d = 1.96 * Math.sqrt(n * q * (1 - q));
  return { value: s[i], low: s[Math.max(0, Math.floor(i - d))], high: s[Math.min(n - 1, Math.ceil(i + d))], n };
}

// A budget on the ratio of two quantiles, each over all the frames of all
// the rounds (interleaved, so both saw the same machine): one round's p99
// of a hundred frames is its slowest frame, one stall. The ratio's interval
// joins the two 95 % intervals, so it holds with at least 90 %.
export function quantileRatioLine(what, subject, baseline, q, limit, against, unit = "x") {
  const a = quantileInterval(subject, q), b = quantileInterval(baseline, q);
  const i = { value: a.value / b.value, low: a.low / b.high, high: a.high / b.low };
  const verdict = i.high <= limit ? "PASS" : i.low > limit ? "FAIL" : "UNSURE";
  console.log(`${verdict}: ${what} ${i.value.toFixed(2)}${unit} [${i.low.toFixed(2)}, ${i.high.toFixed(2)}], ` +
              `of ${a.n} and ${b.n} frames, >= 90 % ${against} (goal ${limit.toFixed(1)}${unit})`);
  return verdict;
}

// A floor under a goal, printed below its line with where it lies: past the
// goal (its whole interval), at it (straddling) or within it. Past or at the
// goal, no page doing the floor's work can be sure to meet the goal, and the
// goal is budgeted against the floor too.
export function floorLine(what, values, limit, unit = "x") {
  const i = interval(values);
  const where = { FAIL: "past the goal", UNSURE: "at the goal", PASS: "within the goal" }[verdictOf(i, limit)];
  console.log(`  (its floor, ${what}: ${show(i, unit)}: ${where})`);
  return where !== "within the goal";
}
