// The signature of the payment provider's messages.
import { describe, expect, it } from 'vitest';
import { sign, signature_holds } from '../src/commerce/signature.js';

const SECRET = Buffer.from('the secret shared with the provider', 'utf8');
const BODY = '{"type":"checkout.paid","session":"cs_1","amount_minor":5500,"currency":"USD"}';
const NOW = 1_800_000_000;

describe('payment message signature', () => {
  it('holds for the signed body within five minutes of its time, and for nothing else', () => {
    const signed = sign(SECRET, BODY, NOW);
    const cases: [string, string, string, number, boolean][] = [
      ['as sent', signed, BODY, NOW, true],
      ['300 s later', signed, BODY, NOW + 300, true],
      ['301 s later', signed, BODY, NOW + 301, false],
      ['301 s earlier', signed, BODY, NOW - 301, false],
      ['another amount', signed, BODY.replace('5500', '1'), NOW, false],
      ['another secret', sign(Buffer.from('another secret of the same kind...', 'utf8'), BODY, NOW), BODY, NOW, false],
      ['its time changed', signed.replace(`t=${NOW}`, `t=${NOW + 1}`), BODY, NOW, false],
      ['no time', signed.replace(/^t=\d+,/, ''), BODY, NOW, false],
      ['a short digest', signed.slice(0, -2), BODY, NOW, false],
      ['empty', '', BODY, NOW, false],
    ];
    for (const [name, header, body, now, holds] of cases)
      expect(signature_holds(SECRET, header, body, now), name).toBe(holds);
  });
});
