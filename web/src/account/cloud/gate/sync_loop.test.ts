import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Session } from '../../session';
import type { CloudSyncResult, DataSnapshot } from '../sync';

const engine = vi.hoisted(() => ({
  run: vi.fn(),
  session_user: { current: 'u1' },
  reported: [] as unknown[],
  downloads: [] as { name: string; text: string }[],
  /** While set, reading the browser copy waits for it: a read that outlasts the timer's turn. */
  hold: null as Promise<void> | null,
  /** Runs once the browser copy has been written, before the writer answers. */
  after_write: null as (() => void) | null,
}));

vi.mock('../sync', async (actual) => {
  const real = await actual<typeof import('../sync')>();
  return {
    ...real,
    run_cloud_sync: engine.run,
    read_browser_snapshot: async () => {
      await engine.hold;
      return real.read_browser_snapshot();
    },
    write_browser_snapshot: async (...args: Parameters<typeof real.write_browser_snapshot>) => {
      const written = await real.write_browser_snapshot(...args);
      engine.after_write?.();
      return written;
    },
  };
});
vi.mock('../../session', async (actual) => ({
  ...(await actual<typeof import('../../session')>()),
  current_session: async () => (engine.session_user.current ? session_of(engine.session_user.current) : null),
}));
vi.mock('../../../telemetry/operational_events', () => ({
  report_operational_event: async (event: unknown) => {
    engine.reported.push(event);
    return true;
  },
}));
vi.mock('../../../host/downloads', () => ({
  offer_file_download: (parts: string[], _type: string, name: string) => {
    engine.downloads.push({ name, text: parts.join('') });
  },
}));

import { read_browser_snapshot, write_browser_snapshot } from '../sync';
import { CloudSyncLoop, type SyncLoopHooks } from './sync_loop';

function session_of(id: string): Session {
  return {
    access_token: 'a',
    refresh_token: 'r',
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: 4_000_000_000,
    user: { id, email: `${id}@example.test`, app_metadata: {} },
  };
}

const business = (name: string) => ({ id: 'ws_1', name, industry: 'services', created_at: '2026-01-01T00:00:00.000Z' });

function snapshot(name: string): DataSnapshot {
  return { workspaces: [business(name)], records: [], workflows: [], workflow_runs: [], settings: [] };
}

function answer(merged: DataSnapshot, extra: Partial<CloudSyncResult> = {}): CloudSyncResult {
  return { snapshot: merged, conflicts: [], bookingConflicts: 0, ...extra };
}

interface Harness {
  loop: CloudSyncLoop;
  baseline: { current: DataSnapshot | null };
  notices: string[];
  waiting: string[];
  replaced: number;
  ended: number;
}

async function start(browser: DataSnapshot, baseline: DataSnapshot | null = browser): Promise<Harness> {
  await write_browser_snapshot(browser);
  const harness: Harness = {
    loop: null as unknown as CloudSyncLoop,
    baseline: { current: baseline },
    notices: [],
    waiting: [],
    replaced: 0,
    ended: 0,
  };
  const hooks: SyncLoopHooks = {
    notice: (text) => harness.notices.push(text),
    waiting: (text) => harness.waiting.push(text),
    replaced: () => (harness.replaced += 1),
    pin_session_ended: () => (harness.ended += 1),
  };
  harness.loop = new CloudSyncLoop({ current: session_of('u1') }, harness.baseline, hooks);
  harness.loop.start();
  return harness;
}

const WAITING =
  'Cloud sync is waiting. Saved local records are kept; other devices may not have your latest changes yet. Retry after checking your connection or sign-in.';

let loop: CloudSyncLoop | null = null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  localStorage.clear();
  engine.run.mockReset();
  engine.session_user.current = 'u1';
  engine.reported.length = 0;
  engine.downloads.length = 0;
  engine.hold = null;
  engine.after_write = null;
  document.body.innerHTML = '';
});

afterEach(() => {
  loop?.stop();
  loop = null;
  vi.useRealTimers();
});

async function started(browser: DataSnapshot, baseline?: DataSnapshot | null): Promise<Harness> {
  const harness = await start(browser, baseline === undefined ? browser : baseline);
  loop = harness.loop;
  return harness;
}

describe('the sync loop', () => {
  it('skips unforced passes while nothing changed, and forces one every minute', async () => {
    engine.run.mockImplementation(async (local: DataSnapshot) => answer(local));
    await started(snapshot('Acme'));
    await vi.advanceTimersByTimeAsync(56_000);
    expect(engine.run).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(4_000);
    expect(engine.run).toHaveBeenCalledTimes(1);
  });

  it("the minute's forced pass runs even when reading the browser copy takes a while", async () => {
    engine.run.mockImplementation(async (local: DataSnapshot) => answer(local));
    await started(snapshot('Acme'));
    await vi.advanceTimersByTimeAsync(56_000);
    let release = () => undefined as void;
    engine.hold = new Promise<void>((done) => {
      release = done;
    });
    await vi.advanceTimersByTimeAsync(4_000);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.run).toHaveBeenCalledTimes(1);
  });

  it.each(['focus', 'online', 'ostrabel:retry-sync', 'ostrabel:cloud-refresh-requested'])(
    'a %s that comes while an ordinary pass reads the browser copy gets its forced pass when that one ends',
    async (event_name) => {
      engine.run.mockImplementation(async () => answer(snapshot('From the cloud')));
      const harness = await started(snapshot('Acme'));
      let release = () => undefined as void;
      engine.hold = new Promise<void>((done) => {
        release = done;
      });
      await vi.advanceTimersByTimeAsync(4_000);
      window.dispatchEvent(new Event(event_name));
      engine.hold = null;
      release();
      await vi.waitFor(() => expect(harness.notices).toEqual(['Newer cloud changes were loaded safely.']), {
        timeout: 30_000,
      });
      expect(engine.run).toHaveBeenCalledTimes(1);
      expect((await read_browser_snapshot()).workspaces[0].name).toBe('From the cloud');
    },
  );

  it('sends a local change within one pass and says so', async () => {
    engine.run.mockImplementation(async (local: DataSnapshot) => answer(local));
    const harness = await started(snapshot('Acme'), snapshot('Old name'));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(engine.run).toHaveBeenCalledTimes(1);
    expect(harness.notices).toEqual(['Cloud synced.']);
    expect(harness.baseline.current?.workspaces[0].name).toBe('Acme');
    expect(harness.replaced).toBe(0);
  });

  it('an open dialog holds back a refresh; closing it lets the next pass write the cloud data', async () => {
    engine.run.mockImplementation(async () => answer(snapshot('From the cloud')));
    const harness = await started(snapshot('Acme'));
    document.body.innerHTML = '<div role="dialog">Editing</div>';
    window.dispatchEvent(new Event('ostrabel:cloud-refresh-requested'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(engine.run).not.toHaveBeenCalled();
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Acme');

    document.body.innerHTML = '';
    // The remembered force joins the next ordinary pass, although nothing changed locally.
    await vi.advanceTimersByTimeAsync(4_000);
    expect(engine.run).toHaveBeenCalledTimes(1);
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('From the cloud');
    expect(harness.replaced).toBe(1);
    expect(harness.notices).toEqual(['Newer cloud changes were loaded safely.']);
  });

  it('a dialog opened during a pass defers the write and keeps the baseline', async () => {
    engine.run.mockImplementation(async () => {
      document.body.innerHTML = '<dialog open>Editing</dialog>';
      return answer(snapshot('From the cloud'));
    });
    const harness = await started(snapshot('Acme'));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(harness.notices).toEqual([
      'Cloud refresh is waiting for your form to close. Save or cancel to continue syncing.',
    ]);
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Acme');
    expect(harness.baseline.current?.workspaces[0].name).toBe('Acme');
  });

  it('a dialog opened while the cloud data is written stays open; the screens read again once it closes', async () => {
    engine.run.mockImplementation(async () => answer(snapshot('From the cloud')));
    const harness = await started(snapshot('Acme'));
    engine.after_write = () => {
      document.body.innerHTML = '<div role="dialog">Import or resume products</div>';
    };
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('From the cloud');
    expect(harness.baseline.current?.workspaces[0].name).toBe('From the cloud');
    expect(harness.replaced).toBe(0);
    expect(harness.notices).toEqual([
      'Cloud refresh is waiting for your form to close. Save or cancel to continue syncing.',
    ]);

    engine.after_write = null;
    await vi.advanceTimersByTimeAsync(4_000);
    expect(harness.replaced).toBe(0);

    document.body.innerHTML = '';
    await vi.advanceTimersByTimeAsync(4_000);
    expect(harness.replaced).toBe(1);
    expect(harness.notices.at(-1)).toBe('Newer cloud changes were loaded safely.');
    expect(engine.run).toHaveBeenCalledTimes(1);
  });

  it('an edit made during the pass is never overwritten', async () => {
    engine.run.mockImplementation(async () => {
      await write_browser_snapshot(snapshot('Typed meanwhile'));
      return answer(snapshot('From the cloud'));
    });
    const harness = await started(snapshot('Acme'));
    window.dispatchEvent(new Event('ostrabel:retry-sync'));
    await vi.advanceTimersByTimeAsync(0);
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Typed meanwhile');
    expect(harness.replaced).toBe(0);
  });

  it('backs off 8, 16, 32 and then 60 seconds, and reports the third failure once', async () => {
    engine.run.mockRejectedValue(new Error('Cloud request failed (502).'));
    const harness = await started(snapshot('Acme'), snapshot('Old name'));
    const runs = () => engine.run.mock.calls.length;

    await vi.advanceTimersByTimeAsync(4_000); // t=4: first failure, next not before t=12
    expect(runs()).toBe(1);
    expect(harness.waiting.at(-1)).toBe(WAITING);
    expect(harness.notices.at(-1)).toBe('Cloud sync warning: Cloud request failed (502).');
    await vi.advanceTimersByTimeAsync(4_000); // t=8
    expect(runs()).toBe(1);
    await vi.advanceTimersByTimeAsync(4_000); // t=12: second failure, next not before t=28
    expect(runs()).toBe(2);
    await vi.advanceTimersByTimeAsync(12_000); // t=24
    expect(runs()).toBe(2);
    await vi.advanceTimersByTimeAsync(4_000); // t=28: third failure, next not before t=60
    expect(runs()).toBe(3);
    expect(engine.reported).toEqual([
      { eventType: 'recovery_needed', feature: 'cloud-sync', severity: 'error', errorCode: 'SYNC_RETRIES_EXHAUSTED' },
    ]);
    await vi.advanceTimersByTimeAsync(28_000); // t=56
    expect(runs()).toBe(3);
    await vi.advanceTimersByTimeAsync(4_000); // t=60: fourth failure, next not before t=120
    expect(runs()).toBe(4);
    await vi.advanceTimersByTimeAsync(56_000); // t=116
    expect(runs()).toBe(4);
    await vi.advanceTimersByTimeAsync(4_000); // t=120
    expect(runs()).toBe(5);
    expect(engine.reported).toHaveLength(1);
  });

  it('a retry clears the back-off, and a success clears the waiting text', async () => {
    engine.run.mockRejectedValueOnce(new Error('offline'));
    engine.run.mockImplementation(async (local: DataSnapshot) => answer(local));
    const harness = await started(snapshot('Acme'), snapshot('Old name'));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(harness.waiting.at(-1)).toBe(WAITING);
    window.dispatchEvent(new Event('ostrabel:retry-sync'));
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.run).toHaveBeenCalledTimes(2);
    expect(harness.waiting.at(-1)).toBe('');
    expect(harness.notices.at(-1)).toBe('Cloud synced.');
  });

  it('an ended profile session stops counting failures', async () => {
    const ended = new Error(
      'This profile session ended. Your unsynced work is kept on this computer. Enter your PIN again.',
    );
    ended.name = 'PinSessionEndedError';
    engine.run.mockRejectedValue(ended);
    const harness = await started(snapshot('Acme'), snapshot('Old name'));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(harness.ended).toBe(1);
    expect(harness.waiting).toEqual([]);
  });

  it('writes nothing when another account signed in during the pass', async () => {
    engine.run.mockImplementation(async () => {
      engine.session_user.current = 'u2';
      return answer(snapshot('From the cloud'));
    });
    const harness = await started(snapshot('Acme'));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Acme');
    expect(harness.baseline.current?.workspaces[0].name).toBe('Acme');
  });

  it.each([
    [
      { bookingConflicts: 2 },
      '2 appointment(s) need rescheduling because an employee was booked elsewhere. Open Schedule; all appointment details were kept.',
    ],
    [
      { conflicts: [conflict('reversed-import')] },
      'Offline changes involving a reversed import were saved. Open Switch Center to download the correction copies. Other records can continue syncing.',
    ],
    [
      { conflicts: [conflict()] },
      'Cloud sync protected 1 conflicting change. A recovery copy was saved in this browser.',
    ],
    [
      { conflicts: [conflict(), conflict()] },
      'Cloud sync protected 2 conflicting changes. A recovery copy was saved in this browser.',
    ],
  ])('tells what the pass protected: %j', async (extra, text) => {
    engine.run.mockImplementation(async (local: DataSnapshot) => answer(local, extra));
    const harness = await started(snapshot('Acme'), snapshot('Old name'));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(harness.notices).toEqual([text]);
  });

  it('downloads the protected versions before the browser copy is replaced, once per conflict', async () => {
    const kept = conflict();
    engine.run.mockImplementation(async () => {
      expect(engine.downloads).toHaveLength(0);
      return answer(snapshot('From the cloud'), { conflicts: [kept] });
    });
    await started(snapshot('Acme'));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.downloads).toHaveLength(1);
    expect(engine.downloads[0].name).toMatch(/^ostrabel-sync-conflicts-\d{4}-\d{2}-\d{2}-\d{6}\.json$/);
    expect(JSON.parse(engine.downloads[0].text).content).toEqual([kept]);
  });

  it('says offline without running a pass', async () => {
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const harness = await started(snapshot('Acme'), snapshot('Old name'));
    window.dispatchEvent(new Event('offline'));
    await vi.advanceTimersByTimeAsync(4_000);
    online.mockRestore();
    expect(engine.run).not.toHaveBeenCalled();
    expect(harness.waiting).toContain('You are offline. Locally saved changes are waiting to sync.');
  });
});

function conflict(reason?: 'reversed-import') {
  return {
    collection: 'workspaces' as const,
    key: 'ws_1',
    resolution: 'remote' as const,
    ...(reason ? { reason } : {}),
    baseline: business('Old name'),
    local: business('Mine'),
    remote: business('Theirs'),
  };
}
