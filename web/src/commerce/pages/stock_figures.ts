// Figures the stock and purchasing screens show, counted in whole thousandths of a unit and
// whole cents so that sums over thousands of rows stay exact.
import { exact_decimal, round_exact_to_units, scaled_number } from '../decimal';
import { parse_stock_number, thousandths_text } from '../stock_math';

/** A stock figure of a record, at least 0, in thousandths of a unit. */
export function stock_thousandths(value: unknown): bigint {
  const number = parse_stock_number(value);
  return number > 0 ? round_exact_to_units(exact_decimal(number), 3) : 0n;
}

/** An amount of a record, at least 0, in cents. */
export function money_cents(value: unknown): bigint {
  const number = parse_stock_number(value);
  return number > 0 ? round_exact_to_units(exact_decimal(number), 2) : 0n;
}

/** A number, at least 0, in thousandths (a number that is not finite counts as 0). */
export function number_thousandths(value: number): bigint {
  return Number.isFinite(value) && value > 0 ? round_exact_to_units(exact_decimal(value), 3) : 0n;
}

/** A number, at least 0, in cents (a number that is not finite counts as 0). */
export function number_cents(value: number): bigint {
  return Number.isFinite(value) && value > 0 ? round_exact_to_units(exact_decimal(value), 2) : 0n;
}

/**
 * A sum of quantity x cost products, each counted in thousandths x cents (10^-5 units), as the
 * amount rounded half-up to the cent once.
 */
export function product_sum_amount(sum: bigint): number {
  return scaled_number(round_exact_to_units({ digits: sum, scale: 5 }, 2), 2);
}

/** Thousandths of a unit as a number. */
export function thousandths_number(units: bigint): number {
  return scaled_number(units, 3);
}

/** Thousandths of a unit as the shortest text: 2, 2.5, 0.125. */
export function units_text(units: bigint): string {
  return thousandths_text(units);
}
