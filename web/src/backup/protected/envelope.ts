// The encrypted form of a backup bundle: AES-256-GCM with the recovery key's bytes and a fresh
// 12-byte vector per backup, wrapped in a small JSON envelope. The host only ever sees the
// envelope; encryption and decryption happen here.
import { check_backup_bundle, type BackupBundle } from '../bundle';
import { from_base64url, to_base64url } from './base64url';
import { INVALID_RECOVERY_KEY_MESSAGE, recovery_key_bytes } from './recovery_key';

export const PROTECTED_BACKUP_FORMAT = 'lindenvale-protected-backup';
export const PROTECTED_BACKUP_ALGORITHM = 'AES-GCM-256';

export const NOT_JSON_MESSAGE = 'Protected backup is not valid JSON.';
export const NOT_ENVELOPE_MESSAGE = 'This is not a supported Ostrabel protected backup.';
export const UNDECRYPTABLE_MESSAGE = 'Protected backup could not be decrypted. Check the recovery key and try again.';

export interface ProtectedBackupEnvelope {
  format: typeof PROTECTED_BACKUP_FORMAT;
  version: 1;
  algorithm: typeof PROTECTED_BACKUP_ALGORITHM;
  exported_at: string;
  iv: string;
  ciphertext: string;
}

/** Why a protected backup could not be opened; the message is the sentence to show. */
export type ProtectedBackupFailure = 'not-json' | 'not-envelope' | 'invalid-key' | 'undecryptable';

export class ProtectedBackupError extends Error {
  readonly failure: ProtectedBackupFailure;
  constructor(failure: ProtectedBackupFailure, message: string) {
    super(message);
    this.name = 'ProtectedBackupError';
    this.failure = failure;
  }
}

/** True when the error says the key did not open the backup (wrong key, altered file). */
export function is_decryption_failure(error: unknown): boolean {
  return error instanceof ProtectedBackupError && error.failure === 'undecryptable';
}

function non_empty_text(value: unknown): boolean {
  return typeof value === 'string' && value !== '';
}

export function is_protected_envelope(value: unknown): value is ProtectedBackupEnvelope {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const envelope = value as Record<string, unknown>;
  return (
    envelope.format === PROTECTED_BACKUP_FORMAT &&
    envelope.algorithm === PROTECTED_BACKUP_ALGORITHM &&
    envelope.version === 1 &&
    typeof envelope.exported_at === 'string' &&
    non_empty_text(envelope.iv) &&
    non_empty_text(envelope.ciphertext)
  );
}

export function is_protected_envelope_text(text: string): boolean {
  try {
    return is_protected_envelope(JSON.parse(text));
  } catch {
    return false;
  }
}

function import_key(bytes: Uint8Array, usage: KeyUsage): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', bytes as BufferSource, { name: 'AES-GCM' }, false, [usage]);
}

/** The bundle encrypted with the key, as the compact JSON text of its envelope. */
export async function encrypt_backup_bundle(
  bundle: BackupBundle,
  key: string,
  now: Date = new Date(),
): Promise<string> {
  const key_bytes = recovery_key_bytes(key);
  if (!key_bytes) throw new ProtectedBackupError('invalid-key', INVALID_RECOVERY_KEY_MESSAGE);
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const plaintext = new TextEncoder().encode(JSON.stringify(bundle));
  const sealed = await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv },
    await import_key(key_bytes, 'encrypt'),
    plaintext,
  );
  const envelope: ProtectedBackupEnvelope = {
    format: PROTECTED_BACKUP_FORMAT,
    version: 1,
    algorithm: PROTECTED_BACKUP_ALGORITHM,
    exported_at: now.toISOString(),
    iv: to_base64url(iv),
    ciphertext: to_base64url(new Uint8Array(sealed)),
  };
  return JSON.stringify(envelope);
}

async function open_envelope(envelope: ProtectedBackupEnvelope, key_bytes: Uint8Array): Promise<unknown> {
  try {
    const plaintext = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: from_base64url(envelope.iv) as BufferSource },
      await import_key(key_bytes, 'decrypt'),
      from_base64url(envelope.ciphertext) as BufferSource,
    );
    return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plaintext));
  } catch {
    // Wrong key, altered data, broken base64 or a plaintext that is not JSON: never say which.
    throw new ProtectedBackupError('undecryptable', UNDECRYPTABLE_MESSAGE);
  }
}

/**
 * The checked bundle inside an envelope. Fails with the envelope's own sentences, with the
 * one decryption sentence whatever made decryption fail, or with the bundle check's sentence
 * when the decrypted bundle is not sound.
 */
export async function decrypt_protected_backup(text: string, key: string): Promise<BackupBundle> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new ProtectedBackupError('not-json', NOT_JSON_MESSAGE);
  }
  if (!is_protected_envelope(parsed)) throw new ProtectedBackupError('not-envelope', NOT_ENVELOPE_MESSAGE);
  const key_bytes = recovery_key_bytes(key);
  if (!key_bytes) throw new ProtectedBackupError('invalid-key', INVALID_RECOVERY_KEY_MESSAGE);
  return check_backup_bundle(await open_envelope(parsed, key_bytes));
}
