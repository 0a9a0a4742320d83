import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SESSION_KEY, keep_session_fresh, load_session, store_session, type Session } from './index';

const now = () => Math.floor(Date.now() / 1000);
const session = (seconds_left: number, n = 1): Session => ({
  access_token: `access-${n}`,
  refresh_token: `refresh-${n}`,
  token_type: 'bearer',
  expires_in: 3600,
  expires_at: now() + seconds_left,
  user: { id: 'user-1', email: 'u@example.test', app_metadata: {} },
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', 'https://backend.example.test');
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', 'key');
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('session keeper', () => {
  it('refreshes once the session is within a minute of its expiry, then keeps going', async () => {
    const start = session(120);
    store_session(start);
    let n = 1;
    const fetch = vi.fn(async () => {
      n += 1;
      return new Response(
        JSON.stringify({
          access_token: `access-${n}`,
          refresh_token: `refresh-${n}`,
          expires_in: 120,
          user: start.user,
        }),
        { status: 200 },
      );
    });
    vi.stubGlobal('fetch', fetch);
    const changed = vi.fn();
    const stop = keep_session_fresh(start, { changed });
    await vi.advanceTimersByTimeAsync(59_000);
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(changed).toHaveBeenLastCalledWith(expect.objectContaining({ access_token: 'access-2' }));
    await vi.advanceTimersByTimeAsync(61_000);
    expect(load_session()?.access_token).toBe('access-3');
    stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('tells when the session ended, as when another tab signed out', async () => {
    const start = session(3000);
    store_session(start);
    const changed = vi.fn();
    const stop = keep_session_fresh(start, { changed });
    localStorage.removeItem(SESSION_KEY);
    window.dispatchEvent(new StorageEvent('storage', { key: SESSION_KEY }));
    await vi.advanceTimersByTimeAsync(0);
    expect(changed).toHaveBeenCalledWith(null);
    stop();
  });
});
