import { describe, expect, it } from 'vitest';
import {
  bps_percent_text,
  cart_totals,
  line_subtotal_minor,
  percent_to_bps,
  price_minor,
  return_line_refund,
} from './checkout_money';

const QUANTITY = 'Use a positive quantity with up to three decimal places.';
const PRICE = 'Enter a valid price.';
const RATE = 'Enter a tax rate between 0 and 100%.';

describe('line subtotals', () => {
  it.each([
    [1.5, '3.99', 'USD', 599],
    [2, '1200', 'JPY', 2400],
    [1, '0.285', 'USD', 29],
    [1, '1.005', 'USD', 101],
    [3, '19.99', 'USD', 5997],
    [0.001, '1000000', 'USD', 100000],
    [1_000_000, '0', 'USD', 0],
    [2.125, '0.01', 'USD', 2],
    [1, '1200.5', 'JPY', 1201],
  ])('%s x %s %s is %s minor units', (quantity, price, currency, expected) => {
    expect(line_subtotal_minor(quantity, price, currency)).toBe(expected);
  });

  it.each([[0], [-1], [1.0005], [1_000_001], [Number.NaN], [Number.POSITIVE_INFINITY]])(
    'refuses the quantity %s',
    (quantity) => {
      expect(() => line_subtotal_minor(quantity, '1', 'USD')).toThrow(QUANTITY);
    },
  );

  it.each([['-0.01'], ['1000000.01'], ['abc'], [''], ['1e3'], [Number.NaN]])('refuses the price %s', (price) => {
    expect(() => price_minor(price, 'USD')).toThrow(PRICE);
  });
});

describe('cart totals', () => {
  it('rounds tax per line and sums', () => {
    const totals = cart_totals(
      [
        { quantity: 1.5, price: '3.99' },
        { quantity: 1, price: '0.05' },
      ],
      825,
      'USD',
    );
    // 599 x 8.25% = 49.4175 -> 49; 5 x 8.25% = 0.4125 -> 0 (a sum first would give 49.83 -> 50).
    expect(totals.lines).toEqual([
      { subtotal_minor: 599, tax_minor: 49 },
      { subtotal_minor: 5, tax_minor: 0 },
    ]);
    expect(totals).toMatchObject({ subtotal_minor: 604, tax_minor: 49, total_minor: 653 });
  });

  it('rounds a half cent of tax up', () => {
    expect(cart_totals([{ quantity: 1, price: '1.00' }], 50, 'USD').tax_minor).toBe(1);
  });

  it.each([[-1], [10_001], [7.5], [Number.NaN]])('refuses the rate %s', (rate) => {
    expect(() => cart_totals([], rate, 'USD')).toThrow(RATE);
  });

  it('takes the whole range of rates', () => {
    expect(cart_totals([{ quantity: 1, price: '10' }], 10_000, 'USD').total_minor).toBe(2000);
    expect(cart_totals([], 0, 'USD').total_minor).toBe(0);
  });
});

describe('tax percentage to basis points', () => {
  it.each([
    ['7.125', 713],
    ['1.005', 101],
    ['8.25', 825],
    ['0', 0],
    ['100', 10_000],
    [' 6 ', 600],
    ['0.004', 0],
    ['0.005', 1],
  ])('%s %% is %s bps', (text, bps) => {
    expect(percent_to_bps(text)).toBe(bps);
  });

  it.each([['100.01'], ['-1'], [''], ['7,5'], ['x']])('refuses %s', (text) => {
    expect(() => percent_to_bps(text)).toThrow(RATE);
  });

  it.each([
    [713, '7.13'],
    [825, '8.25'],
    [600, '6'],
    [750, '7.5'],
  ])('shows %s bps as %s', (bps, text) => {
    expect(bps_percent_text(bps)).toBe(text);
  });
});

describe('refunds of partial returns', () => {
  it('returns 1, 1 and 1 of 3 units of 1000 as 333, 334 and 333', () => {
    expect([
      return_line_refund(1000, 3, 0, 1),
      return_line_refund(1000, 3, 1, 1),
      return_line_refund(1000, 3, 2, 1),
    ]).toEqual([333, 334, 333]);
  });

  it.each([
    [1000, 3, 0, 3, 1000],
    [1000, 3, 1, 2, 667],
    [999, 2.5, 0, 1.25, 500],
    [1, 3, 0, 1, 0],
  ])('a line of %s for %s units, %s back before, %s now: %s', (total, quantity, before, now, refund) => {
    expect(return_line_refund(total, quantity, before, now)).toBe(refund);
  });
});
