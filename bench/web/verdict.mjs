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

// The quantiles are the Harrell-Davis estimate, as on the desktop
// (bench/latency_lib.sh): the latencies come in steps (the page's timers in
// whole milliseconds, timestamps in steps of 0.1 ms), where a round's order
// statistic would jump and this weighted mean of them all moves smoothly.
function logGamma(x) {
  if (x < 0.5) return Math.log(Math.PI / Math.sin(Math.PI * x)) - logGamma(1 - x);
  const c = [0.99999999999980993, 676.5203681218851, -1259.1392167224028, 771.32342877765313,
             -176.61502916214059, 12.507343278686905, -0.13857109526572012, 9.9843695780195716e-6,
             1.5056327351493116e-7];
  x -= 1;
  let s = c[0];
  for (let i = 1; i < 9; ++i) s += c[i] / (x + i);
  const t = x + 7.5;
  return 0.5 * Math.log(2 * Math.PI) + (x + 0.5) * Math.log(t) - t + Math.log(s);
}

// The regularised incomplete beta function, by its continued fraction.
function incompleteBeta(a, b, x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(b, a, 1 - x);
  const tiny = (v) => (Math.abs(v) < 1e-300 ? 1e-300 : v);
  let c = 1, d = 1 / tiny(1 - ((a + b) * x) / (a + 1)), h = d;
  for (let m = 1; m <= 300; ++m) {
    let aa = (m * (b - m) * x) / ((a - 1 + 2 * m) * (a + 2 * m));
    d = 1 / tiny(1 + aa * d); c = tiny(1 + aa / c); h *= d * c;
    aa = (-(a + m) * (a + b + m) * x) / ((a + 2 * m) * (a + 1 + 2 * m));
    d = 1 / tiny(1 + aa * d); c = tiny(1 + aa / c);
    h *= d * c;
    if (Math.abs(d * c - 1) < 1e-12) break;
  }
  return (Math.exp(logGamma(a + b) - logGamma(a) - logGamma(b) + a * Math.log(x) + b * Math.log(1 - x)) * h) / a;
}

// The p-th percentile (Harrell-Davis); 100 gives the largest.
export const pct = (values, p) => {
  const s = sorted(values);
  if (p >= 100) return s[s.length - 1];
  return weighted(s.map((v) => [v, 1]), p);
};

// The Harrell-Davis percentile of sorted [value, times] pairs, each value
// counted that many times.
function weighted(pairs, p) {
  const n = pairs.reduce((sum, [, m]) => sum + m, 0);
  const a = (p / 100) * (n + 1), b = (1 - p / 100) * (n + 1);
  let sum = 0, c = 0, last = 0;
  for (const [v, m] of pairs) {
    if (!m) continue;
    c += m;
    const next = incompleteBeta(a, b, c / n);
    sum += v * (next - last);
    last = next;
  }
  return sum;
}

// The budgets of key to picture are judged on all the presses of the run
// together, as bench/latency_lib.sh judges them on the desktop, in the same
// way to the last step (its comment says why): the subject's p-th percentile
// over the floor's ("ratio") or minus it ("ms"), and its interval of 90 %
// from a paired bootstrap of the rounds, widened by sqrt(R / (R - 1)). The
// generator is the minimal standard one, seeded alike, so the same presses
// give the same interval on both. subject[r] and floor[r] hold round r's
// latencies.
export function pooledInterval(subject, floor, p, how, resamples = 1000) {
  const rounds = subject.length;
  const presses = (lists) => lists.flatMap((v, r) => v.map((x) => [x, r])).sort((x, y) => x[0] - y[0]);
  const a = presses(subject), b = presses(floor);
  const figure = (drawn) => {
    const qa = weighted(a.map(([x, r]) => [x, drawn[r]]), p), qb = weighted(b.map(([x, r]) => [x, drawn[r]]), p);
    return how === "ratio" ? qa / qb : qa - qb;
  };
  const value = figure(Array(rounds).fill(1));
  let seed = 1;
  const random = () => (seed = (16807 * seed) % 2147483647) / 2147483647;
  const figures = [];
  for (let k = 0; k < resamples; ++k) {
    const drawn = Array(rounds).fill(0);
    for (let i = 0; i < rounds; ++i) ++drawn[Math.floor(random() * rounds)];
    figures.push(figure(drawn));
  }
  figures.sort((x, y) => x - y);
  const widen = Math.sqrt(rounds / (rounds - 1));
  return { value, low: value - widen * (value - figures[Math.floor(0.05 * resamples)]),
           high: value + widen * (figures[Math.floor(0.95 * resamples) - 1] - value), rounds,
           presses: a.length };
}

// A budget's line of pooledInterval's figure: "VERDICT: what value [low, high] ...".
export function pooledBudgetLine(what, i, limit, against, unit = "x") {
  const verdict = i.high <= limit ? "PASS" : i.low > limit ? "FAIL" : "UNSURE";
  console.log(`${verdict}: ${what} ${i.value.toFixed(3)}${unit} [${i.low.toFixed(3)}, ${i.high.toFixed(3)}], ` +
              `${i.presses} presses each, ${i.rounds} rounds resampled, 90 % ${against} (goal ${limit.toFixed(1)}${unit})`);
  return verdict;
}

