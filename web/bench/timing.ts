// Timings of benchmark runs, kept by measurement and side ("store" or "direct"), and the
// table of medians (with the store-over-direct ratio) printed when a file ends.

const samples = new Map<string, Map<string, number[]>>();

function keep(measure: string, side: string, ms: number): void {
  if (!samples.has(measure)) samples.set(measure, new Map());
  const sides = samples.get(measure) as Map<string, number[]>;
  if (!sides.has(side)) sides.set(side, []);
  (sides.get(side) as number[]).push(ms);
}

/** Keeps a time measured elsewhere (for example inside the desktop window). */
export function record_sample(measure: string, side: string, ms: number): void {
  keep(measure, side, ms);
}

/** Times one asynchronous run. */
export async function timed(measure: string, side: string, run: () => Promise<unknown>): Promise<void> {
  const start = performance.now();
  await run();
  keep(measure, side, performance.now() - start);
}

/** Times one synchronous run. */
export function record_time(measure: string, side: string, run: () => unknown): void {
  const start = performance.now();
  run();
  keep(measure, side, performance.now() - start);
}

/**
 * A fixed number of runs after one warm-up run. With `print`, the figures of that
 * measurement are printed when the runs end (benchmark files run no suite hooks). A run that
 * throws, the warm-up included, fails the file: the runner would otherwise keep a warm-up's
 * error to itself and report the benchmark as run.
 */
export function bench_options(iterations: number, print?: string, after?: () => Promise<void>) {
  return {
    iterations,
    time: 0,
    warmupIterations: 1,
    warmupTime: 0,
    throws: true,
    teardown: async (_task: unknown, mode: 'warmup' | 'run') => {
      if (mode !== 'run') return;
      if (print) print_figures(print);
      await after?.();
    },
  };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Prints the median of a measurement's sides, and the store/direct ratio where both exist. */
export function print_figures(measure: string): void {
  const sides = samples.get(measure);
  if (!sides) return;
  const parts = [...sides].map(([side, values]) => `${side} ${median(values).toFixed(2)} ms`);
  const store = sides.get('store');
  const direct = sides.get('direct');
  if (store && direct) parts.push(`ratio store/direct ${(median(store) / median(direct)).toFixed(2)}`);
  const counted = store ?? direct ?? [...sides.values()][0] ?? [];
  console.log(`[figures] ${measure}: median ${parts.join(', ')} (${counted.length} runs)`);
}

/** Runs a set-up once, however many benchmarks wait for it. */
export function once<T>(setup: () => Promise<T>): () => Promise<T> {
  let done: Promise<T> | null = null;
  return () => {
    done ??= setup();
    return done;
  };
}

function median_of(measure: string, side: string): number | null {
  const values = samples.get(measure)?.get(side);
  return values && values.length > 0 ? median(values) : null;
}

/**
 * Prints the median of `side` in measurement `top` over that of `bottom_side` in `bottom`
 * (the same side unless given), beside its goal when there is one.
 */
export function ratio_line(
  title: string,
  top: string,
  bottom: string,
  side: string,
  goal?: number,
  bottom_side: string = side,
): void {
  const a = median_of(top, side);
  const b = median_of(bottom, bottom_side);
  if (a === null || b === null || b === 0) return;
  const ratio = a / b;
  const verdict = goal === undefined ? '' : `; goal within ${goal}x: ${ratio <= goal ? 'met' : 'not met'}`;
  console.log(`[figures] ${title}: ${a.toFixed(2)} ms over ${b.toFixed(2)} ms, ratio ${ratio.toFixed(2)}${verdict}`);
}

/**
 * Prints a figure beside its goal (met when the figure is at most the goal) and the figure
 * measured before the work on it; when the goal is not met, why, if the bench knows.
 */
export function goal_line(
  title: string,
  figure: number,
  unit: string,
  goal: number,
  before: string,
  why_not?: string,
): void {
  const shown = (value: number) => `${value.toFixed(unit === 'x' ? 1 : 0)}${unit === 'x' ? 'x' : ` ${unit}`}`;
  const met = figure <= goal;
  console.log(
    `[figures] ${title}: ${shown(figure)}; goal at most ${shown(goal)}: ${met ? 'met' : 'not met'} (before: ${before})` +
      (!met && why_not ? `; why: ${why_not}` : ''),
  );
}

/** The median of a measurement's side, or null when it was not measured. */
export function median_sample(measure: string, side: string): number | null {
  return median_of(measure, side);
}

/**
 * The benchmark options of a list page's opening: prints the time until every record is listed,
 * then the first rows' median beside their goal (and the whole list's beside its own, if given),
 * with why the first rows miss their goal when the bench knows.
 */
export function first_rows_options(
  measures: { first_rows: string; whole_list: string },
  title: string,
  goal_ms: number,
  before: string,
  whole_list?: { goal_ms: number; before: string },
  why_not?: string,
) {
  return bench_options(5, measures.first_rows, () => {
    print_figures(measures.whole_list);
    const first_rows = median_sample(measures.first_rows, 'window');
    if (first_rows !== null) goal_line(title, first_rows, 'ms', goal_ms, before, why_not);
    const whole = median_sample(measures.whole_list, 'window');
    if (whole_list && whole !== null)
      goal_line(`${title}, every record listed`, whole, 'ms', whole_list.goal_ms, whole_list.before);
    return Promise.resolve();
  });
}
