// Exact decimal arithmetic for stock quantities and money.
//
// A JavaScript number is read through its shortest decimal text (the text that
// `String(n)` prints), so 1.005 is taken as exactly 1.005 and not as the binary
// fraction just below it. Values are carried as scaled integers (thousandths for
// quantities, cents for money) and written back as their shortest decimal text.

/** An exact decimal: `digits` x 10^-`scale`. */
export interface ExactDecimal {
  digits: bigint;
  scale: number;
}

const ZERO: ExactDecimal = { digits: 0n, scale: 0 };

/** The exact decimal value of a finite number's shortest text; 0 for anything else. */
export function exact_decimal(value: number): ExactDecimal {
  if (!Number.isFinite(value) || value === 0) return ZERO;
  // Whole numbers, the usual stock count, are their own digits.
  if (Number.isSafeInteger(value)) return { digits: BigInt(value), scale: 0 };
  // toExponential() without an argument prints as many digits as needed to tell
  // the number apart, i.e. the same digits as the shortest round-trip text.
  const text = Math.abs(value).toExponential();
  const match = /^(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return ZERO;
  const fraction = match[2] ?? '';
  const exponent = Number(match[3]);
  let digits = BigInt(match[1] + fraction);
  let scale = fraction.length - exponent;
  if (scale < 0) {
    digits *= 10n ** BigInt(-scale);
    scale = 0;
  }
  return { digits: value < 0 ? -digits : digits, scale };
}

function align(a: ExactDecimal, scale: number): bigint {
  return a.digits * 10n ** BigInt(scale - a.scale);
}

export function add_exact(a: ExactDecimal, b: ExactDecimal): ExactDecimal {
  const scale = Math.max(a.scale, b.scale);
  return { digits: align(a, scale) + align(b, scale), scale };
}

export function multiply_exact(a: ExactDecimal, b: ExactDecimal): ExactDecimal {
  return { digits: a.digits * b.digits, scale: a.scale + b.scale };
}

/**
 * The decimal rounded to `places` decimals and returned as an integer count of
 * 10^-places units. Halves go toward positive infinity (2.5 -> 3, -2.5 -> -2).
 */
export function round_exact_to_units(value: ExactDecimal, places: number): bigint {
  if (value.scale <= places) return align(value, places);
  const divisor = 10n ** BigInt(value.scale - places);
  // Floor division, then round up when the remainder is at least half.
  let quotient = value.digits / divisor;
  let remainder = value.digits % divisor;
  if (remainder < 0n) {
    quotient -= 1n;
    remainder += divisor;
  }
  return remainder * 2n >= divisor ? quotient + 1n : quotient;
}

/** A number rounded to `places` decimals, as an integer count of 10^-places units. */
export function to_scaled(value: number, places: number): number {
  return Number(round_exact_to_units(exact_decimal(value), places));
}

/** The shortest decimal text of `units` x 10^-places: 2, 2.5, 0.125, -3 (never "-0"). */
export function scaled_text(units: number | bigint, places: number): string {
  const whole = BigInt(units);
  if (whole === 0n) return '0';
  const negative = whole < 0n;
  const magnitude = negative ? -whole : whole;
  const base = 10n ** BigInt(places);
  const integer = magnitude / base;
  let fraction = places > 0 ? (magnitude % base).toString().padStart(places, '0') : '';
  fraction = fraction.replace(/0+$/, '');
  return `${negative ? '-' : ''}${integer}${fraction ? `.${fraction}` : ''}`;
}

/** The number whose shortest text is the decimal `units` x 10^-places. */
export function scaled_number(units: number | bigint, places: number): number {
  return Number(scaled_text(units, places));
}

/**
 * The exact decimal written in `text` (plain digits with an optional fraction, blanks around
 * allowed, an optional leading "-"), or null when the text is not such a number.
 */
export function parse_exact_decimal(text: string): ExactDecimal | null {
  const match = /^(-?)(\d+)(?:\.(\d+))?$/.exec(text.trim()) ?? /^(-?)()\.(\d+)$/.exec(text.trim());
  if (!match) return null;
  const fraction = match[3] ?? '';
  const digits = BigInt(`${match[2] || '0'}${fraction}`);
  return { digits: match[1] ? -digits : digits, scale: fraction.length };
}
