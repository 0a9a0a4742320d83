import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { read_record_store, replace_record_store } from '../../../data/store/record_store';
import {
  clear_browser_snapshot,
  read_browser_snapshot,
  read_browser_workspaces,
  write_browser_snapshot,
} from './browser_copy';
import { business, record, workspace } from './test_support/rows';
import { empty_snapshot } from './types';

const KEYS = ['lindenvale.workspaces', 'lindenvale.workflows', 'lindenvale.workflow-runs', 'lindenvale.settings'];

beforeEach(async () => {
  localStorage.clear();
  await replace_record_store([]);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the browser copy', () => {
  it('writes and reads back the five collections', async () => {
    const copy = {
      ...business([record('c1', 'contacts')]),
      settings: [{ workspace_id: 'ws_a', setting_key: 'currency', setting_value: 'EUR' }],
    };
    await write_browser_snapshot(copy);
    expect(await read_browser_snapshot()).toEqual(copy);
    expect(read_browser_workspaces()).toEqual([workspace()]);
  });

  it.each([
    ['missing', null],
    ['not JSON', '{oops'],
    ['not a list', '{"id":"ws_a"}'],
  ])('a collection that is %s reads as empty', async (_name, text) => {
    for (const key of KEYS)
      if (text === null) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
    expect(await read_browser_snapshot()).toEqual(empty_snapshot());
  });

  it('refuses to replace records that changed since the expected copy, and puts the four collections back', async () => {
    const sent = business([record('c1', 'contacts')]);
    await write_browser_snapshot(sent);
    localStorage.removeItem('lindenvale.settings');
    // Another screen saved a record while the sync ran.
    await replace_record_store([record('c1', 'contacts'), record('c_new', 'contacts')]);
    const merged = { ...business([record('c1', 'contacts', { name: 'Merged' })]), workspaces: [] };
    await expect(write_browser_snapshot(merged, sent)).rejects.toThrow(
      'Your local records changed while syncing. Retry sync to keep the newer changes.',
    );
    expect(localStorage.getItem('lindenvale.workspaces')).toBe(JSON.stringify([workspace()]));
    expect(localStorage.getItem('lindenvale.settings')).toBeNull();
    expect((await read_record_store()).map((r) => r.id)).toEqual(['c1', 'c_new']);
  });

  it('replaces the records when they still equal the expected copy', async () => {
    const sent = business([record('c1', 'contacts')]);
    await write_browser_snapshot(sent);
    const merged = business([record('c1', 'contacts', { name: 'Merged' })]);
    await write_browser_snapshot(merged, sent);
    expect(await read_browser_snapshot()).toEqual(merged);
  });

  it('puts the earlier collections back when storage refuses a write', async () => {
    await write_browser_snapshot(business());
    const set = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === 'lindenvale.workflow-runs') throw new DOMException('full', 'QuotaExceededError');
      set.call(this, key, value);
    });
    await expect(write_browser_snapshot({ ...empty_snapshot(), workspaces: [] })).rejects.toThrow('full');
    vi.restoreAllMocks();
    expect(read_browser_workspaces()).toEqual([workspace()]);
  });

  it('clearing empties the record store and removes the keys', async () => {
    await write_browser_snapshot(business([record('c1', 'contacts')]));
    await clear_browser_snapshot();
    expect(await read_browser_snapshot()).toEqual(empty_snapshot());
    for (const key of [...KEYS, 'lindenvale.records']) expect(localStorage.getItem(key)).toBeNull();
  });
});
