import { describe, expect, it } from 'vitest';
import { to_base64url } from './base64url';
import {
  RECOVERY_KEY_STORAGE_KEY,
  new_recovery_key,
  normalize_recovery_key,
  read_recovery_key,
  recovery_key_file_text,
  store_recovery_key,
} from './recovery_key';

const bytes = (count: number, fill = 7) => new Uint8Array(count).fill(fill);
const KEY = `LDV1.${to_base64url(bytes(32))}`;
const SHORT = `LDV1.${to_base64url(bytes(31))}`;

describe('recovery key', () => {
  it('is "LDV1." and 43 base64url characters of 32 random bytes', () => {
    const first = new_recovery_key();
    expect(first).toMatch(/^LDV1\.[A-Za-z0-9_-]{43}$/);
    expect(first).toHaveLength(48);
    expect(new_recovery_key()).not.toBe(first);
    expect(normalize_recovery_key(first)).toBe(first);
  });

  it.each([
    ['the key itself', KEY, KEY],
    ['with blanks around it', `  ${KEY}\n`, KEY],
    ['inside a sentence', `My key is ${KEY}. Keep it safe.`, KEY],
    ['a whole key file', recovery_key_file_text(KEY), KEY],
    ['a run of 31 bytes', SHORT, ''],
    ['a run of 33 bytes', `LDV1.${to_base64url(bytes(33))}`, ''],
    ['only the first occurrence is tried', `${SHORT} ${KEY}`, ''],
    ['no prefix', to_base64url(bytes(32)), ''],
    ['the prefix in other case', KEY.replace('LDV1', 'ldv1'), ''],
    ['empty', '', ''],
    ['a run that is not base64url (one character over a block)', `LDV1.${'A'.repeat(45)}`, ''],
  ])('normalises %s', (_what, text, key) => {
    expect(normalize_recovery_key(text)).toBe(key);
  });

  it('is stored normalised and read back; a damaged stored key reads as none', () => {
    store_recovery_key(`pasted: ${KEY} `, localStorage);
    expect(localStorage.getItem(RECOVERY_KEY_STORAGE_KEY)).toBe(KEY);
    expect(read_recovery_key(localStorage)).toBe(KEY);
    expect(() => store_recovery_key(SHORT, localStorage)).toThrow('Recovery key is invalid.');
    expect(read_recovery_key(localStorage)).toBe(KEY);
    localStorage.setItem(RECOVERY_KEY_STORAGE_KEY, 'damaged');
    expect(read_recovery_key(localStorage)).toBe('');
    localStorage.removeItem(RECOVERY_KEY_STORAGE_KEY);
    expect(read_recovery_key(localStorage)).toBe('');
  });

  it('writes the key file as six lines without a final line end', () => {
    expect(recovery_key_file_text(` ${KEY} `)).toBe(
      `Ostrabel Protected Backup Recovery Key\n\n${KEY}\n\nKeep this key somewhere separate from the computer running Ostrabel.\nAnyone with this key and an encrypted Ostrabel backup can decrypt that backup.`,
    );
    expect(() => recovery_key_file_text('nothing')).toThrow('Recovery key is invalid.');
  });
});
