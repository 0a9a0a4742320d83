import { describe, expect, it } from 'vitest';
import { exact_difference, exact_integer, exact_integer_of, exact_sum } from './exact_integer';

const SAFE = Number.MAX_SAFE_INTEGER; // 2^53 - 1

describe('whole amounts in one form', () => {
  it.each([
    [0, 0],
    [-0, -0],
    [12, 12],
    [-12, -12],
    [SAFE, SAFE],
    [-SAFE, -SAFE],
    [0n, 0],
    [-7n, -7],
    [9007199254740991n, SAFE],
    [9007199254740992n, 9007199254740992n],
    [-9007199254740992n, -9007199254740992n],
    [2 ** 60, 2n ** 60n],
  ])('%s is %s', (value, form) => {
    expect(exact_integer(value)).toBe(form);
  });

  it('refuses a number that is no whole number', () => {
    expect(() => exact_integer(1.5)).toThrow('Not a whole amount: 1.5');
    expect(() => exact_integer(Number.NaN)).toThrow('Not a whole amount: NaN');
  });

  it.each([
    [null, 0],
    [undefined, 0],
    [125, 125],
    ['0', 0],
    ['-45', -45],
    ['9007199254740993', 9007199254740993n],
    ['-12345678901234567890', -12345678901234567890n],
  ])('reads %s of an answer as %s', (value, form) => {
    expect(exact_integer_of(value)).toBe(form);
  });

  it('refuses what holds no whole amount', () => {
    expect(() => exact_integer_of('1.5')).toThrow(SyntaxError);
    expect(() => exact_integer_of(true)).toThrow('Not a whole amount.');
  });
});

describe('exact sums and differences', () => {
  it.each([
    [1, 2, 3, -1],
    [0, 0, 0, 0],
    [-5, 5, 0, -10],
    [SAFE, 0, SAFE, SAFE],
    // Past the safe integers a number's sum would be rounded: the answer is exact.
    [SAFE, 1, 9007199254740992n, SAFE - 1],
    [SAFE, 2, 9007199254740993n, SAFE - 2],
    [SAFE, SAFE, 18014398509481982n, 0],
    [-SAFE, -2, -9007199254740993n, -SAFE + 2],
    [-SAFE, SAFE, 0, -18014398509481982n],
    // Back within them, a number again.
    [9007199254740993n, -2, SAFE, 9007199254740995n],
    [9007199254740993n, -9007199254740993n, 0, 18014398509481986n],
  ] as const)('%s and %s: %s and %s', (a, b, sum, difference) => {
    expect(exact_sum(a, b)).toBe(sum);
    expect(exact_difference(a, b)).toBe(difference);
  });
});
