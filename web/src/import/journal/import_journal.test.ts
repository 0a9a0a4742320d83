import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  IMPORT_JOURNAL_DATABASE,
  JOURNAL_BLOCKED_MESSAGE,
  JOURNAL_CHANGED_MESSAGE,
  JOURNAL_MARKER,
  JOURNAL_MISSING_MESSAGE,
  JOURNAL_STORAGE_MESSAGE,
  read_import_session,
  write_import_session,
} from './import_journal';

const KEY = 'ostrabel.checkout.user-1.ws_1.import.products';

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** The value in the database itself, read past the journal. */
function stored(key: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(IMPORT_JOURNAL_DATABASE, 1);
    open.onsuccess = () => {
      const request = open.result.transaction('sessions').objectStore('sessions').get(key);
      request.onsuccess = () => {
        open.result.close();
        resolve(request.result);
      };
    };
    open.onerror = () => reject(open.error);
  });
}

describe('the import journal', () => {
  it('reads nothing at first, then what was written, with the marker left in local storage', async () => {
    expect(await read_import_session(KEY)).toBeNull();
    await write_import_session(KEY, null, '{"v":1}');
    await write_import_session(KEY, '{"v":1}', '{"v":2}');
    expect(await read_import_session(KEY)).toBe('{"v":2}');
    expect(localStorage.getItem(KEY)).toBe(JOURNAL_MARKER);
  });

  it('refuses a write against a text another tab already replaced, keeping the stored value', async () => {
    await write_import_session(KEY, null, 'first');
    await write_import_session(KEY, 'first', 'second');
    await expect(write_import_session(KEY, 'first', 'third')).rejects.toThrow(new Error(JOURNAL_CHANGED_MESSAGE));
    await expect(write_import_session(KEY, null, 'third')).rejects.toThrow(new Error(JOURNAL_CHANGED_MESSAGE));
    expect(await read_import_session(KEY)).toBe('second');
  });

  it("reads an older release's value from local storage and moves it into the database on its first write", async () => {
    localStorage.setItem(KEY, '{"id":"old"}');
    expect(await read_import_session(KEY)).toBe('{"id":"old"}');
    await expect(write_import_session(KEY, null, 'new')).rejects.toThrow(new Error(JOURNAL_CHANGED_MESSAGE));
    await write_import_session(KEY, '{"id":"old"}', 'new');
    expect(await stored(KEY)).toBe('new');
    expect(localStorage.getItem(KEY)).toBe(JOURNAL_MARKER);
    expect(await read_import_session(KEY)).toBe('new');
  });

  it('fails to read when the database lost a value whose marker stays', async () => {
    await write_import_session(KEY, null, 'saved');
    globalThis.indexedDB = new IDBFactory();
    await expect(read_import_session(KEY)).rejects.toThrow(new Error(JOURNAL_MISSING_MESSAGE));
    await expect(write_import_session(KEY, 'saved', 'next')).rejects.toThrow(new Error(JOURNAL_CHANGED_MESSAGE));
  });

  it('goes on when only the marker of the expected value is missing (a tab ended after its commit), putting it back', async () => {
    await write_import_session(KEY, null, 'saved');
    localStorage.removeItem(KEY);
    expect(await read_import_session(KEY)).toBe('saved');
    await write_import_session(KEY, 'saved', 'next');
    expect(await read_import_session(KEY)).toBe('next');
    expect(localStorage.getItem(KEY)).toBe(JOURNAL_MARKER);
  });

  it('refuses a stale write even when the marker is missing', async () => {
    await write_import_session(KEY, null, 'saved');
    localStorage.removeItem(KEY);
    await expect(write_import_session(KEY, 'other', 'next')).rejects.toThrow(new Error(JOURNAL_CHANGED_MESSAGE));
    expect(await stored(KEY)).toBe('saved');
  });

  it('keeps keys apart', async () => {
    await write_import_session(KEY, null, 'products');
    await write_import_session(`${KEY}.correction`, null, 'null');
    expect(await read_import_session(KEY)).toBe('products');
    expect(await read_import_session(`${KEY}.correction`)).toBe('null');
  });

  it('writes nothing to the database when local storage refuses the write', async () => {
    await write_import_session(KEY, null, 'saved');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await expect(write_import_session(KEY, 'saved', 'next')).rejects.toThrow(new Error(JOURNAL_STORAGE_MESSAGE));
    vi.restoreAllMocks();
    expect(await stored(KEY)).toBe('saved');
  });

  it.each([
    ['a database that cannot open', 'error', JOURNAL_STORAGE_MESSAGE],
    ['a database held at an older version by another tab', 'blocked', JOURNAL_BLOCKED_MESSAGE],
  ])('fails with its sentence on %s', async (_case, event, message) => {
    globalThis.indexedDB = {
      open: () => {
        const request = {} as IDBOpenDBRequest & Record<string, unknown>;
        queueMicrotask(() => (request[`on${event}`] as () => void)());
        return request;
      },
    } as unknown as IDBFactory;
    await expect(read_import_session(KEY)).rejects.toThrow(new Error(message));
    await expect(write_import_session(KEY, null, 'x')).rejects.toThrow(new Error(message));
  });
});
