import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { sha256_hex, sha256_text_hex } from './sha256';

describe('SHA-256', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    [
      'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
    ],
  ])('of %j is the published digest', (text, digest) => {
    expect(sha256_text_hex(text)).toBe(digest);
  });

  // Around the lengths where the padding needs a second block (55, 56 bytes) and whole blocks.
  it.each([1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000])(
    'of %i bytes is the digest Node works out',
    (length) => {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + 7) % 256);
      expect(sha256_hex(bytes)).toBe(createHash('sha256').update(bytes).digest('hex'));
    },
  );

  it.each(['ws_é', 'Müller – Øst 東京 😀', '["ws_1","wf_1:rec_1:stage:Qualified"]'])(
    'of the text %j is the digest of its UTF-8 bytes',
    (text) => {
      expect(sha256_text_hex(text)).toBe(createHash('sha256').update(text, 'utf8').digest('hex'));
    },
  );

  it('is the same as the browser digest of the same bytes', async () => {
    const bytes = new TextEncoder().encode(JSON.stringify(['ws_1', 'handoff:invoices:work-order:rec_1#2']));
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    expect(sha256_hex(bytes)).toBe(Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join(''));
  });
});
