// Whole amounts (hundredths, cents) added up exactly without a BigInt per figure: an amount is a
// number while it is a safe integer and a BigInt only beyond, so that the thousands of sums of a
// summary make no garbage and a total past 2^53 still adds up exactly. Every amount here has one
// form for its value (a number when safe), so that two equal amounts are also `===`.

/** A whole amount: a safe integer as a number, anything larger (or smaller) as a BigInt. */
export type ExactInteger = number | bigint;

/** The amount in its one form; a number that is no whole number is refused. */
export function exact_integer(value: number | bigint): ExactInteger {
  if (typeof value === 'number') {
    if (Number.isSafeInteger(value)) return value;
    if (!Number.isInteger(value)) throw new RangeError(`Not a whole amount: ${value}`);
    return BigInt(value);
  }
  return value >= -Number.MAX_SAFE_INTEGER && value <= Number.MAX_SAFE_INTEGER ? Number(value) : value;
}

/**
 * The amount a value of the store's answers holds: a safe integer as it is, the text of a whole
 * number (one beyond the safe integers) read exactly, none as 0.
 */
export function exact_integer_of(value: unknown): ExactInteger {
  if (value === null || value === undefined) return 0;
  if (typeof value === 'number' || typeof value === 'bigint') return exact_integer(value);
  if (typeof value !== 'string') throw new RangeError('Not a whole amount.');
  return exact_integer(BigInt(value));
}

/** a + b, exactly. */
export function exact_sum(a: ExactInteger, b: ExactInteger): ExactInteger {
  if (typeof a === 'number' && typeof b === 'number') {
    // Past the safe integers a number's sum may be rounded: then it is added again as BigInts.
    const sum = a + b;
    if (Number.isSafeInteger(sum)) return sum;
  }
  return exact_integer(BigInt(a) + BigInt(b));
}

/** a - b, exactly. */
export function exact_difference(a: ExactInteger, b: ExactInteger): ExactInteger {
  if (typeof a === 'number' && typeof b === 'number') {
    const difference = a - b;
    if (Number.isSafeInteger(difference)) return difference;
  }
  return exact_integer(BigInt(a) - BigInt(b));
}
