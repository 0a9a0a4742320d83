// Figures the stock and purchasing screens show, counted in whole thousandths of a unit and
// whole cents so that sums over thousands of rows stay exact.
import { exact_decimal, round_exact_to_units, scaled_number } from '../../money/decimal';
import { parse_stock_number, thousandths_text } from '../stock_math';

const SCALES = { 2: 100, 3: 1000 } as const;

// A number above 0 rounded half-up to `places` decimals, as a count of units. A number with no
// more decimals than kept lands within a hair of a whole count when scaled, and that count is
// its exact rounding; only others (and very large ones) take the exact decimal road.
function positive_units(value: number, places: 2 | 3): bigint {
  const scaled = value * SCALES[places];
  const nearest = Math.round(scaled);
  if (scaled < 1e12 && Math.abs(scaled - nearest) < 1e-6) return BigInt(nearest);
  return round_exact_to_units(exact_decimal(value), places);
}

/** A stock figure of a record, at least 0, in thousandths of a unit. */
export function stock_thousandths(value: unknown): bigint {
  return number_thousandths(parse_stock_number(value));
}

/** An amount of a record, at least 0, in cents. */
export function money_cents(value: unknown): bigint {
  return number_cents(parse_stock_number(value));
}

/** A number, at least 0, in thousandths (a number that is not finite counts as 0). */
export function number_thousandths(value: number): bigint {
  return Number.isFinite(value) && value > 0 ? positive_units(value, 3) : 0n;
}

/** A number, at least 0, in cents (a number that is not finite counts as 0). */
export function number_cents(value: number): bigint {
  return Number.isFinite(value) && value > 0 ? positive_units(value, 2) : 0n;
}

// The number nearest units x 10^-places: for a safe count, the division is rounded once, to
// the same number as the decimal text would read.
function units_number(units: bigint, places: 2 | 3): number {
  const count = Number(units);
  return Number.isSafeInteger(count) ? count / SCALES[places] : scaled_number(units, places);
}

/**
 * A sum of quantity x cost products, each counted in thousandths x cents (10^-5 units), as the
 * amount rounded half-up to the cent once.
 */
export function product_sum_amount(sum: bigint): number {
  return units_number(round_exact_to_units({ digits: sum, scale: 5 }, 2), 2);
}

/** Thousandths of a unit as a number. */
export function thousandths_number(units: bigint): number {
  return units_number(units, 3);
}

/** Thousandths of a unit as the shortest text: 2, 2.5, 0.125. */
export function units_text(units: bigint): string {
  return thousandths_text(units);
}
