// Browser storage of the data store: the `localStorage` collections and the record store,
// which keeps one large JSON array per key name and moves it to IndexedDB once it grows
// past what `localStorage` should hold.
import type { ModuleRecord } from '../types';
import { to_json_text } from '../json';
import {
  CLOSE_OTHER_TABS_MESSAGE,
  OLDER_TAB_MESSAGE,
  RECORDS_CHANGED_WHILE_SYNCING_MESSAGE,
  RECORDS_NOT_A_LIST_MESSAGE,
  RECORDS_UNREADABLE_MESSAGE,
  SAVED_DATA_UNREADABLE_MESSAGE,
  error_text,
} from './messages';

export const WORKSPACES_KEY = 'lindenvale.workspaces';
export const WORKFLOWS_KEY = 'lindenvale.workflows';
export const WORKFLOW_RUNS_KEY = 'lindenvale.workflow-runs';
export const SETTINGS_KEY = 'lindenvale.settings';
export const RECORDS_KEY = 'lindenvale.records';

/** The text under a key (and its ".storage" companion) once its array lives in IndexedDB. */
export const INDEXED_DB_MARKER = '{"storage":"indexedDB","version":1}';
/** Arrays whose JSON text reaches this many UTF-16 code units go to IndexedDB. */
export const RECORD_STORE_SWITCH_LENGTH = 1_000_000;
export const RECORDS_DATABASE = 'ostrabel-records';
const OBJECT_STORE = 'data';
export const RECORD_MUTATIONS_LOCK = 'ostrabel-record-mutations';
export const WORKFLOW_METADATA_LOCK = 'ostrabel-workflow-metadata';

// ---------------------------------------------------------------------------------------
// `localStorage` collections

/** The JSON array of a stored text (none is empty); anything else fails with `unreadable`. */
function parse_stored_array<T>(text: string | null, unreadable: string): T[] {
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(unreadable);
  }
  if (!Array.isArray(parsed)) throw new Error(unreadable);
  return parsed as T[];
}

export function read_local_collection<T>(key: string): T[] {
  return parse_stored_array<T>(localStorage.getItem(key), SAVED_DATA_UNREADABLE_MESSAGE);
}

export function write_local_collection<T>(key: string, rows: T[]): void {
  localStorage.setItem(key, to_json_text(rows));
}

// ---------------------------------------------------------------------------------------
// Serialised sections: one queue per page, and the named Web Lock across tabs when the
// browser has Web Locks.

function with_web_lock<T>(name: string, fn: () => Promise<T>): Promise<T> {
  const locks = typeof navigator !== 'undefined' ? (navigator as Navigator & { locks?: LockManager }).locks : undefined;
  if (locks && typeof locks.request === 'function') return locks.request(name, () => fn()) as Promise<T>;
  return fn();
}

/** A queue of this page whose functions also hold the named Web Lock across tabs while they run. */
export function serial_section(lock_name: string) {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(fn: () => Promise<T>): Promise<T> => {
    const run = () => with_web_lock(lock_name, fn);
    const result = tail.then(run, run);
    tail = result.catch(() => undefined);
    return result;
  };
}

const in_record_mutation = serial_section(RECORD_MUTATIONS_LOCK);

/**
 * Runs a function under the workflow-metadata lock (run inserts, run updates and the
 * engine's claim in the browser). Not re-entrant: inside it, call no store operation that
 * takes the lock itself (`insert_workflow_run`, `update_workflow_run`, deletions of
 * workflows or businesses).
 */
export const with_workflow_metadata_lock: <T>(fn: () => Promise<T>) => Promise<T> =
  serial_section(WORKFLOW_METADATA_LOCK);

// ---------------------------------------------------------------------------------------
// IndexedDB

function indexed_db(): IDBFactory | undefined {
  return typeof indexedDB === 'undefined' || indexedDB === null ? undefined : indexedDB;
}

let open_db: { factory: IDBFactory; db: Promise<IDBDatabase> } | null = null;

function open_records_database(): Promise<IDBDatabase> {
  const factory = indexed_db();
  if (!factory) return Promise.reject(new Error(RECORDS_UNREADABLE_MESSAGE));
  if (open_db && open_db.factory === factory) return open_db.db;
  const db = new Promise<IDBDatabase>((resolve, reject) => {
    let settled = false;
    const request = factory.open(RECORDS_DATABASE, 1);
    request.onupgradeneeded = () => {
      const database = request.result;
      if (!database.objectStoreNames.contains(OBJECT_STORE)) database.createObjectStore(OBJECT_STORE);
    };
    request.onblocked = () => {
      if (settled) return;
      settled = true;
      reject(new Error(CLOSE_OTHER_TABS_MESSAGE));
    };
    request.onerror = () => {
      if (settled) return;
      settled = true;
      reject(request.error ?? new Error(RECORDS_UNREADABLE_MESSAGE));
    };
    request.onsuccess = () => {
      const database = request.result;
      if (settled) {
        database.close();
        return;
      }
      settled = true;
      database.onversionchange = () => {
        database.close();
        if (open_db?.factory === factory) open_db = null;
      };
      database.onclose = () => {
        if (open_db?.factory === factory) open_db = null;
      };
      resolve(database);
    };
  });
  const entry = { factory, db };
  open_db = entry;
  db.catch(() => {
    if (open_db === entry) open_db = null;
  });
  return db;
}

async function idb_get(key: string): Promise<unknown> {
  const db = await open_records_database();
  return new Promise((resolve, reject) => {
    const request = db.transaction(OBJECT_STORE, 'readonly').objectStore(OBJECT_STORE).get(key);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error(RECORDS_UNREADABLE_MESSAGE));
  });
}

// One read-write transaction with strict durability; resolves when it has completed.
async function idb_write(change: (store: IDBObjectStore) => void): Promise<void> {
  const db = await open_records_database();
  return new Promise((resolve, reject) => {
    const tx = db.transaction(OBJECT_STORE, 'readwrite', { durability: 'strict' });
    change(tx.objectStore(OBJECT_STORE));
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('Local records could not be saved.'));
    tx.onabort = () => reject(tx.error ?? new Error('Local records could not be saved.'));
  });
}

function idb_put(key: string, value: unknown): Promise<void> {
  return idb_write((store) => {
    store.put(value, key);
  });
}

function idb_delete(key: string): Promise<void> {
  return idb_write((store) => {
    store.delete(key);
  });
}

// ---------------------------------------------------------------------------------------
// Record store

function parse_stored_rows<T>(text: string | null): T[] {
  return parse_stored_array<T>(text, RECORDS_UNREADABLE_MESSAGE);
}

// What a read found: the rows, and whether the key's array lives in IndexedDB (its
// `localStorage` entry holds the marker), so that the write after it need not look again.
interface StoredRows<T> {
  rows: T[];
  in_indexed_db: boolean;
}

async function read_rows<T>(key: string): Promise<StoredRows<T>> {
  const stored = localStorage.getItem(key);
  const in_indexed_db = stored === INDEXED_DB_MARKER;
  const flagged = localStorage.getItem(`${key}.storage`) === INDEXED_DB_MARKER;
  if (!in_indexed_db && !flagged && !indexed_db()) return { rows: parse_stored_rows<T>(stored), in_indexed_db };
  const value = await idb_get(key);
  if (in_indexed_db) {
    if (!Array.isArray(value)) throw new Error(RECORDS_UNREADABLE_MESSAGE);
    return { rows: value as T[], in_indexed_db };
  }
  if (flagged || (Array.isArray(value) && value.length > 0)) throw new Error(OLDER_TAB_MESSAGE);
  return { rows: parse_stored_rows<T>(stored), in_indexed_db };
}

function is_quota_error(error: unknown): boolean {
  // Checked by shape: storage errors may come from another realm's DOMException.
  if (error === null || typeof error !== 'object') return false;
  const { name, code } = error as { name?: unknown; code?: unknown };
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED' || code === 22;
}

// Points the key and its companion at IndexedDB, companion first. A full `localStorage`
// (the usual reason for the move) may have no room for the companion while the key still
// holds its old array; the key's own marker frees that room, so it then goes first. Once
// the key holds the marker the move has landed: reads follow the key's marker alone.
function set_indexed_db_markers(key: string): void {
  try {
    localStorage.setItem(`${key}.storage`, INDEXED_DB_MARKER);
  } catch (error) {
    if (!is_quota_error(error)) throw error;
    localStorage.setItem(key, INDEXED_DB_MARKER);
    try {
      localStorage.setItem(`${key}.storage`, INDEXED_DB_MARKER);
    } catch {
      // Still no room: the key's marker already points reads at IndexedDB.
    }
    return;
  }
  localStorage.setItem(key, INDEXED_DB_MARKER);
}

async function write_rows<T>(key: string, rows: T[], in_indexed_db: boolean): Promise<void> {
  if (!in_indexed_db) {
    const text = to_json_text(rows);
    if (text.length < RECORD_STORE_SWITCH_LENGTH) {
      try {
        localStorage.setItem(key, text);
        return;
      } catch (error) {
        if (!is_quota_error(error)) throw error;
      }
    }
  }
  await idb_put(key, rows);
  try {
    set_indexed_db_markers(key);
  } catch (error) {
    // The rows were moving out of `localStorage` and the markers could not be set: take the
    // IndexedDB copy back so that the store stays as it was and the next read is not refused.
    if (!in_indexed_db && localStorage.getItem(key) !== INDEXED_DB_MARKER) {
      try {
        localStorage.removeItem(`${key}.storage`);
        await idb_delete(key);
      } catch (undo_error) {
        throw new Error(
          `${error_text(error)} Putting the earlier records back failed as well: ${error_text(undo_error)}`,
        );
      }
    }
    throw error;
  }
}

/**
 * A change of a stored array: it answers the new rows, or the new rows (null to write
 * nothing) and a result for the caller.
 */
export type RecordStoreChange<T, R> = (rows: T[]) => RecordStoreOutcome<T, R> | Promise<RecordStoreOutcome<T, R>>;
type RecordStoreOutcome<T, R> = { rows: T[] | null; result: R } | T[];

/** The array under a key name (default the module records). */
export async function read_record_store<T = ModuleRecord>(key: string = RECORDS_KEY): Promise<T[]> {
  return (await read_rows<T>(key)).rows;
}

/**
 * Reads the array, applies the change and writes the result, one mutation at a time
 * (per page, and across tabs under the record-mutation lock). A change that throws writes
 * nothing. A change may answer `rows: null` to write nothing and keep the stored array.
 */
export function mutate_record_store<T = ModuleRecord, R = void>(
  change: RecordStoreChange<T, R>,
  key: string = RECORDS_KEY,
): Promise<R> {
  return in_record_mutation(async () => {
    const { rows, in_indexed_db } = await read_rows<T>(key);
    const outcome = await change(rows);
    const next = Array.isArray(outcome) ? outcome : outcome?.rows;
    if (next !== null && !Array.isArray(next)) throw new Error(RECORDS_NOT_A_LIST_MESSAGE);
    if (next !== null) await write_rows(key, next, in_indexed_db);
    return Array.isArray(outcome) ? (undefined as R) : outcome.result;
  });
}

/** Writes the rows, unless an expected array is given and the stored one differs from it. */
export function replace_record_store<T = ModuleRecord>(
  rows: T[],
  expected: T[] | null = null,
  key: string = RECORDS_KEY,
): Promise<void> {
  return mutate_record_store<T, void>((stored) => {
    if (expected !== null && expected !== undefined && to_json_text(stored) !== to_json_text(expected)) {
      throw new Error(RECORDS_CHANGED_WHILE_SYNCING_MESSAGE);
    }
    return rows;
  }, key);
}

/**
 * Empties the array under a key and returns the key to `localStorage`. An IndexedDB copy
 * is emptied too when a marker points at it or it still holds rows, so that a cleared key
 * never reads as the mixed state afterwards.
 */
export function clear_record_store(key: string = RECORDS_KEY): Promise<void> {
  return in_record_mutation(async () => {
    const marked =
      localStorage.getItem(key) === INDEXED_DB_MARKER || localStorage.getItem(`${key}.storage`) === INDEXED_DB_MARKER;
    if (marked) {
      await idb_put(key, []);
    } else if (indexed_db()) {
      const value = await idb_get(key);
      if (Array.isArray(value) ? value.length > 0 : value !== undefined) await idb_put(key, []);
    }
    localStorage.removeItem(key);
    localStorage.removeItem(`${key}.storage`);
  });
}
