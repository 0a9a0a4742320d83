// Transactions aborted for colliding with others run again a bounded number of times.
import { describe, expect, it } from 'vitest';
import { is_retryable, with_retries } from '../src/database/retry.js';

const failure = (code: string) => Object.assign(new Error(`failure ${code}`), { code });

describe('retries of collisions', () => {
  it.each([
    ['a deadlock', '40P01', true],
    ['a serialization failure', '40001', true],
    ['an overlapping appointment', '23P01', false],
    ['a refusal of row security', '42501', false],
  ])('%s is retried: %s', (_name, code, retried) => {
    expect(is_retryable(failure(code))).toBe(retried);
  });

  it('runs again until the work goes through', async () => {
    const runs: number[] = [];
    const result = await with_retries({ attempts: 4, backoff_ms: 0 }, async (attempt) => {
      runs.push(attempt);
      if (attempt < 3) throw failure('40P01');
      return 'done';
    });
    expect([result, runs]).toEqual(['done', [1, 2, 3]]);
  });

  it('gives up after the last attempt with the last failure', async () => {
    let runs = 0;
    const last = with_retries({ attempts: 3, backoff_ms: 0 }, async () => {
      runs += 1;
      throw failure(runs === 3 ? '40001' : '40P01');
    });
    await expect(last).rejects.toMatchObject({ code: '40001' });
    expect(runs).toBe(3);
  });

  it('passes other failures on at once', async () => {
    let runs = 0;
    const refused = with_retries({ attempts: 4, backoff_ms: 0 }, async () => {
      runs += 1;
      throw failure('23P01');
    });
    await expect(refused).rejects.toMatchObject({ code: '23P01' });
    expect(runs).toBe(1);
  });
});
