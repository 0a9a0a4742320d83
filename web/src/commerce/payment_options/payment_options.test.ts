import { describe, expect, it } from 'vitest';
import {
  BANK_DETAILS_MISSING,
  CLOSING_LINE,
  OPTIONS_UNREADABLE,
  parse_payment_options,
  payment_options_text,
  read_stored_payment_options,
} from './payment_options';

const paypal = (details: string, enabled = true) => ({ paypal: { enabled, details } });
const LINK_REFUSED = 'Use an HTTPS payment link hosted by PayPal, without login credentials.';

describe('parse_payment_options', () => {
  it.each([
    ['a list', [], OPTIONS_UNREADABLE],
    ['null', null, OPTIONS_UNREADABLE],
    ['an entry without enabled', { cash: { details: '' } }, OPTIONS_UNREADABLE],
    ['details that are not text', { cash: { enabled: true, details: 5 } }, OPTIONS_UNREADABLE],
    ['a link that is not a URL', paypal('paypal.me/shop'), 'Enter a complete HTTPS PayPal payment link.'],
    ['a link on http', paypal('http://paypal.me/shop'), LINK_REFUSED],
    ['a link with a port', paypal('https://paypal.me:8443/shop'), LINK_REFUSED],
    ['a link with a user name', paypal('https://owner@paypal.me/shop'), LINK_REFUSED],
    ['a link with a password', paypal('https://a:b@paypal.me/shop'), LINK_REFUSED],
    ['a look-alike host', paypal('https://paypal.me.example.com/shop'), LINK_REFUSED],
    ['a host that only ends alike', paypal('https://notpaypal.com/shop'), LINK_REFUSED],
    [
      'a Square link elsewhere',
      { square: { enabled: true, details: 'https://paypal.me/x' } },
      'Use an HTTPS payment link hosted by Square, without login credentials.',
    ],
    ['bank transfer without instructions', { bank: { enabled: true, details: '  ' } }, BANK_DETAILS_MISSING],
    [
      '1,001 characters on a disabled method',
      { other: { enabled: false, details: 'x'.repeat(1001) } },
      'Other / manual payment instructions must be 1,000 characters or fewer.',
    ],
    [
      '1,001 characters on a link',
      paypal('x'.repeat(1001), false),
      'PayPal instructions must be 1,000 characters or fewer.',
    ],
  ])('refuses %s', (_, value, message) => {
    expect(() => parse_payment_options(value)).toThrow(message);
  });

  it('refuses by the first method in display order', () => {
    expect(() =>
      parse_payment_options({ bank: { enabled: true, details: '' }, paypal: { enabled: true, details: 'nope' } }),
    ).toThrow('Enter a complete HTTPS PayPal payment link.');
  });

  it.each([
    ['a subdomain, in any case', 'https://WWW.PayPal.com/paypalme/shop'],
    ['the short-link domain', 'https://paypal.me/shop'],
  ])('accepts a PayPal link on %s', (_, link) => {
    expect(parse_payment_options(paypal(` ${link} `)).paypal).toEqual({ enabled: true, details: link });
  });

  it('keeps a disabled link unchecked, trims details and drops unknown keys', () => {
    expect(
      parse_payment_options({
        ...paypal('not a link', false),
        cash: { enabled: true, details: '  exact change please ' },
        crypto: { enabled: true, details: 'x' },
        check: { enabled: false, details: 'x'.repeat(1000) },
      }),
    ).toEqual({
      paypal: { enabled: false, details: 'not a link' },
      cash: { enabled: true, details: 'exact change please' },
      check: { enabled: false, details: 'x'.repeat(1000) },
    });
  });
});

describe('read_stored_payment_options', () => {
  it.each([
    ['absent', null, {}],
    [
      'a stored object',
      '{"zelle":{"enabled":true,"details":"pay@example.com"}}',
      { zelle: { enabled: true, details: 'pay@example.com' } },
    ],
  ])('reads %s', (_, text, expected) => {
    expect(read_stored_payment_options(text)).toEqual(expected);
  });

  it.each([
    ['a stored list', '[]'],
    ['text that is not JSON', '{oops'],
    ['options that no longer validate', '{"bank":{"enabled":true,"details":""}}'],
  ])('refuses %s', (_, text) => {
    expect(() => read_stored_payment_options(text)).toThrow();
  });
});

describe('payment_options_text', () => {
  it('gives the exact text for cash alone', () => {
    expect(payment_options_text({ cash: { enabled: true, details: '' } }, 'Linden Salon')).toBe(
      ['Payment options for Linden Salon', 'Cash: Arrange payment with the business.', CLOSING_LINE].join('\n'),
    );
  });

  it('lists enabled methods in display order with the reference', () => {
    const text = payment_options_text(
      {
        zelle: { enabled: true, details: 'pay@example.com' },
        paypal: { enabled: true, details: 'https://paypal.me/shop' },
        check: { enabled: false, details: 'Payable to Linden' },
      },
      'Linden Salon',
      'INV-7',
    );
    expect(text.split('\n')).toEqual([
      'Payment options for Linden Salon',
      'Invoice/reference: INV-7',
      'PayPal: https://paypal.me/shop',
      'Zelle: pay@example.com',
      CLOSING_LINE,
    ]);
  });

  it('is empty with no enabled method', () => {
    expect(payment_options_text({ check: { enabled: false, details: 'x' } }, 'Linden Salon')).toBe('');
  });
});
