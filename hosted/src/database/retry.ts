// Transactions that the database aborted because they collided with others (a serialization
// failure, a deadlock) are run again from the start a bounded number of times; the last
// failure is answered with its own code.
import { setTimeout as wait } from 'node:timers/promises';

export const RETRYABLE_CODES = new Set(['40001', '40P01']);

export function is_retryable(error: unknown): boolean {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' && RETRYABLE_CODES.has(code);
}

export interface RetryPolicy {
  /** Runs in all, the first included. */
  attempts: number;
  /** Pause before run n+1 is up to n times this (a random part of it, so that colliders part). */
  backoff_ms: number;
}

export const DEFAULT_RETRY: RetryPolicy = { attempts: 4, backoff_ms: 20 };

export async function with_retries<T>(
  policy: RetryPolicy,
  run: (attempt: number) => Promise<T>,
  retryable: (error: unknown) => boolean = is_retryable,
): Promise<T> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await run(attempt);
    } catch (error) {
      if (attempt >= policy.attempts || !retryable(error)) throw error;
      if (policy.backoff_ms > 0) await wait(Math.random() * policy.backoff_ms * attempt);
    }
  }
}
