// The browser record store: where its arrays live, the move to IndexedDB, the refusals of
// states it cannot trust, and the locks that serialise its writers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import {
  INDEXED_DB_MARKER,
  clear_record_store,
  create_module_record,
  create_workspace,
  insert_workflow_run,
  list_module_records,
  mutate_record_store,
  read_record_store,
  replace_record_store,
  update_workflow_run,
} from './store';

const RECORDS = 'lindenvale.records';
const COMPANION = 'lindenvale.records.storage';
const UNREADABLE = 'Local records could not be read. Keep browser data and contact support.';

beforeEach(() => {
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
});
afterEach(() => vi.restoreAllMocks());

function fail_set_item(when: (key: string, value: string) => Error | null): void {
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
    const error = when(key, value);
    if (error) throw error;
    return setItem.call(this, key, value);
  });
}

describe('moving to IndexedDB', () => {
  it.each([
    { length: 999_999, in_indexed_db: false },
    { length: 1_000_000, in_indexed_db: true },
  ])('an array of $length characters in IndexedDB: $in_indexed_db', async ({ length, in_indexed_db }) => {
    // ["xx…x"]: four characters around the text.
    const rows = ['x'.repeat(length - 4)];
    await replace_record_store(rows, null, 'lindenvale.test');
    expect(localStorage.getItem('lindenvale.test') === INDEXED_DB_MARKER).toBe(in_indexed_db);
    expect(localStorage.getItem('lindenvale.test.storage') === INDEXED_DB_MARKER).toBe(in_indexed_db);
    expect(await read_record_store('lindenvale.test')).toEqual(rows);
  });

  it('lands even when localStorage has no room left for the companion marker', async () => {
    const ws = await create_workspace('A', 'Retail');
    const first = await create_module_record(ws.id, 'notes', { text: 'x'.repeat(300_000) });
    // Fill the 5,000,000-unit quota of the test browser to within a few units.
    let used = 0;
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i) as string;
      used += key.length + (localStorage.getItem(key) as string).length;
    }
    localStorage.setItem('filler', 'f'.repeat(5_000_000 - used - 'filler'.length - 10));
    const second = await create_module_record(ws.id, 'notes', { text: 'y' });
    expect(localStorage.getItem(RECORDS)).toBe(INDEXED_DB_MARKER);
    expect(localStorage.getItem(COMPANION)).toBe(INDEXED_DB_MARKER);
    expect(await list_module_records(ws.id, 'notes')).toEqual([second, first]);
  });

  it.each([
    { name: 'the companion marker', fails: (key: string) => key === COMPANION },
    {
      name: 'the marker under the key',
      fails: (key: string, value: string) => key === RECORDS && value === INDEXED_DB_MARKER,
    },
  ])('takes the IndexedDB copy back when $name cannot be set, so the old records stay readable', async ({ fails }) => {
    const ws = await create_workspace('A', 'Retail');
    const kept = await create_module_record(ws.id, 'notes', { text: 'small' });
    const before = localStorage.getItem(RECORDS);
    fail_set_item((key, value) => (fails(key, value) ? new Error('storage unavailable') : null));
    await expect(create_module_record(ws.id, 'notes', { text: 'x'.repeat(1_000_000) })).rejects.toThrow(
      'storage unavailable',
    );
    vi.restoreAllMocks();
    expect(localStorage.getItem(RECORDS)).toBe(before);
    expect(localStorage.getItem(COMPANION)).toBeNull();
    expect(await list_module_records(ws.id, 'notes')).toEqual([kept]);
  });
});

describe('states that are refused', () => {
  it.each([
    { name: 'a stored text that does not parse', stored: 'not json' },
    { name: 'a stored text that is not a list', stored: '{"id":"rec_1"}' },
    { name: 'the marker with nothing in IndexedDB', stored: INDEXED_DB_MARKER },
  ])('$name', async ({ stored }) => {
    localStorage.setItem(RECORDS, stored);
    await expect(read_record_store()).rejects.toThrow(UNREADABLE);
    await expect(mutate_record_store(() => [])).rejects.toThrow(UNREADABLE);
    expect(localStorage.getItem(RECORDS)).toBe(stored);
  });
});

describe('an IndexedDB open that another tab blocks', () => {
  it('fails with the close-other-tabs message and writes nothing', async () => {
    const ws = await create_workspace('A', 'Retail');
    const before = localStorage.getItem(RECORDS);
    // A browser whose open request reports "blocked" (another tab holds an older connection).
    globalThis.indexedDB = {
      open: () => {
        const request = {} as IDBOpenDBRequest;
        setTimeout(() => request.onblocked?.(new Event('blocked') as IDBVersionChangeEvent));
        return request;
      },
    } as unknown as IDBFactory;
    const message = 'Close other Ostrabel tabs and retry saving.';
    await expect(create_module_record(ws.id, 'notes', { text: 'x' })).rejects.toThrow(message);
    await expect(list_module_records(ws.id, 'notes')).rejects.toThrow(message);
    expect(localStorage.getItem(RECORDS)).toBe(before);
  });
});

describe('replace and clear', () => {
  it('replaces only when the stored array is still the one expected', async () => {
    const ws = await create_workspace('A', 'Retail');
    await create_module_record(ws.id, 'contacts', { name: 'Ann' });
    const seen = await read_record_store();
    await create_module_record(ws.id, 'contacts', { name: 'Bo' });
    const now = await read_record_store();
    await expect(replace_record_store([], seen)).rejects.toThrow(
      'Your local records changed while syncing. Retry sync to keep the newer changes.',
    );
    expect(await read_record_store()).toEqual(now);
    await replace_record_store(seen, now);
    expect(await read_record_store()).toEqual(seen);
    await replace_record_store([]);
    expect(await read_record_store()).toEqual([]);
  });

  it('refuses to store anything but a list, and waits for a change that answers later', async () => {
    const ws = await create_workspace('A', 'Retail');
    await create_module_record(ws.id, 'notes', { text: 'x'.repeat(1_000_000) });
    const stored = await read_record_store();
    const message = 'Local records were not saved because the new data is not a list of records.';
    await expect(replace_record_store(undefined as unknown as [])).rejects.toThrow(message);
    await expect(mutate_record_store(() => ({ rows: 'x' as unknown as [], result: 1 }))).rejects.toThrow(message);
    expect(await read_record_store()).toEqual(stored);
    const answer = await mutate_record_store(async (rows) => {
      await new Promise((r) => setTimeout(r, 1));
      return { rows: rows.slice(1), result: rows.length };
    });
    expect(answer).toBe(1);
    expect(await read_record_store()).toEqual([]);
  });

  it('keeps arrays of other key names apart from the records', async () => {
    const ws = await create_workspace('A', 'Retail');
    const rec = await create_module_record(ws.id, 'contacts', { name: 'Ann' });
    await mutate_record_store<{ id: string }>((rows) => [...rows, { id: 'req_1' }], 'lindenvale.outbox');
    expect(await read_record_store('lindenvale.outbox')).toEqual([{ id: 'req_1' }]);
    expect(await read_record_store()).toEqual([rec]);
    await clear_record_store('lindenvale.outbox');
    expect(await read_record_store('lindenvale.outbox')).toEqual([]);
    expect(await read_record_store()).toEqual([rec]);
  });

  it('returns a key from IndexedDB to localStorage', async () => {
    const ws = await create_workspace('A', 'Retail');
    await create_module_record(ws.id, 'notes', { text: 'x'.repeat(1_000_000) });
    expect(localStorage.getItem(RECORDS)).toBe(INDEXED_DB_MARKER);
    await clear_record_store();
    expect(localStorage.getItem(RECORDS)).toBeNull();
    expect(localStorage.getItem(COMPANION)).toBeNull();
    expect(await read_record_store()).toEqual([]);
    const small = await create_module_record(ws.id, 'notes', { text: 'small' });
    expect(JSON.parse(localStorage.getItem(RECORDS) as string)).toEqual([small]);
  });
});

describe('locks', () => {
  let requested: string[];
  beforeEach(() => {
    requested = [];
    const locks = {
      request: (name: string, fn: () => Promise<unknown>) => {
        requested.push(name);
        return fn();
      },
    };
    Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
  });
  afterEach(() => {
    delete (navigator as { locks?: unknown }).locks;
  });

  it('takes the record-mutation lock for record writes and the workflow-metadata lock for runs', async () => {
    const ws = await create_workspace('A', 'Retail');
    expect(requested).toEqual([]);
    await create_module_record(ws.id, 'contacts', { name: 'Ann' });
    expect(requested).toEqual(['ostrabel-record-mutations']);
    const run = await insert_workflow_run({
      workflow_id: 'wf_1',
      workspace_id: ws.id,
      source_record_id: 'rec_1',
      idempotency_key: 'k',
      status: 'running',
      attempts: 0,
      result_json: null,
      error: null,
      started_at: '2026-01-01T00:00:00.000Z',
      finished_at: null,
    });
    await update_workflow_run(run!.id, { status: 'success' });
    expect(requested).toEqual([
      'ostrabel-record-mutations',
      'ostrabel-workflow-metadata',
      'ostrabel-workflow-metadata',
    ]);
  });

  it('runs mutations one at a time in call order and goes on after one that fails', async () => {
    const order: string[] = [];
    const slow = mutate_record_store<{ id: string }>((rows) => {
      order.push('first');
      return [...rows, { id: 'a' }];
    }, 'lindenvale.test');
    const failing = mutate_record_store<{ id: string }>(() => {
      order.push('failing');
      throw new Error('no');
    }, 'lindenvale.test');
    const last = mutate_record_store<{ id: string }>((rows) => {
      order.push('last');
      return [...rows, { id: 'b' }];
    }, 'lindenvale.test');
    await slow;
    await expect(failing).rejects.toThrow('no');
    await last;
    expect(order).toEqual(['first', 'failing', 'last']);
    expect(await read_record_store('lindenvale.test')).toEqual([{ id: 'a' }, { id: 'b' }]);
  });
});
