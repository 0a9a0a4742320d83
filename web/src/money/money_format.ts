// Money as screens show it: the platform's currency formatting in the user's own locale,
// with the business's currency. Formatting never fails: an unlisted code is shown as USD and
// an amount that is not a finite number as 0.
import type { ExactDecimal } from './decimal';
import { fixed_money_text } from './cents';
import { currency_decimals, currency_minor_units, normalize_currency_code, type CurrencyCode } from './currency';
import { display_locale, usable_locale } from './locale';

export interface MoneyFormatOptions {
  /** At most this many decimals (whole numbers 0 to 20); by default 0 for yen, 2 otherwise. */
  maximumFractionDigits?: number;
  /** The locale to format in; by default the user's own (US English where it is none). */
  locale?: string;
}

/** One formatter per (locale, currency, decimals): building one costs far more than using it. */
const formatters = new Map<string, Intl.NumberFormat>();
/** Each currency's own least number of decimals in each locale. */
const default_minimums = new Map<string, number>();

function formatter(locale: string, currency: CurrencyCode, maximum: number): Intl.NumberFormat {
  const key = `${locale}|${currency}|${maximum}`;
  let found = formatters.get(key);
  if (!found) {
    found = new_money_formatter(usable_locale(locale), currency, maximum);
    formatters.set(key, found);
  }
  return found;
}

/**
 * A currency formatter with at most `maximum` decimals and as few as the currency's own
 * default allows within that (set explicitly: a minimum above the maximum is an error).
 * Exported for the benchmark that compares it with the cached one.
 */
export function new_money_formatter(locale: string, currency: CurrencyCode, maximum: number): Intl.NumberFormat {
  const key = `${locale}|${currency}`;
  let default_minimum = default_minimums.get(key);
  if (default_minimum === undefined) {
    default_minimum =
      new Intl.NumberFormat(locale, { style: 'currency', currency }).resolvedOptions().minimumFractionDigits ??
      currency_decimals(currency);
    default_minimums.set(key, default_minimum);
  }
  return new Intl.NumberFormat(locale, {
    style: 'currency',
    currency,
    minimumFractionDigits: Math.min(default_minimum, maximum),
    maximumFractionDigits: maximum,
    // An amount that rounds to zero shows no minus sign.
    signDisplay: 'negative',
  });
}

function fraction_digits(requested: number | undefined, currency: CurrencyCode): number {
  if (requested === undefined || !Number.isFinite(requested)) return currency_decimals(currency);
  return Math.min(20, Math.max(0, Math.trunc(requested)));
}

function finite_amount(amount: unknown): number {
  return typeof amount === 'number' && Number.isFinite(amount) ? amount : 0;
}

/** The standard money display: "$1,250.00", "¥1,235", "€3.50" (in an en-US locale). */
export function format_money(amount: unknown, currency: unknown, options: MoneyFormatOptions = {}): string {
  const code = normalize_currency_code(currency);
  const maximum = fraction_digits(options.maximumFractionDigits, code);
  const locale = options.locale ?? display_locale();
  return formatter(locale, code, maximum).format(finite_amount(amount));
}

/** Money without decimals: "$1,250". */
export function format_money_whole(amount: unknown, currency: unknown): string {
  return format_money(amount, currency, { maximumFractionDigits: 0 });
}

/**
 * Money with up to two decimals, none when the code given is exactly "JPY" (compared before it
 * is normalised, so "jpy" allows two): "$3.125" shows "$3.13", "jpy" 12.5 shows "¥12.5".
 */
export function format_money_exact(amount: unknown, currency: unknown): string {
  return format_money(amount, currency, { maximumFractionDigits: currency === 'JPY' ? 0 : 2 });
}

/** An amount for plain money: a number, or an exact decimal such as a line total. */
export type PlainAmount = number | ExactDecimal;

/**
 * Money as plain text, for files and summaries: the code, a space and the amount rounded
 * half-up to 0 decimals for yen and 2 otherwise, without grouping: "USD 1250.00", "JPY 1235".
 * An amount that is not a finite number is written as 0.
 */
export function plain_money(amount: PlainAmount | null | undefined, currency: unknown): string {
  const code = normalize_currency_code(currency);
  const value = typeof amount === 'object' && amount !== null ? amount : finite_amount(amount);
  return `${code} ${fixed_money_text(value, currency_decimals(code))}`;
}

/** An amount held in whole minor units of its currency (cents, or yen), in the standard display. */
export function format_minor_money(minor: unknown, currency: unknown): string {
  return format_money(finite_amount(minor) / currency_minor_units(currency), currency);
}
