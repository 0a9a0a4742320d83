// What the print view of a quote or invoice shows, apart from how it looks.
import { cents_number, line_total_cents } from '../../money/cents';
import { line_item_number } from '../line_items';
import { display_locale } from '../../money/locale';
import type { FinancialDocumentInput } from './document_input';

export interface DocumentViewRow {
  description: string;
  /** The quantity as entered, or "0". */
  quantity: string;
  rate: number;
  /** Quantity x rate, both read as numbers below 0 counting as 0, to the cent. */
  total: number;
}

export interface DocumentViewFigure {
  label: string;
  amount: number;
}

export function document_view_rows(input: FinancialDocumentInput): DocumentViewRow[] {
  return input.lineItems.map((item) => {
    const quantity = line_item_number(item.quantity);
    const rate = line_item_number(item.rate);
    return {
      description: item.description.trim() === '' ? 'Item' : item.description,
      quantity: item.quantity.trim() === '' ? '0' : item.quantity.trim(),
      rate,
      total: cents_number(line_total_cents(quantity, rate)),
    };
  });
}

/** Subtotal, Tax and Total; invoices add Paid and Balance due. */
export function document_view_totals(input: FinancialDocumentInput): DocumentViewFigure[] {
  const figures = [
    { label: 'Subtotal', amount: input.subtotal },
    { label: 'Tax', amount: input.tax },
    { label: 'Total', amount: input.total },
  ];
  if (input.documentType === 'Invoice') {
    figures.push({ label: 'Paid', amount: input.paid }, { label: 'Balance due', amount: input.balance });
  }
  return figures;
}

/** A stored date (YYYY-MM-DD, optionally followed by a time) as the local date of that day at midday; other text as it is. */
export function document_date_text(text: string, locale: string = display_locale()): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})(?:$|T)/.exec(text);
  if (!match) return text;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const midday = new Date(year, month - 1, day, 12);
  const real = midday.getFullYear() === year && midday.getMonth() === month - 1 && midday.getDate() === day;
  return real ? midday.toLocaleDateString(locale) : text;
}

/** The dates present: "Created: ", "Due: " and "Expires: " lines, each date shown as a local date. */
export function document_view_dates(input: FinancialDocumentInput, locale: string = display_locale()): string[] {
  const dates: [string, string | undefined][] = [
    ['Created', input.createdDate],
    ['Due', input.dueDate],
    ['Expires', input.expirationDate],
  ];
  return dates
    .filter((entry): entry is [string, string] => entry[1] !== undefined)
    .map(([label, date]) => `${label}: ${document_date_text(date, locale)}`);
}
