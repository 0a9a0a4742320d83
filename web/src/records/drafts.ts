// Form drafts kept in this device's localStorage while a record form is open, so that
// typed work survives a closed window, a crash or a failed save. A draft belongs to one
// owner (the signed-in user, or the desktop's local user), business, module and record.
import { is_desktop_runtime } from '../host/runtime';

export const DRAFT_KEY_PREFIX = 'ostrabel.draft.v1:';
/** The user id whose data this browser holds, kept by the cloud gate. */
export const CACHE_OWNER_KEY = 'lindenvale.cloud.cache-owner-user-id';
/** The owner of drafts on the desktop when no user is recorded. */
export const DESKTOP_DRAFT_OWNER = 'desktop-local';
/** A draft lives seven days. */
export const DRAFT_MAX_AGE_MS = 7 * 24 * 60 * 60 * 1000;
/** The longest stored draft text. */
export const DRAFT_MAX_CHARS = 200_000;
/** The record id part of the key of a new record's form. */
export const NEW_RECORD_DRAFT = 'new';

interface FormDraft {
  version: 1;
  savedAt: number;
  value: unknown;
}

function draft_owner(): string {
  const owner = localStorage.getItem(CACHE_OWNER_KEY);
  if (owner) return owner;
  return is_desktop_runtime() ? DESKTOP_DRAFT_OWNER : '';
}

/**
 * The storage key of a form's draft, or the empty text when drafts are unavailable (no
 * owner recorded, no business, or storage that cannot be read).
 */
export function draft_storage_key(
  workspace_id: string,
  module_id: string,
  record_id: string = NEW_RECORD_DRAFT,
): string {
  let owner: string;
  try {
    owner = draft_owner();
  } catch {
    return '';
  }
  if (!owner || !workspace_id) return '';
  const parts = [owner, workspace_id, module_id, record_id || NEW_RECORD_DRAFT];
  return DRAFT_KEY_PREFIX + parts.map((part) => encodeURIComponent(String(part ?? ''))).join(':');
}

function forget(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // An entry that cannot be removed is read as absent all the same.
  }
}

/**
 * The form state saved under the key, or null. A draft that does not parse, has another
 * version or no valid time, or is older than seven days is removed.
 */
export function read_draft(key: string): unknown {
  if (!key) return null;
  let text: string | null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return null;
  }
  if (text === null) return null;
  let draft: Partial<FormDraft> | null;
  try {
    draft = JSON.parse(text) as Partial<FormDraft> | null;
  } catch {
    forget(key);
    return null;
  }
  if (
    draft === null ||
    typeof draft !== 'object' ||
    draft.version !== 1 ||
    typeof draft.savedAt !== 'number' ||
    !Number.isFinite(draft.savedAt) ||
    Date.now() - draft.savedAt > DRAFT_MAX_AGE_MS
  ) {
    forget(key);
    return null;
  }
  return draft.value ?? null;
}

/** Saves the form state under the key; throws when there is no key, the draft is too large, or storage fails. */
export function write_draft(key: string, value: unknown): void {
  if (!key) throw new Error('Drafts are not available on this device.');
  const draft: FormDraft = { version: 1, savedAt: Date.now(), value };
  const text = JSON.stringify(draft);
  if (text.length > DRAFT_MAX_CHARS) throw new Error('This draft is too large to keep on this device.');
  localStorage.setItem(key, text);
}

/** Removes the draft under the key; throws when storage fails. */
export function remove_draft(key: string): void {
  if (key) localStorage.removeItem(key);
}
