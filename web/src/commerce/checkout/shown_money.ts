// Catalogue prices and sale amounts as the counter shows them.
import { format_minor_money } from '../../money/money_format';
import { price_minor } from './checkout_money';

/** A catalogue price (decimal text in major units) in the currency's display, or "—" when unreadable. */
export function price_text(price: string, currency: string): string {
  try {
    return format_minor_money(Number(price_minor(price || '0', currency)), currency);
  } catch {
    return '—';
  }
}

export const minor_text = (minor: number, currency: string): string => format_minor_money(minor, currency);
