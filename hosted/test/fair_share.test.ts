// How the database connections are shared: a cap per key, turns among waiting keys, a bound on
// the wait.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BusyError, FairShare, type Release } from '../src/database/fair_share.js';

/** Resolves once every promise callback queued so far has run. */
const settle = () => new Promise<void>((done) => setImmediate(done));

function tracked(share: FairShare, key: string, granted: string[]): Promise<Release> {
  return share.acquire(key).then((release) => {
    granted.push(key);
    return release;
  });
}

afterEach(() => {
  vi.useRealTimers();
});

describe('fair share of connections', () => {
  it('one key holds at most its share while another key is served at once', async () => {
    const share = new FairShare({ capacity: 4, per_key: 2, wait_limit_ms: 0 });
    const granted: string[] = [];
    const big = [0, 1, 2, 3, 4].map(() => tracked(share, 'company-a', granted));
    await settle();
    expect(granted).toEqual(['company-a', 'company-a']);
    const small = tracked(share, 'company-b', granted);
    await settle();
    expect(granted).toEqual(['company-a', 'company-a', 'company-b']);
    expect(share.holding('company-a')).toBe(2);
    expect(share.queued()).toBe(3);
    (await small)();
    (await big[0])();
    await settle();
    expect(granted).toEqual(['company-a', 'company-a', 'company-b', 'company-a']);
    expect(share.holding()).toBe(2);
  });

  it('when connections are short, waiting keys take turns, one request each', async () => {
    const share = new FairShare({ capacity: 1, per_key: 1, wait_limit_ms: 0 });
    const granted: string[] = [];
    const releases: Release[] = [];
    const take = (key: string) =>
      void share.acquire(key).then((release) => {
        granted.push(key);
        releases.push(release);
      });
    for (const key of ['a', 'a', 'a', 'b', 'c']) take(key);
    await settle();
    while (releases.length > 0) {
      releases.shift()!();
      await settle();
    }
    expect(granted).toEqual(['a', 'a', 'b', 'c', 'a']);
    expect(share.holding()).toBe(0);
  });

  it('a request that waits past the limit is refused and leaves its place', async () => {
    vi.useFakeTimers();
    const share = new FairShare({ capacity: 1, per_key: 1, wait_limit_ms: 1000 });
    const held = await share.acquire('a');
    const waiting = share.acquire('b');
    const refused = expect(waiting).rejects.toBeInstanceOf(BusyError);
    vi.advanceTimersByTime(1000);
    await refused;
    expect(share.queued()).toBe(0);
    held();
    expect(share.holding()).toBe(0);
    const next = await share.acquire('c');
    expect(share.holding('c')).toBe(1);
    next();
    next();
    expect(share.holding()).toBe(0);
  });
});
