// The write gate of the desktop runtime: every data-store operation is tracked while it
// runs, and an update install can freeze the store and wait for what is in flight.
import { is_desktop_runtime } from '../../host/runtime';
import {
  DRAIN_FAILED_MESSAGE,
  UPDATE_IN_PROGRESS_MESSAGE,
  UPDATE_PREPARING_MESSAGE,
  UPDATES_DESKTOP_ONLY_MESSAGE,
} from './messages';

const DRAIN_TIMEOUT_MS = 30_000;

interface Pending {
  promise: Promise<unknown>;
}

const pending = new Set<Pending>();
let frozen = false;

/** Runs one data-store operation through the gate (desktop runtime only). */
export function run_tracked_write<T>(op: () => Promise<T>): Promise<T> {
  if (!is_desktop_runtime()) {
    // A function that fails before it returns a promise still fails as a rejection, as it
    // does on the desktop.
    try {
      return Promise.resolve(op());
    } catch (error) {
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the failure passes on as it was thrown, as on the desktop
      return Promise.reject(error);
    }
  }
  if (frozen) return Promise.reject(new Error(UPDATE_PREPARING_MESSAGE));
  // Started on a later turn so that it is in the pending set before any of it runs.
  const promise = Promise.resolve().then(op);
  const entry: Pending = { promise };
  pending.add(entry);
  const settle = () => {
    pending.delete(entry);
  };
  promise.then(settle, settle);
  return promise;
}

/**
 * Freezes the store for an update install and waits (at most 30 seconds) for the
 * operations in flight. Resolves with the release function that opens the gate again.
 */
export async function drain_writes_for_update(timeout_ms: number = DRAIN_TIMEOUT_MS): Promise<() => void> {
  if (!is_desktop_runtime()) throw new Error(UPDATES_DESKTOP_ONLY_MESSAGE);
  if (frozen) throw new Error(UPDATE_IN_PROGRESS_MESSAGE);
  frozen = true;
  const waiting = [...pending].map((entry) => entry.promise);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timed_out = new Promise<'timeout'>((resolve) => {
    timer = setTimeout(() => resolve('timeout'), timeout_ms);
  });
  const outcome = await Promise.race([Promise.allSettled(waiting), timed_out]);
  clearTimeout(timer);
  if (outcome === 'timeout' || outcome.some((result) => result.status === 'rejected')) {
    frozen = false;
    throw new Error(DRAIN_FAILED_MESSAGE);
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    frozen = false;
  };
}

/** Whether the gate is frozen for an update. */
export function writes_frozen(): boolean {
  return frozen;
}
