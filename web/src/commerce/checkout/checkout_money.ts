// Money of the counter: line subtotals, cart totals with per-line tax, refunds of partial
// returns and the tax rate typed as a percentage. Amounts are whole minor units of the sale's
// currency and the tax rate whole basis points; decimal texts are read exactly, never through
// a binary fraction.
import { currency_minor_units } from '../../money/currency';
import { exact_decimal, parse_exact_decimal, round_exact_to_units, type ExactDecimal } from '../../money/decimal';

export const QUANTITY_MESSAGE = 'Use a positive quantity with up to three decimal places.';
export const PRICE_MESSAGE = 'Enter a valid price.';
export const TAX_RATE_MESSAGE = 'Enter a tax rate between 0 and 100%.';

const MAX_QUANTITY = 1_000_000;
const MAX_PRICE_MAJOR = 1_000_000n;
const FULL_RATE_BPS = 10_000;

/** A number or decimal text as an exact decimal, or null when it is neither. */
function exact_of(value: number | string): ExactDecimal | null {
  if (typeof value === 'number') return Number.isFinite(value) ? exact_decimal(value) : null;
  return parse_exact_decimal(value);
}

/** Whether `value` lies from 0 to `max` (in whole units). */
function within(value: ExactDecimal, max: bigint): boolean {
  return value.digits >= 0n && value.digits <= max * 10n ** BigInt(value.scale);
}

/** `numerator / denominator` rounded half up, for a non-negative numerator and positive denominator. */
export function divide_half_up(numerator: bigint, denominator: bigint): bigint {
  return (numerator * 2n + denominator) / (denominator * 2n);
}

/** A quantity as whole thousandths; more decimals, zero, negatives and huge values are refused. */
export function quantity_thousandths(quantity: number): bigint {
  if (!Number.isFinite(quantity) || quantity <= 0 || quantity > MAX_QUANTITY) throw new Error(QUANTITY_MESSAGE);
  const scaled = quantity * 1000;
  if (Math.abs(scaled - Math.round(scaled)) > 0.000001) throw new Error(QUANTITY_MESSAGE);
  return BigInt(Math.round(scaled));
}

/** A price (major units, as decimal text or number) in whole minor units, rounded half up. */
export function price_minor(price: number | string, currency: string): bigint {
  const value = exact_of(price);
  if (!value || !within(value, MAX_PRICE_MAJOR)) throw new Error(PRICE_MESSAGE);
  const places = currency_minor_units(currency) === 1 ? 0 : 2;
  return round_exact_to_units(value, places);
}

/** Quantity x price of one line, in minor units, rounded half up once. */
export function line_subtotal_minor(quantity: number, price: number | string, currency: string): number {
  const thousandths = quantity_thousandths(quantity);
  return Number(divide_half_up(thousandths * price_minor(price, currency), 1000n));
}

/** The tax of one line's subtotal at a rate in basis points, rounded half up. */
export function line_tax_minor(subtotal_minor: number, tax_bps: number): number {
  return Number(divide_half_up(BigInt(subtotal_minor) * BigInt(tax_bps), BigInt(FULL_RATE_BPS)));
}

export interface PricedLine {
  quantity: number;
  price: number | string;
}

export interface CartTotals {
  lines: { subtotal_minor: number; tax_minor: number }[];
  subtotal_minor: number;
  tax_minor: number;
  total_minor: number;
}

/** Totals of a cart: tax rounded per line, then summed. */
export function cart_totals(lines: readonly PricedLine[], tax_bps: number, currency: string): CartTotals {
  if (!Number.isInteger(tax_bps) || tax_bps < 0 || tax_bps > FULL_RATE_BPS) throw new Error(TAX_RATE_MESSAGE);
  const priced = lines.map((line) => {
    const subtotal_minor = line_subtotal_minor(line.quantity, line.price, currency);
    return { subtotal_minor, tax_minor: line_tax_minor(subtotal_minor, tax_bps) };
  });
  const subtotal_minor = priced.reduce((sum, line) => sum + line.subtotal_minor, 0);
  const tax_minor = priced.reduce((sum, line) => sum + line.tax_minor, 0);
  return { lines: priced, subtotal_minor, tax_minor, total_minor: subtotal_minor + tax_minor };
}

/** A percentage typed in settings ("7.125") as whole basis points (713), rounded half up. */
export function percent_to_bps(text: string): number {
  const value = parse_exact_decimal(text);
  if (!value || !within(value, 100n)) throw new Error(TAX_RATE_MESSAGE);
  return Number(round_exact_to_units(value, 2));
}

/** Basis points as the percentage text of the form and the totals: 713 -> "7.13". */
export function bps_percent_text(bps: number): string {
  const whole = Math.trunc(bps / 100);
  const rest = bps % 100;
  return rest === 0 ? String(whole) : `${whole}.${String(rest).padStart(2, '0').replace(/0$/, '')}`;
}

/**
 * The refund of returning `returned` of a sale line's `quantity` whose total is `total_minor`,
 * when `already` of it came back before: the share up to the new point minus the share up to
 * the old, so the refunds of a line's partial returns add up to its total exactly.
 */
export function return_line_refund(total_minor: number, quantity: number, already: number, returned: number): number {
  const whole = quantity_thousandths(quantity);
  const before = BigInt(Math.round(already * 1000));
  const after = before + quantity_thousandths(returned);
  const total = BigInt(total_minor);
  return Number(divide_half_up(total * after, whole) - divide_half_up(total * before, whole));
}
