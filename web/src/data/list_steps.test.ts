// Lists made and ordered in steps: the same lists as map and the platform's stable sort, at
// every length around the points where the work may be cut.
import { describe, expect, it } from 'vitest';
import { mapped_in_steps, sorted_in_steps } from './list_steps';
import { ITEMS_PER_STEP, finish_at_once, finish_in_turns, type Steps } from './work_in_turns';

interface Item {
  key: number;
  /** Where the item came in: tells items with equal keys apart. */
  at: number;
}

// `count` items whose keys repeat every `kinds` items, in a scrambled order.
function items_of(count: number, kinds: number): Item[] {
  return Array.from({ length: count }, (_, at) => ({ key: (at * 7919) % kinds, at }));
}

const by_key = (a: Item, b: Item) => a.key - b.key;

function cuts_of(steps: Steps<unknown>): number {
  let cuts = 0;
  while (!steps.next().done) cuts += 1;
  return cuts;
}

const LENGTHS = [
  0,
  1,
  2,
  ITEMS_PER_STEP - 1,
  ITEMS_PER_STEP,
  ITEMS_PER_STEP + 1,
  2 * ITEMS_PER_STEP,
  3 * ITEMS_PER_STEP + 1,
  5 * ITEMS_PER_STEP + 17,
  1_000,
];

describe('sorted_in_steps', () => {
  it.each(LENGTHS.flatMap((count) => [1, 3, 50, 10_000].map((kinds) => [count, kinds])))(
    'orders %i items with %i different keys as the stable sort does',
    (count, kinds) => {
      const items = items_of(count, kinds);
      const before = [...items];
      const sorted = finish_at_once(sorted_in_steps(items, by_key));
      expect(sorted).toEqual([...items].sort(by_key));
      // Equal keys stay in the order they came in.
      sorted.forEach((item, index) => {
        if (index > 0 && sorted[index - 1].key === item.key) expect(sorted[index - 1].at).toBeLessThan(item.at);
      });
      // The list given is left as it was.
      expect(items).toEqual(before);
    },
  );

  it('orders by every key of a comparison, as the stable sort does', () => {
    const rows = Array.from({ length: 4 * ITEMS_PER_STEP + 3 }, (_, at) => ({
      days: at % 4,
      due: ['2026-03-01', '', '2026-01-15'][at % 3],
      number: `INV-${(at * 31) % 17}`,
      at,
    }));
    const compare = (a: (typeof rows)[number], b: (typeof rows)[number]) =>
      b.days - a.days ||
      (a.due || '9999-12-31').localeCompare(b.due || '9999-12-31') ||
      a.number.localeCompare(b.number);
    expect(finish_at_once(sorted_in_steps(rows, compare))).toEqual([...rows].sort(compare));
  });

  it('may be cut between runs and while merging, and gives the same list in turns', async () => {
    const items = items_of(4 * ITEMS_PER_STEP, 5);
    // Once after each of the four runs, and at most once per run's worth of merged items: two
    // merges of two runs, then one of both halves.
    const cuts = cuts_of(sorted_in_steps(items, by_key));
    expect(cuts).toBeGreaterThan(4 + 2);
    expect(cuts).toBeLessThanOrEqual(4 + 2 * 2 + 4);
    expect(cuts_of(sorted_in_steps(items.slice(0, ITEMS_PER_STEP - 1), by_key))).toBe(1);
    expect(await finish_in_turns(sorted_in_steps(items, by_key), 0)).toEqual([...items].sort(by_key));
  });
});

describe('mapped_in_steps', () => {
  it.each(LENGTHS)('makes %i items in order, as map does', (count) => {
    const items = items_of(count, 10);
    const make = (item: Item) => `${item.key}:${item.at}`;
    expect(finish_at_once(mapped_in_steps(items, make))).toEqual(items.map(make));
  });
});
