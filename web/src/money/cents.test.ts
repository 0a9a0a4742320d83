import { describe, expect, it } from 'vitest';
import { cents_number, cents_text, fixed_money_text, line_total, line_total_cents, to_cents } from './cents';

describe('cents', () => {
  it.each([
    [0, 0n],
    [1.005, 101n],
    [2.675, 268n],
    [0.125, 13n],
    [1234.5649, 123456n],
    [-2.5, -250n],
    [-0.005, 0n],
    [NaN, 0n],
    [Infinity, 0n],
  ])('rounds %j half-up to %s cents', (amount, cents) => {
    expect(to_cents(amount)).toBe(cents);
  });

  it.each([
    [0n, '0.00'],
    [5n, '0.05'],
    [-5n, '-0.05'],
    [123456n, '1234.56'],
    [-100n, '-1.00'],
  ])('writes %s cents as %s', (cents, text) => {
    expect(cents_text(cents)).toBe(text);
  });

  it.each([
    [1.005, 2, '1.01'],
    [1234.5, 0, '1235'],
    [0.4999, 0, '0'],
    [7, 3, '7.000'],
  ])('writes %j with %i decimals as %s', (amount, places, text) => {
    expect(fixed_money_text(amount, places)).toBe(text);
  });

  it('reads cents back as the number of their shortest text', () => {
    expect(cents_number(123456n)).toBe(1234.56);
    expect(cents_number(-1n)).toBe(-0.01);
  });
});

describe('line totals', () => {
  it.each([
    // quantity, rate, exact total text, cents
    [3, 19.99, '59.97', 5997n],
    [1.5, 0.33, '0.495', 50n],
    [2.5, 10.005, '25.025', 2503n],
    [0.1, 0.1, '0.01', 1n],
    [0.0005, 1, '0.001', 0n],
    [1.0004, 100, '100', 10000n],
    [1000000, 1234.56, '1234560000', 123456000000n],
    [0, 12, '0', 0n],
  ])('%j x %j is %s exactly and %s cents', (quantity, rate, exact, cents) => {
    const total = line_total(quantity, rate);
    expect(Number(total.digits) / 10 ** total.scale).toBeCloseTo(Number(exact), 9);
    expect(line_total_cents(quantity, rate)).toBe(cents);
  });

  it('is not the float product’s toFixed: 1.5 x 0.33 is 0.50, not 0.49', () => {
    expect((1.5 * 0.33).toFixed(2)).toBe('0.49');
    expect(cents_text(line_total_cents(1.5, 0.33))).toBe('0.50');
  });
});
