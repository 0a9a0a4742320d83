// The recovery key of protected backups: "LDV1." and the base64url form of the 32 bytes of the
// AES-256 key itself. It exists only in this web view's storage and in the key file the owner
// keeps elsewhere; it is never logged, sent anywhere, or put into a message.
import { from_base64url, to_base64url } from './base64url';

export const RECOVERY_KEY_STORAGE_KEY = 'lindenvale.backup-recovery-key.v1';
export const RECOVERY_KEY_FILE_NAME = 'lindenvale-recovery-key.txt';
export const RECOVERY_KEY_FILE_TYPE = 'text/plain;charset=utf-8';
export const INVALID_RECOVERY_KEY_MESSAGE = 'Recovery key is invalid.';

const KEY_PREFIX = 'LDV1.';
const KEY_BYTES = 32;
const KEY_IN_TEXT = /LDV1\.([A-Za-z0-9_-]*)/;

/** A new key from the platform's cryptographic random source. */
export function new_recovery_key(): string {
  return KEY_PREFIX + to_base64url(crypto.getRandomValues(new Uint8Array(KEY_BYTES)));
}

/** The key bytes of the first "LDV1." in the text, or null when its run is not exactly 32 bytes. */
export function recovery_key_bytes(text: string): Uint8Array | null {
  const match = KEY_IN_TEXT.exec(text);
  if (!match) return null;
  try {
    const bytes = from_base64url(match[1] ?? '');
    return bytes.length === KEY_BYTES ? bytes : null;
  } catch {
    return null;
  }
}

/**
 * The key found anywhere in the text (a whole pasted key file works): "LDV1." and the longest
 * run of base64url characters after its first occurrence, when that run is 32 bytes; else "".
 */
export function normalize_recovery_key(text: string): string {
  const match = KEY_IN_TEXT.exec(text);
  return match && recovery_key_bytes(text) ? KEY_PREFIX + (match[1] ?? '') : '';
}

/** Stores the normalised key; fails with "Recovery key is invalid." when nothing normalises. */
export function store_recovery_key(text: string, storage: Storage = localStorage): void {
  const key = normalize_recovery_key(text);
  if (key === '') throw new Error(INVALID_RECOVERY_KEY_MESSAGE);
  storage.setItem(RECOVERY_KEY_STORAGE_KEY, key);
}

/** The stored key, normalised; "" when it is missing or invalid. */
export function read_recovery_key(storage: Storage = localStorage): string {
  return normalize_recovery_key(storage.getItem(RECOVERY_KEY_STORAGE_KEY) ?? '');
}

/** The text of the key file for the key. */
export function recovery_key_file_text(text: string): string {
  const key = normalize_recovery_key(text);
  if (key === '') throw new Error(INVALID_RECOVERY_KEY_MESSAGE);
  return [
    'Ostrabel Protected Backup Recovery Key',
    '',
    key,
    '',
    'Keep this key somewhere separate from the computer running Ostrabel.',
    'Anyone with this key and an encrypted Ostrabel backup can decrypt that backup.',
  ].join('\n');
}
