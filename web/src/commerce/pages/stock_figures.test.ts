import { describe, expect, it } from 'vitest';
import {
  money_cents,
  number_cents,
  number_thousandths,
  product_sum_amount,
  stock_thousandths,
  thousandths_number,
} from './stock_figures';

describe('stock figures', () => {
  it.each([
    [1.005, 1005n],
    [0.0005, 1n],
    [1.0005, 1001n],
    [0.30000000000000004, 300n],
    [12345678901.2345, 12345678901235n],
    [-4, 0n],
    [Number.NaN, 0n],
    [Number.POSITIVE_INFINITY, 0n],
  ])('%d is %d thousandths', (value, units) => {
    expect(number_thousandths(value)).toBe(units);
  });

  it.each([
    [2.675, 268n],
    [1.005, 101n],
    [0.125, 13n],
    [19.99, 1999n],
  ])('%d is %d cents, half up on the decimal as written', (value, cents) => {
    expect(number_cents(value)).toBe(cents);
  });

  it('reads figures of records as the stock rules do, at least 0', () => {
    expect([
      stock_thousandths('1,250.5'),
      stock_thousandths('-2'),
      stock_thousandths(''),
      money_cents('$4.255'),
    ]).toEqual([1250500n, 0n, 0n, 426n]);
  });

  it('turns counts back into the numbers their decimals read as', () => {
    expect([thousandths_number(1005n), thousandths_number(300n), thousandths_number(10n ** 20n)]).toEqual([
      1.005, 0.3, 1e17,
    ]);
    // 0.1 x 0.1 + 0.2 x 0.1 in thousandths x cents is 3,000 (0.03); halves of a cent go up.
    expect([product_sum_amount(3000n), product_sum_amount(500n), product_sum_amount(499n)]).toEqual([0.03, 0.01, 0]);
  });
});
