// Computations cut into slices: the same answer as at once, the page's turn between slices,
// and loops that may be cut every so many items.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ITEMS_PER_STEP,
  each_in_steps,
  finish_at_once,
  finish_in_turns,
  finish_in_turns_unless,
  kept_in_steps,
  next_turn,
  turns_unless,
  type Steps,
} from './work_in_turns';

function* counted(log: string[], cuts: number): Steps<number> {
  for (let cut = 0; cut < cuts; cut += 1) {
    log.push(`step ${cut}`);
    yield;
  }
  log.push('done');
  return cuts * 10;
}

function cuts_of(steps: Steps<unknown>): number {
  let cuts = 0;
  while (!steps.next().done) cuts += 1;
  return cuts;
}

describe('next_turn', () => {
  it('answers every turn asked for, in the order asked, each in a later task', async () => {
    const order: number[] = [];
    let same_task = true;
    const turns = Array.from({ length: 500 }, (_, index) => next_turn().then(() => order.push(index)));
    void Promise.resolve().then(() => (same_task = order.length === 0));
    await Promise.all(turns);
    expect(same_task).toBe(true);
    expect(order).toEqual(Array.from({ length: 500 }, (_, index) => index));
    await next_turn(); // one more after all were answered
  });
});

describe('finish_in_turns', () => {
  it('gives the answer of the computation worked out at once', async () => {
    expect(finish_at_once(counted([], 3))).toBe(30);
    expect(await finish_in_turns(counted([], 3))).toBe(30);
    expect(await finish_in_turns(counted([], 0), 0)).toBe(0);
  });

  it('lets the page have its turn once a slice has used its time', async () => {
    const log: string[] = [];
    const answer = finish_in_turns(counted(log, 3), 0);
    // With no time for a slice, only the first step runs before the page's turn.
    expect(log).toEqual(['step 0']);
    // The rest waits for a later task: what is already queued as microtasks runs first.
    for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
    expect(log).toEqual(['step 0']);
    expect(await answer).toBe(30);
    expect(log).toEqual(['step 0', 'step 1', 'step 2', 'done']);
  });

  it('gives a failure of the computation as its answer', async () => {
    function* failing(): Steps<number> {
      yield;
      throw new Error('no figures');
    }
    await expect(finish_in_turns(failing(), 0)).rejects.toThrow('no figures');
  });
});

describe('finish_in_turns_unless', () => {
  it('gives the answer when it is never stopped', async () => {
    const log: string[] = [];
    expect(await finish_in_turns_unless(counted(log, 3), () => false, 0)).toBe(30);
    expect(log).toEqual(['step 0', 'step 1', 'step 2', 'done']);
  });

  it('drops the computation at the first turn after it is stopped', async () => {
    const log: string[] = [];
    let stop = false;
    function* watched(): Steps<number> {
      try {
        return yield* counted(log, 3);
      } finally {
        log.push('closed');
      }
    }
    const answer = finish_in_turns_unless(watched(), () => stop, 0);
    expect(log).toEqual(['step 0']);
    stop = true;
    expect(await answer).toBeNull();
    expect(log).toEqual(['step 0', 'closed']);
  });

  it('answers a computation finished within one slice, stopped or not', async () => {
    expect(await finish_in_turns_unless(counted([], 0), () => true, 0)).toBe(0);
    expect(await finish_in_turns_unless(counted([], 3), () => true, 60_000)).toBe(30);
  });
});

describe('turns_unless', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  // Steps that each take 3 ms of a clock the test moves.
  function* timed(clock: { now: number }, log: string[], name: string, steps: number): Steps<string> {
    for (let step = 0; step < steps; step += 1) {
      clock.now += 3;
      log.push(`${name} ${step}`);
      yield;
    }
    return name;
  }

  it('runs one clock across computations: a slice begun in one ends in the next', async () => {
    const clock = { now: 0 };
    vi.spyOn(performance, 'now').mockImplementation(() => clock.now);
    const log: string[] = [];
    const turns = turns_unless(() => false, 8);
    // 6 ms of an 8 ms slice: the first computation ends within it.
    expect(await turns.finish(timed(clock, log, 'a', 2))).toBe('a');
    const second = turns.finish(timed(clock, log, 'b', 3));
    // 9 ms into the slice after the second one's first step: the page has its turn there.
    expect(log).toEqual(['a 0', 'a 1', 'b 0']);
    for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
    expect(log).toEqual(['a 0', 'a 1', 'b 0']);
    expect(await second).toBe('b');
    expect(log).toEqual(['a 0', 'a 1', 'b 0', 'b 1', 'b 2']);
  });

  it('drops each computation at the first turn after it is stopped, and answers those finished within a slice', async () => {
    let stop = false;
    const turns = turns_unless(() => stop, 0);
    const log: string[] = [];
    expect(await turns.finish(counted(log, 0))).toBe(0);
    const answer = turns.finish(counted(log, 3));
    stop = true;
    expect(await answer).toBeNull();
    expect(log).toEqual(['done', 'step 0']);
    expect(await turns_unless(() => true, 60_000).finish(counted([], 2))).toBe(20);
  });
});

describe('each_in_steps', () => {
  it.each([
    [0, 0],
    [1, 0],
    [ITEMS_PER_STEP - 1, 0],
    [ITEMS_PER_STEP, 1],
    [ITEMS_PER_STEP + 1, 1],
    [2 * ITEMS_PER_STEP, 2],
    [2 * ITEMS_PER_STEP + 7, 2],
  ])('handles %i items in order, with %i points to cut', (count, cuts) => {
    const items = Array.from({ length: count }, (_, index) => index);
    const seen: number[] = [];
    expect(cuts_of(each_in_steps(items, (item) => seen.push(item)))).toBe(cuts);
    expect(seen).toEqual(items);
  });

  it('keeps the items that pass, in order, as filter does', () => {
    const items = Array.from({ length: 3 * ITEMS_PER_STEP + 5 }, (_, index) => index);
    const odd = (item: number) => item % 2 === 1;
    expect(finish_at_once(kept_in_steps(items, odd))).toEqual(items.filter(odd));
    expect(finish_at_once(kept_in_steps([], odd))).toEqual([]);
  });
});
