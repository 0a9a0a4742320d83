// The bookkeeping sheet's CSV export and import.
import type { RecordData } from '../../data/types';
import { csv_cell, csv_file_name } from '../csv';
import { BOOKKEEPING_KEYS, normalize_bookkeeping_row, type BookkeepingKey } from './books_rows';
import { parse_csv } from './parse_csv';

export const BOOKS_CSV_TYPE = 'text/csv;charset=utf-8';
export const NO_DATA_ROWS_MESSAGE = 'CSV has no data rows.';
export const NO_BOOKS_COLUMN_MESSAGE =
  'CSV needs at least one bookkeeping column such as date, type, description, category, amount, or memo.';

/** The sheet as CSV: the eleven keys, then one line per row; the source fields stay out. */
export function bookkeeping_csv_text(rows: readonly RecordData[]): string {
  const lines = [BOOKKEEPING_KEYS.join(',')];
  for (const data of rows) lines.push(BOOKKEEPING_KEYS.map((key) => csv_cell(data[key])).join(','));
  return lines.join('\n');
}

/** "<business>-bookkeeping-<UTC date>.csv", white space as "-", lower case. */
export function bookkeeping_file_name(business_name: string, at: Date): string {
  return csv_file_name(business_name, 'bookkeeping', at);
}

export function exported_notice(count: number): string {
  return `Exported ${count} bookkeeping ${count === 1 ? 'row' : 'rows'}.`;
}

export function imported_notice(count: number): string {
  return `Imported ${count} bookkeeping ${count === 1 ? 'row' : 'rows'}.`;
}

/**
 * The new rows a CSV text holds, normalised, in file order: the columns whose header (trimmed,
 * lower case) is a bookkeeping key; other columns are ignored. Throws the message to show when
 * the file has no data rows or no bookkeeping column.
 */
export function bookkeeping_rows_from_csv(text: string): RecordData[] {
  const table = parse_csv(text);
  if (table.length < 2) throw new Error(NO_DATA_ROWS_MESSAGE);
  const headers = table[0].map((cell) => cell.trim().toLowerCase());
  const known = new Set<string>(BOOKKEEPING_KEYS);
  const columns = headers
    .map((header, index) => ({ key: header as BookkeepingKey, index }))
    .filter(({ key }) => known.has(key));
  if (columns.length === 0) throw new Error(NO_BOOKS_COLUMN_MESSAGE);
  return table
    .slice(1)
    .filter((cells) => cells.some((cell) => cell.trim() !== ''))
    .map((cells) => {
      const data: RecordData = Object.fromEntries(BOOKKEEPING_KEYS.map((key) => [key, '']));
      for (const { key, index } of columns) data[key] = cells[index] ?? '';
      return normalize_bookkeeping_row(data);
    });
}
