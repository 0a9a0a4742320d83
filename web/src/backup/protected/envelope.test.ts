import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { BackupBundle } from '../bundle';
import { from_base64url, to_base64url } from './base64url';
import {
  UNDECRYPTABLE_MESSAGE,
  decrypt_protected_backup,
  encrypt_backup_bundle,
  is_decryption_failure,
  is_protected_envelope,
  is_protected_envelope_text,
} from './envelope';
import { new_recovery_key, recovery_key_bytes } from './recovery_key';

const at = '2026-03-04T09:15:02.123Z';
const bundle: BackupBundle = {
  version: 1,
  exported_at: at,
  workspaces: [{ id: 'ws_a', name: 'Harbor Bakery', industry: 'Bakery', created_at: at }],
  records: [
    {
      id: 'rec_1',
      workspace_id: 'ws_a',
      module_id: 'contacts',
      data_json: JSON.stringify({ name: 'Zoë Ünal' }),
      created_at: at,
      updated_at: at,
    },
  ],
  workflows: [],
  workflow_runs: [],
  settings: [{ workspace_id: 'ws_a', setting_key: 'currency', setting_value: 'EUR' }],
};

function envelope_of(iv: Buffer, sealed: Buffer, exported_at = at): string {
  return JSON.stringify({
    format: 'lindenvale-protected-backup',
    version: 1,
    algorithm: 'AES-GCM-256',
    exported_at,
    iv: to_base64url(iv),
    ciphertext: to_base64url(sealed),
  });
}

// Another implementation of AES-256-GCM: Node's own.
function node_encrypt(value: unknown, key: string): string {
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', recovery_key_bytes(key)!, iv);
  const body = Buffer.concat([cipher.update(JSON.stringify(value), 'utf8'), cipher.final()]);
  return envelope_of(iv, Buffer.concat([body, cipher.getAuthTag()]));
}

function node_decrypt(text: string, key: string): unknown {
  const envelope = JSON.parse(text) as { iv: string; ciphertext: string };
  const sealed = Buffer.from(from_base64url(envelope.ciphertext));
  const decipher = createDecipheriv('aes-256-gcm', recovery_key_bytes(key)!, Buffer.from(from_base64url(envelope.iv)));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return JSON.parse(
    Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]).toString('utf8'),
  );
}

describe('protected backup envelope', () => {
  const key = new_recovery_key();

  it('is written in a fixed member order and opens with Node and with the page', async () => {
    const text = await encrypt_backup_bundle(bundle, key, new Date(at));
    const envelope = JSON.parse(text) as Record<string, string>;
    expect(Object.keys(envelope)).toEqual(['format', 'version', 'algorithm', 'exported_at', 'iv', 'ciphertext']);
    expect(envelope.exported_at).toBe(at);
    expect(envelope.iv).toMatch(/^[A-Za-z0-9_-]{16}$/);
    expect(text).not.toContain('Harbor');
    expect(node_decrypt(text, key)).toEqual(bundle);
    expect(await decrypt_protected_backup(text, key)).toEqual(bundle);
    // A fresh vector each time.
    expect(JSON.parse(await encrypt_backup_bundle(bundle, key)).iv).not.toBe(envelope.iv);
  });

  it('opens what Node encrypted, also with the key inside a pasted key file', async () => {
    const text = node_encrypt(bundle, key);
    expect(await decrypt_protected_backup(text, `Recovery key:\n${key}\n`)).toEqual(bundle);
  });

  it('gives one sentence whatever made decryption fail, and keeps the bundle check sentences', async () => {
    const text = await encrypt_backup_bundle(bundle, key);
    const altered = JSON.parse(text) as Record<string, string>;
    const sealed = from_base64url(altered.ciphertext);
    sealed[0] = (sealed[0] ?? 0) ^ 1;
    const cases: [string, string, string][] = [
      ['the wrong key', text, new_recovery_key()],
      ['an altered ciphertext', JSON.stringify({ ...altered, ciphertext: to_base64url(sealed) }), key],
      ['broken base64', JSON.stringify({ ...altered, ciphertext: 'not*base64' }), key],
      [
        'a plaintext that is not JSON',
        (() => {
          const iv = randomBytes(12);
          const cipher = createCipheriv('aes-256-gcm', recovery_key_bytes(key)!, iv);
          const body = Buffer.concat([cipher.update('{not json', 'utf8'), cipher.final()]);
          return envelope_of(iv, Buffer.concat([body, cipher.getAuthTag()]));
        })(),
        key,
      ],
    ];
    for (const [what, envelope, used_key] of cases) {
      const failure = await decrypt_protected_backup(envelope, used_key).catch((error: unknown) => error);
      expect(failure, what).toBeInstanceOf(Error);
      expect((failure as Error).message, what).toBe(UNDECRYPTABLE_MESSAGE);
      expect(is_decryption_failure(failure), what).toBe(true);
    }

    const nameless = { ...bundle, workspaces: [{ ...bundle.workspaces[0], name: ' ' }] };
    const failure = await decrypt_protected_backup(node_encrypt(nameless, key), key).catch((error: unknown) => error);
    expect((failure as Error).message).toBe('Backup is corrupted: workspace ws_a name is missing.');
    expect(is_decryption_failure(failure)).toBe(false);
  });

  it.each([
    ['text that is not JSON', '{', 'Protected backup is not valid JSON.'],
    [
      'version as text',
      JSON.stringify({ ...JSON.parse(envelope_of(randomBytes(12), randomBytes(20))), version: '1' }),
      'This is not a supported Ostrabel protected backup.',
    ],
    [
      'an empty vector',
      JSON.stringify({ ...JSON.parse(envelope_of(randomBytes(12), randomBytes(20))), iv: '' }),
      'This is not a supported Ostrabel protected backup.',
    ],
    ['a plain bundle', JSON.stringify(bundle), 'This is not a supported Ostrabel protected backup.'],
  ])('refuses %s before any key is used', async (_what, text, message) => {
    await expect(decrypt_protected_backup(text, 'no key at all')).rejects.toThrow(message);
  });

  it('needs a key that normalises', async () => {
    await expect(decrypt_protected_backup(node_encrypt(bundle, key), 'LDV1.short')).rejects.toThrow(
      'Recovery key is invalid.',
    );
    await expect(encrypt_backup_bundle(bundle, '')).rejects.toThrow('Recovery key is invalid.');
  });

  it('recognises envelopes; an empty export time is accepted here', () => {
    const sound = JSON.parse(envelope_of(randomBytes(12), randomBytes(20))) as Record<string, unknown>;
    expect(is_protected_envelope(sound)).toBe(true);
    expect(is_protected_envelope({ ...sound, exported_at: '' })).toBe(true);
    expect(is_protected_envelope({ ...sound, exported_at: 5 })).toBe(false);
    expect(is_protected_envelope({ ...sound, algorithm: 'AES-GCM-128' })).toBe(false);
    expect(is_protected_envelope({ ...sound, ciphertext: '' })).toBe(false);
    expect(is_protected_envelope([sound])).toBe(false);
    expect(is_protected_envelope(null)).toBe(false);
    expect(is_protected_envelope_text(JSON.stringify(sound))).toBe(true);
    expect(is_protected_envelope_text('not json')).toBe(false);
  });
});

describe('files written by the page and by the desktop host', () => {
  // The fixtures' key is the bytes 0 to 31; both hold the same sound bundle.
  const FIXTURES = join(__dirname, '../../../../tests/fixtures/');
  const KEY = 'LDV1.AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8';
  const sound = JSON.parse(readFileSync(join(FIXTURES, 'bundles/sound.json'), 'utf8')) as Record<string, unknown>;

  it.each(['page-made', 'host-made'])('opens the file %s with the page reader', async (name) => {
    const text = readFileSync(join(FIXTURES, `protected/${name}.ldvbackup`), 'utf8');
    expect(is_protected_envelope_text(text)).toBe(true);
    const opened = (await decrypt_protected_backup(text, KEY)) as unknown as Record<string, unknown>;
    // The host writes each row's stored columns: what the page wrote as it read them is kept.
    const rows = (bundle: Record<string, unknown>, key: string) =>
      (bundle[key] as Record<string, unknown>[])
        .map((row) => JSON.stringify([row.id ?? row.setting_key, row.workspace_id, row.data_json ?? row.name]))
        .sort();
    for (const key of ['workspaces', 'records', 'workflows', 'workflow_runs', 'settings'])
      expect(rows(opened, key)).toEqual(rows(sound, key));
    await expect(decrypt_protected_backup(text, new_recovery_key())).rejects.toThrow(UNDECRYPTABLE_MESSAGE);
  });
});
