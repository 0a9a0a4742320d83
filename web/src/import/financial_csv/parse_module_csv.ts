// The parser of a financial page's CSV file: headers must be the module's CSV columns, and every
// value must have its column's form. The first fault rejects the whole file with a message that
// names the row and the column.
import type { RecordData } from '../../data/types';
import { read_financial_csv } from './read_financial_csv';

export interface ModuleCsvOptions {
  allowedHeaders: readonly string[];
  maximumRows?: number;
  maximumLineItems?: number;
}

export interface ModuleCsv {
  /** The normalised headers, in file order. */
  headers: string[];
  /** One data object per data row: every header a key, values trimmed. */
  rows: RecordData[];
}

export const MAXIMUM_CSV_ROWS = 5_000;
export const MAXIMUM_LINE_ITEMS = 200;
/** The longest value a cell may hold; the page shows values whole, so a longer one would stall it. */
export const MAXIMUM_CELL_CHARACTERS = 10_000;
/** The longest line-items cell: room for the most items, each with a long description. */
export const MAXIMUM_LINE_ITEMS_CHARACTERS = 200_000;

const MONEY_KEYS = new Set(['amount', 'subtotal', 'tax', 'total', 'paid', 'balance']);
const DATE_KEYS = new Set(['created', 'due_date', 'expiration', 'date']);

/** "Due Date", " due-date " and "DUE_DATE" all mean `due_date`. */
export function normalize_csv_header(header: string): string {
  return header
    .trim()
    .toLowerCase()
    .replace(/[\s-]+/g, '_');
}

/** Whether the text is a finite number not below 0. */
function non_negative(text: string): boolean {
  if (text.trim() === '') return false;
  const number = Number(text);
  return Number.isFinite(number) && number >= 0;
}

/** Whether the text is a real calendar date written YYYY-MM-DD. */
export function is_calendar_date(text: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
  return day <= days;
}

function check_headers(raw: readonly string[], allowed: ReadonlySet<string>): string[] {
  const headers = raw.map(normalize_csv_header);
  if (headers.some((header) => header === '')) throw new Error('CSV contains a blank column header.');
  const seen = new Set<string>();
  for (const header of headers) {
    if (seen.has(header)) throw new Error(`CSV contains duplicate column header: ${header}.`);
    seen.add(header);
  }
  const unsupported = headers.find((header) => !allowed.has(header));
  if (unsupported !== undefined) throw new Error(`Unsupported CSV column: ${unsupported}.`);
  return headers;
}

/** A quantity or rate of a line item as its number text, or null when it is not a number >= 0. */
function item_number(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) && value >= 0 ? String(value) : null;
  if (typeof value === 'string' && non_negative(value.trim())) return String(Number(value.trim()));
  return null;
}

function line_items_text(value: string, row: number, maximum: number): string {
  if (value === '') return '[]';
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    throw new Error(`Row ${row} has invalid line_items JSON.`);
  }
  if (!Array.isArray(parsed)) throw new Error(`Row ${row} line_items must be a JSON array.`);
  if (parsed.length > maximum) throw new Error(`Row ${row} has more than ${maximum} line items.`);
  const items = (parsed as unknown[]).map((entry, index) => {
    const at = `Row ${row}, line item ${index + 1}`;
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry))
      throw new Error(`${at} must be an object.`);
    const item = entry as Record<string, unknown>;
    const quantity = item_number(item.quantity);
    if (quantity === null) throw new Error(`${at} quantity must be a non-negative number.`);
    const rate = item_number(item.rate);
    if (rate === null) throw new Error(`${at} rate must be a non-negative number.`);
    const description = typeof item.description === 'string' ? item.description.trim() : '';
    if (description === '') throw new Error(`${at} needs a description.`);
    const id = typeof item.id === 'string' && item.id.trim() !== '' ? item.id.trim() : crypto.randomUUID();
    return { id, description, quantity, rate };
  });
  return JSON.stringify(items);
}

const grouped = new Intl.NumberFormat('en-US');

function checked_value(key: string, value: string, row: number, maximum_items: number): string {
  if (value.includes('\0')) {
    throw new Error(`Row ${row} ${key} contains a NUL character. Save this file as UTF-8 CSV before importing.`);
  }
  const longest = key === 'line_items' ? MAXIMUM_LINE_ITEMS_CHARACTERS : MAXIMUM_CELL_CHARACTERS;
  if (value.length > longest) {
    throw new Error(
      `Row ${row} ${key} has more than ${grouped.format(longest)} characters. Shorten it before importing.`,
    );
  }
  if (key === 'line_items') return line_items_text(value, row, maximum_items);
  if (value === '') return value;
  if (MONEY_KEYS.has(key)) {
    if (!non_negative(value.replace(/[$,]/g, ''))) throw new Error(`Row ${row} ${key} must be a non-negative number.`);
    return value;
  }
  if (key === 'tax_rate') {
    const plain = value.replace(/%/g, '');
    if (!non_negative(plain)) throw new Error(`Row ${row} tax_rate must be a non-negative number.`);
    if (Number(plain) > 100) throw new Error(`Row ${row} tax_rate cannot exceed 100%.`);
    return String(Number(plain));
  }
  if (DATE_KEYS.has(key) && !is_calendar_date(value)) throw new Error(`Row ${row} ${key} must use YYYY-MM-DD.`);
  return value;
}

/** The checked rows of a financial CSV text, or a failure with the first fault's message. */
export function parse_module_csv(text: string, options: ModuleCsvOptions): ModuleCsv {
  const maximum_rows = options.maximumRows ?? MAXIMUM_CSV_ROWS;
  const maximum_items = options.maximumLineItems ?? MAXIMUM_LINE_ITEMS;
  const [header_row, ...rest] = read_financial_csv(text);
  if (header_row === undefined || rest.length === 0) throw new Error('CSV has no data rows.');
  const headers = check_headers(header_row, new Set(options.allowedHeaders));
  const data_rows = rest.filter((cells) => cells.some((cell) => cell.trim() !== ''));
  if (data_rows.length > maximum_rows) throw new Error(`CSV contains more than ${maximum_rows} data rows.`);
  const rows = data_rows.map((cells, index) => {
    const row = index + 2;
    if (cells.length > headers.length) throw new Error(`Row ${row} has more values than headers.`);
    const data: RecordData = {};
    headers.forEach((key, column) => {
      data[key] = checked_value(key, (cells[column] ?? '').trim(), row, maximum_items);
    });
    return data;
  });
  if (rows.length === 0) throw new Error('CSV has no non-empty data rows.');
  return { headers, rows };
}
