// The photo waiting for the service's confirmation, kept in this device's IndexedDB so that a
// lost connection, a closed tab or a reload loses nothing. One pending photo per report, under
// the report's draft key of the signed-in account; it lives seven days, and the database is
// erased at sign-out with the rest of the account's browser data.
import { DRAFT_MAX_AGE_MS, draft_storage_key } from '../../records/drafts';
import { STAGE_LABELS, stage_of, type PhotoStage } from './report_model';

export const PHOTO_RECOVERY_DATABASE = 'ostrabel-photo-recovery';
export const PHOTO_RECOVERY_STORE = 'photos';
export const PENDING_PHOTO_MAX_AGE_MS = DRAFT_MAX_AGE_MS;

export const NO_RECOVERY_KEY_MESSAGE = 'Sign in before saving a recoverable photo.';
export const RECOVERY_UNAVAILABLE_ON_OPEN_MESSAGE =
  'Local photo recovery is unavailable. Keep original photos on your device.';
export const RECOVERY_UNAVAILABLE_MESSAGE =
  'Local photo recovery is unavailable. Keep the original photo on your device.';
export const RECOVERY_WRITE_FAILED_MESSAGE =
  'Photo recovery could not save. Keep the original and free storage before retrying.';
export const CLEAR_FAILED_MESSAGE = 'Could not clear the pending photo.';

export interface PendingPhoto {
  blob: Blob;
  name: string;
  stage: PhotoStage;
  caption: string;
  /** SHA-256 of the blob, lower-case hex. */
  digest: string;
  /** Milliseconds since the epoch. */
  createdAt: number;
  /** The report's photo ids before the first upload attempt. */
  beforeIds: string[];
  attempted: boolean;
}

/**
 * How a pending photo is stored: the picture's bytes and type in place of the Blob, which
 * every browser keeps the same way.
 */
interface StoredPendingPhoto extends Omit<PendingPhoto, 'blob'> {
  bytes: ArrayBuffer;
  type: string;
}

interface StoreTexts {
  /** When the database cannot be opened. */
  unavailable: string;
  /** When the read or write fails. */
  failure: string;
}

const READ_TEXTS: StoreTexts = {
  unavailable: RECOVERY_UNAVAILABLE_ON_OPEN_MESSAGE,
  failure: RECOVERY_UNAVAILABLE_ON_OPEN_MESSAGE,
};
const WRITE_TEXTS: StoreTexts = { unavailable: RECOVERY_UNAVAILABLE_MESSAGE, failure: RECOVERY_WRITE_FAILED_MESSAGE };
const CLEAR_TEXTS: StoreTexts = { unavailable: CLEAR_FAILED_MESSAGE, failure: CLEAR_FAILED_MESSAGE };

/** The key of a report's pending photo, or "" when no account owns this browser's data. */
export function pending_photo_key(workspace_id: string, report_id: string): string {
  return report_id ? draft_storage_key(workspace_id, 'vision-photo', report_id) : '';
}

function factory(): IDBFactory | null {
  try {
    return typeof indexedDB === 'undefined' || indexedDB === null ? null : indexedDB;
  } catch {
    return null;
  }
}

function open_database(unavailable: string): Promise<IDBDatabase> {
  return new Promise((done, fail) => {
    const idb = factory();
    if (!idb) {
      fail(new Error(unavailable));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = idb.open(PHOTO_RECOVERY_DATABASE, 1);
    } catch {
      fail(new Error(unavailable));
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(PHOTO_RECOVERY_STORE)) {
        request.result.createObjectStore(PHOTO_RECOVERY_STORE);
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // Sign-out deletes the database: an open connection steps aside.
      db.onversionchange = () => db.close();
      done(db);
    };
    request.onerror = () => fail(new Error(unavailable));
    request.onblocked = () => fail(new Error(unavailable));
  });
}

async function with_store<T>(
  mode: IDBTransactionMode,
  texts: StoreTexts,
  act: (store: IDBObjectStore) => IDBRequest,
): Promise<T> {
  const db = await open_database(texts.unavailable);
  try {
    return await new Promise<T>((done, fail) => {
      try {
        const transaction = db.transaction(PHOTO_RECOVERY_STORE, mode);
        const request = act(transaction.objectStore(PHOTO_RECOVERY_STORE));
        transaction.oncomplete = () => done(request.result as T);
        transaction.onerror = () => fail(new Error(texts.failure));
        transaction.onabort = () => fail(new Error(texts.failure));
      } catch {
        fail(new Error(texts.failure));
      }
    });
  } finally {
    db.close();
  }
}

function bytes_of(value: unknown): ArrayBuffer | null {
  if (value instanceof ArrayBuffer) return value;
  // An ArrayBuffer of another realm (the test's IndexedDB hands back its own).
  return Object.prototype.toString.call(value) === '[object ArrayBuffer]' ? (value as ArrayBuffer) : null;
}

function pending_of(value: unknown): PendingPhoto | null {
  if (value === null || typeof value !== 'object') return null;
  const item = value as Record<string, unknown>;
  const bytes = bytes_of(item.bytes);
  if (!bytes || typeof item.digest !== 'string' || typeof item.createdAt !== 'number') return null;
  return {
    blob: new Blob([bytes], { type: typeof item.type === 'string' && item.type ? item.type : 'image/jpeg' }),
    name: typeof item.name === 'string' && item.name ? item.name : 'visit-photo.jpg',
    stage: stage_of(item.stage),
    caption: typeof item.caption === 'string' ? item.caption : '',
    digest: item.digest,
    createdAt: item.createdAt,
    beforeIds: Array.isArray(item.beforeIds) ? item.beforeIds.filter((id): id is string => typeof id === 'string') : [],
    attempted: item.attempted === true,
  };
}

export interface PendingPhotoRead {
  photo: PendingPhoto | null;
  /** A photo found older than seven days, removed by this read; the screen says so. */
  expired: PendingPhoto | null;
}

/**
 * The report's pending photo. One older than seven days is deleted and answered as `expired`,
 * so the screen can name what was removed; an unreadable entry counts as absent.
 */
export async function read_pending_photo(key: string, now: number = Date.now()): Promise<PendingPhotoRead> {
  if (!key) return { photo: null, expired: null };
  const stored = pending_of(await with_store<unknown>('readonly', READ_TEXTS, (store) => store.get(key)));
  if (!stored) return { photo: null, expired: null };
  if (now - stored.createdAt > PENDING_PHOTO_MAX_AGE_MS) {
    await delete_pending_photo(key);
    return { photo: null, expired: stored };
  }
  return { photo: stored, expired: null };
}

/** Keeps the photo under the key; nothing may be uploaded when this fails. */
export async function write_pending_photo(key: string, photo: PendingPhoto): Promise<void> {
  if (!key) throw new Error(NO_RECOVERY_KEY_MESSAGE);
  let bytes: ArrayBuffer;
  try {
    bytes = await photo.blob.arrayBuffer();
  } catch {
    throw new Error(RECOVERY_WRITE_FAILED_MESSAGE);
  }
  const { blob, ...fields } = photo;
  const stored: StoredPendingPhoto = { ...fields, bytes, type: blob.type || 'image/jpeg' };
  await with_store<unknown>('readwrite', WRITE_TEXTS, (store) => store.put(stored, key));
}

export async function delete_pending_photo(key: string): Promise<void> {
  if (!key) return;
  await with_store<unknown>('readwrite', CLEAR_TEXTS, (store) => store.delete(key));
}

/** The notice naming a pending photo that the seven-day clean-up removed. */
export function expired_photo_notice(photo: PendingPhoto): string {
  const taken = new Date(photo.createdAt).toLocaleString();
  const caption = photo.caption.trim() ? ` “${photo.caption.trim()}”` : '';
  return `A pending photo kept for more than 7 days was removed from this device: ${photo.name} (${STAGE_LABELS[photo.stage]}${caption}, taken ${taken}). Add it again from your original if it is still needed.`;
}
