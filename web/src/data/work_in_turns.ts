// Long computations of the page cut into slices, so that the page draws and handles input
// between them. A computation is written once, as a generator that yields wherever it may be
// cut; it is then either finished at once (a plain function's answer) or a slice per task.

/** A computation that yields where it may be cut, and returns its answer. */
export type Steps<T> = Generator<void, T, void>;

/** How long one slice works before the page gets its turn: well under a frame. */
export const SLICE_MS = 8;

/** How many items a loop handles between two points where it may be cut. */
export const ITEMS_PER_STEP = 64;

/** The answer of a computation, worked out at once. */
export function finish_at_once<T>(steps: Steps<T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// One channel for every turn, kept for the page's life: a channel made per turn is referenced by
// nothing once its message is posted, and the web view may collect it before the message is
// delivered, leaving whatever waits for that turn waiting for ever. Each message answers the
// longest-waiting turn.
let turns: MessageChannel | null = null;
const waiting: (() => void)[] = [];

function turn_port(): MessagePort {
  if (turns !== null) return turns.port2;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => waiting.shift()?.();
  // Under Node (the tests) an open port would keep the process alive.
  (channel.port1 as { unref?: () => void }).unref?.();
  (channel.port2 as { unref?: () => void }).unref?.();
  turns = channel;
  return channel.port2;
}

/** Resolves in a later task, once the page has handled what waits (input, drawing). */
export function next_turn(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  const port = turn_port();
  return new Promise((resolve) => {
    waiting.push(resolve);
    port.postMessage(null);
  });
}

/**
 * The answer of a computation, worked out a slice per task: each slice goes on until it has
 * worked `slice_ms`, then lets the page have its turn. The answer is the same as at once.
 */
export async function finish_in_turns<T>(steps: Steps<T>, slice_ms = SLICE_MS): Promise<T> {
  return (await finish_in_turns_unless(steps, () => false, slice_ms)) as T;
}

/**
 * As `finish_in_turns`, but the computation is dropped, and the answer null, when `stopped()`
 * holds once the page has had its turn (what it was for has gone, or a newer one has begun).
 */
export function finish_in_turns_unless<T>(
  steps: Steps<T>,
  stopped: () => boolean,
  slice_ms = SLICE_MS,
): Promise<T | null> {
  return turns_unless(stopped, slice_ms).finish(steps);
}

/** Computations worked out one after another in slices of the page's time. */
export interface Turns {
  /** The answer of the computation, or null when it was dropped (see `turns_unless`). */
  finish<T>(steps: Steps<T>): Promise<T | null>;
}

/**
 * Works out computations one after another as `finish_in_turns_unless` does each, but with one
 * clock: a slice runs on from the end of one computation into the next (and over what the
 * caller does between them without waiting), so that a series of short computations still lets
 * the page have its turn every `slice_ms`. A computation is dropped, its answer null, when
 * `stopped()` holds once the page has had its turn.
 */
export function turns_unless(stopped: () => boolean, slice_ms = SLICE_MS): Turns {
  let started = performance.now();
  return {
    async finish<T>(steps: Steps<T>): Promise<T | null> {
      for (;;) {
        const step = steps.next();
        if (step.done) return step.value;
        if (performance.now() - started >= slice_ms) {
          await next_turn();
          if (stopped()) {
            steps.return(undefined as T);
            return null;
          }
          started = performance.now();
        }
      }
    },
  };
}

/**
 * Handles every item in order (with its place in `items`), with a point where the work may be cut
 * every `ITEMS_PER_STEP` items.
 */
export function* each_in_steps<T>(items: readonly T[], handle: (item: T, index: number) => void): Steps<void> {
  for (let index = 0; index < items.length; index += 1) {
    handle(items[index], index);
    if (index % ITEMS_PER_STEP === ITEMS_PER_STEP - 1) yield;
  }
}

/** The items that pass the test, in order (a `filter` that may be cut). */
export function* kept_in_steps<T>(items: readonly T[], test: (item: T) => boolean): Steps<T[]> {
  const kept: T[] = [];
  yield* each_in_steps(items, (item) => {
    if (test(item)) kept.push(item);
  });
  return kept;
}
