// Amount columns of record tables (an estimate, a balance, a deal's value) show their stored
// text as money in the business's currency when it reads as a number; other text stays as typed.
import { shown_money, type WorkspaceCurrency } from '../../money/currency_display';

const MONEY_WORDS = ['amount', 'value', 'price', 'budget', 'balance', 'cost', 'estimate', 'total', 'paid'];

/** Whether a column of this key holds an amount of money. */
export function is_money_column(key: string): boolean {
  const lower = key.toLowerCase();
  return MONEY_WORDS.some((word) => lower.includes(word));
}

// "$1,704.94", " 1704.94 ", "-60": a sign, digits with grouping commas and at most one point.
const STORED_AMOUNT = /^(-)?\s*\$?\s*(\d[\d,]*(?:\.\d+)?|\.\d+)$/;

/** The number a stored amount reads as, or null when it is not one ("about 200", ""). */
export function stored_amount(text: string): number | null {
  const match = STORED_AMOUNT.exec(text.trim());
  if (!match) return null;
  const number = Number(match[2].replace(/,/g, ''));
  if (!Number.isFinite(number)) return null;
  return match[1] ? -number : number;
}

/**
 * The text of an amount cell: the amount in the business's currency ("—" while the currency
 * is read), or null when the column holds no money or the text is not a number.
 */
export function money_cell_text(key: string, text: string | undefined, currency: WorkspaceCurrency): string | null {
  if (!is_money_column(key) || text === undefined) return null;
  const amount = stored_amount(text);
  return amount === null ? null : shown_money(amount, currency);
}
