// The write gate that an update install closes, on the desktop back end.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop_store } from '../test/desktop_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import {
  create_workspace,
  drain_writes_for_update,
  get_workspace_setting,
  insert_module_records,
  list_module_records,
  list_workspaces,
  run_tracked_write,
} from './store';

const PREPARING = 'Ostrabel is preparing an update. Wait for it to finish before saving more work.';
const DRAIN_FAILED =
  'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.';

function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('write gate', () => {
  let host: FakeDesktopHost;
  beforeEach(async () => {
    host = await desktop_store();
  });
  afterEach(() => host.uninstall());

  it('refuses every operation, reads included, while frozen, and works again after the release', async () => {
    const ws = await create_workspace('A', 'Retail');
    const release = await drain_writes_for_update();
    await expect(list_workspaces()).rejects.toThrow(PREPARING);
    await expect(get_workspace_setting(ws.id, 'currency')).rejects.toThrow(PREPARING);
    await expect(create_workspace('B', 'Retail')).rejects.toThrow(PREPARING);
    await expect(drain_writes_for_update()).rejects.toThrow('An update is already in progress.');
    release();
    expect(await list_workspaces()).toHaveLength(1);
    // A second call of an old release never opens a later freeze.
    const second = await drain_writes_for_update();
    release();
    await expect(list_workspaces()).rejects.toThrow(PREPARING);
    second();
    expect(await list_workspaces()).toHaveLength(1);
  });

  it('rejects, never throws, for an operation that fails before it returns', async () => {
    let attempt: Promise<never> | undefined;
    expect(() => {
      attempt = run_tracked_write(() => {
        throw new Error('bad input');
      });
    }).not.toThrow();
    await expect(attempt).rejects.toThrow('bad input');
  });

  it('waits for the operations in flight before it resolves', async () => {
    const ws = await create_workspace('A', 'Retail');
    const gate = deferred();
    host.handle('insert_desktop_records_batch', async () => {
      await gate.promise;
      return 1;
    });
    const saving = insert_module_records(ws.id, 'contacts', [{ n: '1' }]);
    let drained = false;
    const draining = drain_writes_for_update().then((release) => {
      drained = true;
      return release;
    });
    await new Promise((r) => setTimeout(r, 5));
    expect(drained).toBe(false);
    gate.resolve(null);
    await saving;
    const release = await draining;
    release();
  });

  it.each([
    {
      name: 'a pending save fails',
      settle: (d: ReturnType<typeof deferred>) => d.reject('disk full'),
      timeout: 30_000,
    },
    { name: 'a pending save outlasts the wait', settle: () => undefined, timeout: 20 },
  ])('fails and opens the gate again when $name', async ({ settle, timeout }) => {
    const ws = await create_workspace('A', 'Retail');
    const gate = deferred();
    host.handle('insert_desktop_records_batch', () => gate.promise);
    const saving = insert_module_records(ws.id, 'contacts', [{ n: '1' }]);
    saving.catch(() => undefined);
    const draining = drain_writes_for_update(timeout);
    await new Promise((r) => setTimeout(r, 1));
    settle(gate);
    await expect(draining).rejects.toThrow(DRAIN_FAILED);
    expect(await list_module_records(ws.id, 'contacts')).toEqual([]);
    gate.resolve(null);
  });
});

describe('write gate outside the desktop runtime', () => {
  it('has no update drain and never refuses operations', async () => {
    localStorage.clear();
    await expect(drain_writes_for_update()).rejects.toThrow('Desktop updates are only available in the desktop app.');
    expect(await list_workspaces()).toEqual([]);
  });

  it('rejects, never throws, for an operation that fails before it returns', async () => {
    const failing = () => {
      throw new Error('bad input');
    };
    let attempt: Promise<never> | undefined;
    expect(() => {
      attempt = run_tracked_write(failing);
    }).not.toThrow();
    await expect(attempt).rejects.toThrow('bad input');
  });
});
