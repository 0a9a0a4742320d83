// The import journal: saved imports and saved correction requests in this browser, each under
// its key in the IndexedDB database `ostrabel-imports`. Every write compares the stored text
// with the text the caller last read or wrote, inside one read-write transaction with strict
// durability, so only one tab can advance a saved import and a completed write survives a crash.
// Local storage keeps a marker beside each key whose value lives in the database, so that a lost
// database is noticed instead of silently starting over, and so that other tabs hear of a write
// (the marker write is their storage event). Values an older release kept in local storage are
// read from there until their first write moves them into the database.

export const IMPORT_JOURNAL_DATABASE = 'ostrabel-imports';
const STORE = 'sessions';
export const JOURNAL_MARKER = '{"version":3,"storage":"indexedDB"}';

export const JOURNAL_STORAGE_MESSAGE =
  'Cannot save import progress on this device. Free browser storage before importing.';
export const JOURNAL_BLOCKED_MESSAGE = 'Close other Ostrabel tabs and reopen this import.';
export const JOURNAL_MISSING_MESSAGE =
  'Saved import progress is missing. Contact support before importing this file again.';
export const JOURNAL_CHANGED_MESSAGE = 'This import changed in another tab. Close and reopen it before continuing.';

function open_journal(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(IMPORT_JOURNAL_DATABASE, 1);
    } catch {
      reject(new Error(JOURNAL_STORAGE_MESSAGE));
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onblocked = () => reject(new Error(JOURNAL_BLOCKED_MESSAGE));
    request.onerror = () => reject(new Error(JOURNAL_STORAGE_MESSAGE));
    request.onsuccess = () => resolve(request.result);
  });
}

/** Runs one transaction on the store; `work` may abort it with a message of its own. */
async function in_transaction<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore, abort: (message: string) => void) => () => T,
): Promise<T> {
  const db = await open_journal();
  try {
    return await new Promise<T>((resolve, reject) => {
      let failure = JOURNAL_STORAGE_MESSAGE;
      let answer: () => T = () => undefined as T;
      let transaction: IDBTransaction;
      try {
        transaction =
          mode === 'readwrite' ? db.transaction(STORE, mode, { durability: 'strict' }) : db.transaction(STORE, mode);
        const abort = (message: string) => {
          failure = message;
          transaction.abort();
        };
        answer = work(transaction.objectStore(STORE), abort);
      } catch {
        reject(new Error(JOURNAL_STORAGE_MESSAGE));
        return;
      }
      transaction.oncomplete = () => {
        try {
          resolve(answer());
        } catch (error) {
          reject(error instanceof Error ? error : new Error(JOURNAL_STORAGE_MESSAGE));
        }
      };
      transaction.onabort = () => reject(new Error(failure));
      transaction.onerror = (event) => event.preventDefault();
    });
  } finally {
    db.close();
  }
}

/** The saved text under the key, or null when there is none. */
export async function read_import_session(key: string): Promise<string | null> {
  return in_transaction('readonly', (store) => {
    let stored: unknown;
    store.get(key).onsuccess = (event) => {
      stored = (event.target as IDBRequest).result;
    };
    return () => {
      if (typeof stored === 'string') return stored;
      const local = localStorage.getItem(key);
      if (local === JOURNAL_MARKER) throw new Error(JOURNAL_MISSING_MESSAGE);
      return local;
    };
  });
}

/**
 * Replaces the saved text under the key with `next`, when the current text is still `expected`
 * (null: none saved). When the database already holds the expected text and only the marker is
 * missing (a tab ended between its commit and its marker write), the write goes on and puts the
 * marker back.
 */
export async function write_import_session(key: string, expected: string | null, next: string): Promise<void> {
  await in_transaction('readwrite', (store, abort) => {
    const request = store.get(key);
    request.onsuccess = () => {
      const stored: unknown = request.result;
      const local = localStorage.getItem(key);
      // A stored value without its marker is still the current one: when it is the expected
      // text, the marker write below puts the marker back.
      const current = typeof stored === 'string' ? stored : local;
      if (current !== expected) {
        abort(JOURNAL_CHANGED_MESSAGE);
        return;
      }
      try {
        localStorage.setItem(key, local ?? 'null');
      } catch {
        abort(JOURNAL_STORAGE_MESSAGE);
        return;
      }
      store.put(next, key);
    };
    return () => undefined;
  });
  try {
    localStorage.setItem(key, JOURNAL_MARKER);
  } catch {
    throw new Error(JOURNAL_STORAGE_MESSAGE);
  }
}
