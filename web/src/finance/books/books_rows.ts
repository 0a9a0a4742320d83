// The rows of the bookkeeping sheet: its columns and choice lists, how a row is normalised
// before every write, the key that ties a mirrored row to its source record, the month and
// search filters and the totals over the rows shown.
import type { ModuleRecord, RecordData } from '../../data/types';
import { cents_number, cents_text, to_cents } from '../../money/cents';
import { read_books_money } from '../money_readers';

export const BOOKKEEPING_MODULE = 'bookkeeping';

export type BookkeepingCellKind = 'date' | 'type' | 'text' | 'category' | 'account' | 'payment' | 'money' | 'cleared';

export interface BookkeepingColumn {
  key: BookkeepingKey;
  label: string;
  width: number;
  kind: BookkeepingCellKind;
}

export const BOOKKEEPING_KEYS = [
  'date',
  'type',
  'description',
  'party',
  'category',
  'account',
  'payment_method',
  'amount',
  'tax',
  'memo',
  'cleared',
] as const;

export type BookkeepingKey = (typeof BOOKKEEPING_KEYS)[number];

export const bookkeeping_columns: readonly BookkeepingColumn[] = [
  { key: 'date', label: 'Date', width: 138, kind: 'date' },
  { key: 'type', label: 'Type', width: 118, kind: 'type' },
  { key: 'description', label: 'Description', width: 230, kind: 'text' },
  { key: 'party', label: 'Customer / Vendor', width: 190, kind: 'text' },
  { key: 'category', label: 'Category', width: 170, kind: 'category' },
  { key: 'account', label: 'Account', width: 165, kind: 'account' },
  { key: 'payment_method', label: 'Payment Method', width: 165, kind: 'payment' },
  { key: 'amount', label: 'Amount', width: 130, kind: 'money' },
  { key: 'tax', label: 'Tax', width: 115, kind: 'money' },
  { key: 'memo', label: 'Memo', width: 230, kind: 'text' },
  { key: 'cleared', label: 'Cleared', width: 105, kind: 'cleared' },
];

export const bookkeeping_types = ['Income', 'Expense'] as const;

export const bookkeeping_categories = [
  'Sales',
  'Service Income',
  'Refunds',
  'Advertising',
  'Bank Fees',
  'Contract Labor',
  'Equipment',
  'Fuel',
  'Insurance',
  'Meals',
  'Office Supplies',
  'Rent',
  'Repairs & Maintenance',
  'Software',
  'Taxes & Licenses',
  'Travel',
  'Utilities',
  'Uncategorized',
] as const;

export const bookkeeping_accounts = [
  'Business Checking',
  'Business Savings',
  'Cash',
  'Credit Card',
  'Owner Paid',
  'Other',
] as const;

export const bookkeeping_payment_methods = [
  'ACH',
  'Cash',
  'Check',
  'Credit Card',
  'Debit Card',
  'Wire',
  'Zelle / P2P',
  'Ostrabel invoice',
  'Other',
] as const;

export const bookkeeping_cleared = ['No', 'Yes'] as const;

/** The first choice of the category, account and payment lists, standing for no choice. */
export const SELECT_PLACEHOLDER = 'Select…';

/** The choices of a cell kind that offers a list, else null. */
export function bookkeeping_choices(kind: BookkeepingCellKind): readonly string[] | null {
  switch (kind) {
    case 'type':
      return bookkeeping_types;
    case 'category':
      return bookkeeping_categories;
    case 'account':
      return bookkeeping_accounts;
    case 'payment':
      return bookkeeping_payment_methods;
    case 'cleared':
      return bookkeeping_cleared;
    default:
      return null;
  }
}

/** Where a mirrored row comes from. */
export const BOOKKEEPING_SOURCE_MODULES = ['invoices', 'expenses'] as const;

/** Records posted by the hosted sales backend carry ids with this prefix; the sheet never edits them. */
export const SALES_ROW_PREFIX = 'rec_commerce_';

export function is_sales_row(record: Pick<ModuleRecord, 'id'>): boolean {
  return record.id.startsWith(SALES_ROW_PREFIX);
}

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

/** The parsed fields of a row; an unreadable or non-object text gives no fields. */
export function bookkeeping_data(record: Pick<ModuleRecord, 'data_json'>): RecordData {
  try {
    const parsed: unknown = JSON.parse(record.data_json);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as RecordData) : {};
  } catch {
    return {};
  }
}

/** "<source_module>:<source_id>" of a mirrored row (both trimmed), or "" when either is empty. */
export function bookkeeping_source_key(data: RecordData): string {
  const module = text(data, 'source_module').trim();
  const id = text(data, 'source_id').trim();
  return module === '' || id === '' ? '' : `${module}:${id}`;
}

/** Whether the row mirrors an invoice or an expense (and so belongs to the sync). */
export function is_mirrored_row(data: RecordData): boolean {
  const module = text(data, 'source_module');
  return (BOOKKEEPING_SOURCE_MODULES as readonly string[]).includes(module) && text(data, 'source_id').trim() !== '';
}

/** The ids of mirrored rows whose source key is not among the live ones. */
export function stale_bookkeeping_rows(rows: readonly ModuleRecord[], live_keys: ReadonlySet<string>): string[] {
  return rows
    .filter((row) => {
      const data = bookkeeping_data(row);
      return is_mirrored_row(data) && !live_keys.has(bookkeeping_source_key(data));
    })
    .map((row) => row.id);
}

/** A typed amount: "$" and "," dropped; not a number, or below 0, reads as 0. */
export function bookkeeping_amount(value: unknown): number {
  return read_books_money(value);
}

// An amount above 0 with two decimals; anything else as typed ("0", "-50" and words stay).
function normalized_money(value: string): string {
  const amount = bookkeeping_amount(value);
  return amount > 0 ? cents_text(to_cents(amount)) : value;
}

/** The row as every write stores it: a known type and cleared flag, amounts with two decimals. */
export function normalize_bookkeeping_row(data: RecordData): RecordData {
  return {
    ...data,
    type: text(data, 'type') === 'Income' ? 'Income' : 'Expense',
    amount: normalized_money(text(data, 'amount')),
    tax: normalized_money(text(data, 'tax')),
    cleared: text(data, 'cleared') === 'Yes' ? 'Yes' : 'No',
  };
}

/** "YYYY-MM" when the text begins with four digits, "-", two digits; else "". */
export function month_of_date(value: string): string {
  return /^\d{4}-\d{2}/.test(value) ? value.slice(0, 7) : '';
}

/** The distinct months of the rows' dates, newest first. */
export function bookkeeping_months(rows: readonly RecordData[]): string[] {
  const months = new Set(rows.map((data) => month_of_date(text(data, 'date'))).filter((month) => month !== ''));
  return [...months].sort().reverse();
}

/** "March 2026" for "2026-03", in the locale given (the user's when none). */
export function month_label(month: string, locale?: string): string {
  const [year, number] = month.split('-').map(Number);
  return new Date(year, number - 1, 1).toLocaleDateString(locale, { month: 'long', year: 'numeric' });
}

/** The month filter's value that shows every row. */
export const ALL_MONTHS = 'all';

/** A row of the sheet as the screen holds it: its data and its values in lower case, joined. */
export interface SearchableRow {
  data: RecordData;
  search_text: string;
}

/** The rows of the month (every month for `ALL_MONTHS`) holding the search text (trimmed, any case). */
export function shown_bookkeeping_rows<T extends SearchableRow>(
  rows: readonly T[],
  month: string,
  search: string,
): T[] {
  const needle = search.trim().toLowerCase();
  return rows.filter(
    (row) =>
      (month === ALL_MONTHS || month_of_date(text(row.data, 'date')) === month) &&
      (needle === '' || row.search_text.includes(needle)),
  );
}

export interface BookkeepingTotals {
  income: number;
  expenses: number;
  net: number;
  tax: number;
}

/** Income, expenses, net and tax tracked over the rows, summed in cents. */
export function bookkeeping_totals(rows: readonly RecordData[]): BookkeepingTotals {
  let income = 0n;
  let expenses = 0n;
  let tax = 0n;
  for (const data of rows) {
    const amount = to_cents(bookkeeping_amount(data.amount));
    if (data.type === 'Income') income += amount;
    else expenses += amount;
    tax += to_cents(bookkeeping_amount(data.tax));
  }
  return {
    income: cents_number(income),
    expenses: cents_number(expenses),
    net: cents_number(income - expenses),
    tax: cents_number(tax),
  };
}

/** A new hand-typed row of the type, dated `today` (the local date). */
export function new_bookkeeping_row(type: 'Income' | 'Expense', today: string): RecordData {
  return normalize_bookkeeping_row({
    date: today,
    type,
    description: '',
    party: '',
    category: type === 'Income' ? 'Sales' : 'Uncategorized',
    account: 'Business Checking',
    payment_method: '',
    amount: '',
    tax: '',
    memo: '',
    cleared: 'No',
  });
}
