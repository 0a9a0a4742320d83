import { describe, expect, it } from 'vitest';
import { redact_text } from './redact';

describe('redact_text', () => {
  it.each([
    ['an e-mail address', 'failed for ana.silva@example.com today', 'failed for [redacted-email] today'],
    ['a bearer token', 'header Bearer abc.DEF-123_x~ sent', 'header Bearer [redacted] sent'],
    [
      'a bare JWT',
      'token eyJhbGciOiJIUzI1NiIsInR5cCI6.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6.SflKxwRJSMeKKF2QT4f',
      'token [redacted-jwt]',
    ],
    ['a payment secret key', 'key sk_live_51HabcDEF used', 'key [redacted-key] used'],
    ['a restricted test key', 'rk_test_ABC123', '[redacted-key]'],
    ['a backend secret key', 'sb_secret_abc-DEF_123', '[redacted-key]'],
    [
      'a link, kept to its origin',
      'at https://app.example.com/a/b?c=d#e now',
      'at https://app.example.com/[redacted-url] now',
    ],
    ['a credential pair', 'refresh_token=abc123; next', '[redacted-credential]; next'],
    ['a password written with a colon', 'password: hunter2, user', '[redacted-credential], user'],
    ['a token in a query without a link', 'path?x=1&token=abc&y=2', 'path?x=1&token=[redacted]&y=2'],
    ['plain text', 'Cannot read properties of undefined', 'Cannot read properties of undefined'],
  ])('takes out %s', (_name, input, expected) => {
    expect(redact_text(input)).toBe(expected);
  });

  it.each([
    ['null', null, ''],
    ['undefined', undefined, ''],
    ['a number', 42, '42'],
    ['an object, as JSON with its secrets taken out', { to: 'x@y.io' }, '{"to":"[redacted-email]"}'],
  ])('reads %s as text', (_name, input, expected) => {
    expect(redact_text(input)).toBe(expected);
  });

  it('cuts the text after redaction, at the limit given', () => {
    expect(redact_text('a'.repeat(2001))).toHaveLength(2000);
    expect(redact_text('abcdef', 3)).toBe('abc');
    // The address is replaced first, so no part of it survives the cut.
    expect(redact_text('ana@example.com and more', 10)).toBe('[redacted-');
  });

  it('reads a value that cannot be written as JSON as nothing', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(redact_text(cyclic)).toBe('');
  });
});
