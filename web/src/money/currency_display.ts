// What a screen shows for money while it still waits for the business's currency: a dash in
// place of each amount, and "Loading currency…" in place of the code.
import type { CurrencyCode } from './currency';
import { format_money } from './money_format';

/** A business's currency as a screen sees it (see `use_workspace_currency`). */
export interface WorkspaceCurrency {
  /** Null until the currency is known. */
  currency: CurrencyCode | null;
  loading: boolean;
}

export const AMOUNT_WHILE_LOADING = '—';
export const CURRENCY_LOADING_TEXT = 'Loading currency…';

/** The currency once it is known, else null (while loading, or before the first answer). */
export function known_currency(state: WorkspaceCurrency): CurrencyCode | null {
  return state.loading ? null : state.currency;
}

/** The amount in the business's currency, or "—" while the currency is not known. */
export function shown_money(
  amount: unknown,
  state: WorkspaceCurrency,
  format: (amount: unknown, currency: CurrencyCode) => string = format_money,
): string {
  const currency = known_currency(state);
  return currency === null ? AMOUNT_WHILE_LOADING : format(amount, currency);
}

/** The currency code, or "Loading currency…" while it is not known. */
export function shown_currency_code(state: WorkspaceCurrency): string {
  return known_currency(state) ?? CURRENCY_LOADING_TEXT;
}
