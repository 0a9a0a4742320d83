// Lists made and ordered in steps that may be cut (see work_in_turns.ts): a map, and a sort
// that gives exactly what the platform's stable sort gives, for the long lists of the owner's
// pages (every open invoice, every deal and lead) that would otherwise hold the page at once.
import { ITEMS_PER_STEP, each_in_steps, type Steps } from './work_in_turns';

/** Each item made into another, in order (a `map` that may be cut). */
export function* mapped_in_steps<T, U>(items: readonly T[], make: (item: T) => U): Steps<U[]> {
  const made: U[] = [];
  yield* each_in_steps(items, (item) => {
    made.push(make(item));
  });
  return made;
}

// Two ordered runs as one: an item of the right run goes first only when it is strictly before
// the left one, so items that compare equal keep the order they came in.
function* merged<T>(left: readonly T[], right: readonly T[], compare: (a: T, b: T) => number): Steps<T[]> {
  const out: T[] = [];
  let l = 0;
  let r = 0;
  while (l < left.length && r < right.length) {
    if (compare(right[r], left[l]) < 0) {
      out.push(right[r]);
      r += 1;
    } else {
      out.push(left[l]);
      l += 1;
    }
    if (out.length % ITEMS_PER_STEP === 0) yield;
  }
  for (; l < left.length; l += 1) out.push(left[l]);
  for (; r < right.length; r += 1) out.push(right[r]);
  return out;
}

/**
 * A new list of the items in the order `compare` gives, items that compare equal in the order
 * they came in: the same list as `[...items].sort(compare)`. Runs of `ITEMS_PER_STEP` items are
 * sorted by the platform, then merged two by two, with a point where the work may be cut every
 * `ITEMS_PER_STEP` items.
 */
export function* sorted_in_steps<T>(items: readonly T[], compare: (a: T, b: T) => number): Steps<T[]> {
  let runs: T[][] = [];
  for (let start = 0; start < items.length; start += ITEMS_PER_STEP) {
    runs.push(items.slice(start, start + ITEMS_PER_STEP).sort(compare));
    yield;
  }
  while (runs.length > 1) {
    const next: T[][] = [];
    for (let index = 0; index + 1 < runs.length; index += 2)
      next.push(yield* merged(runs[index], runs[index + 1], compare));
    if (runs.length % 2 === 1) next.push(runs[runs.length - 1]);
    runs = next;
  }
  return runs[0] ?? [];
}
