// The strict CSV reader of imports. It refuses what a lenient reader would guess at (a quote
// in the middle of a cell, text after a closing quote, an unclosed quote), so that a file
// exported wrongly is sent back to be exported again instead of being imported askew.
import { new_prefixed_ids } from '../../data/ids';
import { IMPORT_LIMITS, normalize_header, type SheetRow, type SheetTable } from './sheet_table';

export const CSV_TOO_LARGE_MESSAGE =
  'Use a CSV file no larger than 10 MB (10,000,000 bytes), with up to 10,000 rows per import.';
export const CSV_NOT_UTF8_MESSAGE = 'Save this file as UTF-8 CSV before importing.';
export const CSV_HEADERS_MESSAGE = 'Use 1–100 named columns, with short, nonempty headers.';
export const CSV_DUPLICATE_HEADER_MESSAGE = 'Two columns have the same name. Give each column its own header.';
export const CSV_ROW_COUNT_MESSAGE = 'Include between 1 and 10,000 data rows per import.';

const misplaced_quote = (line: number) => `Line ${line}: a CSV quote is misplaced. Export the file as CSV again.`;
const text_after_quote = (line: number) => `Line ${line}: unexpected text after a CSV quote.`;
const unclosed_quote = (line: number) => `Line ${line}: a CSV field has an unclosed quote.`;

/** The number of bytes of the text in UTF-8 (a lone surrogate counts as the 3 bytes of U+FFFD). */
export function utf8_length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (
      unit >= 0xd800 &&
      unit <= 0xdbff &&
      i + 1 < text.length &&
      text.charCodeAt(i + 1) >= 0xdc00 &&
      text.charCodeAt(i + 1) <= 0xdfff
    ) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

/** Line feeds, and carriage returns not followed by a line feed. */
export function count_line_breaks(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit === 10 || (unit === 13 && text.charCodeAt(i + 1) !== 10)) count += 1;
  }
  return count;
}

/** A row with at least one non-empty cell: the line it begins on and its trimmed cells. */
export interface RawRow {
  line: number;
  cells: string[];
}

/** The rows of the text that hold at least one non-empty cell, each with the line it began on. */
function scan_rows(text: string): RawRow[] {
  const rows: RawRow[] = [];
  let cells: string[] = [];
  let cell = '';
  let in_quotes = false;
  let quote_closed = false;
  let line = 1;
  let row_line = 1;

  const end_cell = () => {
    cells.push(cell.trim());
    cell = '';
    quote_closed = false;
  };
  const end_row = () => {
    end_cell();
    if (cells.some((value) => value !== '')) rows.push({ line: row_line, cells });
    cells = [];
  };

  const specials = /[",\r\n]/g;
  let i = 0;
  while (i < text.length) {
    if (in_quotes) {
      // Everything up to the next quote is the cell's text; count the line breaks it holds.
      const close = text.indexOf('"', i);
      const part = close < 0 ? text.slice(i) : text.slice(i, close);
      cell += part;
      line += count_line_breaks(part);
      if (close < 0) break;
      if (text[close + 1] === '"') {
        cell += '"';
        i = close + 2;
      } else {
        in_quotes = false;
        quote_closed = true;
        i = close + 1;
      }
      continue;
    }
    specials.lastIndex = i;
    const found = specials.exec(text);
    const stop = found ? found.index : text.length;
    if (stop > i) {
      const part = text.slice(i, stop);
      if (quote_closed) {
        if (part.trim() !== '') throw new Error(text_after_quote(line));
      } else {
        cell += part;
      }
    }
    if (!found) break;
    const ch = found[0];
    i = stop + 1;
    if (ch === '"') {
      if (cell !== '' || quote_closed) throw new Error(misplaced_quote(line));
      in_quotes = true;
    } else if (ch === ',') {
      end_cell();
    } else {
      if (ch === '\r' && text[i] === '\n') i += 1;
      end_row();
      line += 1;
      row_line = line;
    }
  }
  if (in_quotes) throw new Error(unclosed_quote(row_line));
  end_row();
  return rows;
}

function check_headers(headers: string[]): void {
  if (
    headers.length < 1 ||
    headers.length > IMPORT_LIMITS.columns ||
    headers.some((header) => header === '' || [...header].length > IMPORT_LIMITS.headerLength)
  ) {
    throw new Error(CSV_HEADERS_MESSAGE);
  }
  const seen = new Set<string>();
  for (const header of headers) {
    const key = normalize_header(header);
    if (seen.has(key)) throw new Error(CSV_DUPLICATE_HEADER_MESSAGE);
    seen.add(key);
  }
}

/** The table of a CSV text: its first non-empty row as headers, the other non-empty rows as data. */
export function parse_import_csv(source: string): SheetTable {
  check_csv_text(utf8_length(source), source.includes('\0'));
  const text = source.startsWith('\uFEFF') ? source.slice(1) : source;
  return table_of_rows(scan_rows(text));
}

/** Refuses a CSV text of more than the allowed bytes, or one holding a NUL character. */
export function check_csv_text(utf8_bytes: number, has_nul: boolean): void {
  if (utf8_bytes > IMPORT_LIMITS.csvTextBytes) throw new Error(CSV_TOO_LARGE_MESSAGE);
  if (has_nul) throw new Error(CSV_NOT_UTF8_MESSAGE);
}

/**
 * The table of the non-empty rows: the first as headers, the others as data, each with a new record
 * id (or, `with_ids` false, an empty one for the page to fill).
 */
export function table_of_rows(non_empty_rows: RawRow[], with_ids = true): SheetTable {
  const headers = non_empty_rows[0]?.cells ?? [];
  check_headers(headers);
  const data_rows = non_empty_rows.length - 1;
  if (data_rows < 1 || data_rows > IMPORT_LIMITS.dataRows) throw new Error(CSV_ROW_COUNT_MESSAGE);
  const ids = with_ids ? new_prefixed_ids('rec', data_rows) : null;
  const rows: SheetRow[] = new Array<SheetRow>(data_rows);
  for (let i = 0; i < data_rows; i += 1) {
    const row = non_empty_rows[i + 1];
    rows[i] = { line: row.line, values: row.cells, id: ids ? ids[i] : '' };
  }
  return { headers, rows };
}
