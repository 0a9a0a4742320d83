// The currencies a business can keep its money in. The business's choice is the workspace
// setting `currency`; a missing, empty or unlisted value means US dollars.

export interface SupportedCurrency {
  code: CurrencyCode;
  label: string;
}

export type CurrencyCode = 'USD' | 'CAD' | 'EUR' | 'GBP' | 'AUD' | 'JPY' | 'MXN';

/** The workspace setting that holds the business's currency. */
export const CURRENCY_SETTING_KEY = 'currency';

export const DEFAULT_CURRENCY: CurrencyCode = 'USD';

/** In the order of the currency selector. */
export const supported_currencies: readonly SupportedCurrency[] = [
  { code: 'USD', label: 'US Dollar (USD)' },
  { code: 'CAD', label: 'Canadian Dollar (CAD)' },
  { code: 'EUR', label: 'Euro (EUR)' },
  { code: 'GBP', label: 'British Pound (GBP)' },
  { code: 'AUD', label: 'Australian Dollar (AUD)' },
  { code: 'JPY', label: 'Japanese Yen (JPY)' },
  { code: 'MXN', label: 'Mexican Peso (MXN)' },
];

const CODES: ReadonlySet<string> = new Set(supported_currencies.map((entry) => entry.code));

function is_currency_code(text: string): text is CurrencyCode {
  return CODES.has(text);
}

/** The listed code that `value` names (blanks and letter case aside), else USD. */
export function normalize_currency_code(value: unknown): CurrencyCode {
  if (typeof value !== 'string') return DEFAULT_CURRENCY;
  const code = value.trim().toUpperCase();
  return is_currency_code(code) ? code : DEFAULT_CURRENCY;
}

/** How many minor units make one major unit: 1 for yen, 100 for every other currency. */
export function currency_minor_units(code: unknown): number {
  return typeof code === 'string' && code.toUpperCase() === 'JPY' ? 1 : 100;
}

/** How many decimals plain money of the currency is written with: 0 for yen, else 2. */
export function currency_decimals(code: CurrencyCode): number {
  return code === 'JPY' ? 0 : 2;
}
