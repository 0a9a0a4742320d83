// Money as exact decimals: amounts rounded half-up to the cent (or to the yen) once, written
// with fixed decimals, and line totals of quantity x rate computed exactly, never through a
// binary fraction's toFixed().
import { exact_decimal, multiply_exact, round_exact_to_units, scaled_number, type ExactDecimal } from './decimal';

/** Quantities count in thousandths; rates and amounts in cents. */
const QUANTITY_PLACES = 3;
const CENT_PLACES = 2;

/** A number as an exact decimal of its shortest text, or a decimal as it is; 0 when not finite. */
function exact(value: number | ExactDecimal): ExactDecimal {
  return typeof value === 'number' ? exact_decimal(value) : value;
}

/** The amount rounded half-up to `places` decimals, as a count of 10^-places units. */
export function to_units(value: number | ExactDecimal, places: number): bigint {
  return round_exact_to_units(exact(value), places);
}

/** The amount rounded half-up to the cent, in cents. */
export function to_cents(value: number | ExactDecimal): bigint {
  return to_units(value, CENT_PLACES);
}

/** `units` x 10^-places with exactly `places` decimals: (1250, 2) -> "12.50", (-5, 2) -> "-0.05". */
export function fixed_text(units: bigint, places: number): string {
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(places + 1, '0');
  const whole = digits.slice(0, digits.length - places);
  const fraction = places > 0 ? `.${digits.slice(digits.length - places)}` : '';
  return `${negative ? '-' : ''}${whole}${fraction}`;
}

/** Cents as money text with two decimals: 0 -> "0.00", 123456 -> "1234.56". */
export function cents_text(cents: bigint): string {
  return fixed_text(cents, CENT_PLACES);
}

/** The amount rounded half-up to `places` decimals and written with exactly that many. */
export function fixed_money_text(value: number | ExactDecimal, places: number): string {
  return fixed_text(to_units(value, places), places);
}

/** Cents as a number of major units (12345 -> 123.45), exact to its shortest text. */
export function cents_number(cents: number | bigint): number {
  return scaled_number(cents, CENT_PLACES);
}

/**
 * The exact amount of a line: the quantity rounded half-up to thousandths times the rate
 * rounded half-up to cents. Round it once, to the currency's own decimals, where it is shown.
 */
export function line_total(quantity: number, rate: number): ExactDecimal {
  const q: ExactDecimal = { digits: to_units(quantity, QUANTITY_PLACES), scale: QUANTITY_PLACES };
  const r: ExactDecimal = { digits: to_units(rate, CENT_PLACES), scale: CENT_PLACES };
  return multiply_exact(q, r);
}

/** A line's amount (quantity x rate, as in `line_total`) rounded half-up to the cent. */
export function line_total_cents(quantity: number, rate: number): bigint {
  return to_cents(line_total(quantity, rate));
}
