// Decides whether a worksheet can be imported faithfully and, when it can, makes its table by the
// rules of CSV files (the same limits, trimming, headers and row counts), so both kinds of file
// follow one set of rules, without writing the sheet out as CSV text and reading it back.
import { check_csv_text, count_line_breaks, table_of_rows, utf8_length, type RawRow } from '../parse_import_csv';
import { IMPORT_LIMITS, type SheetTable } from '../sheet_table';
import type { CellRange } from './cell_reference';
import type { WorksheetContent } from './worksheet';

export const HEADERS_NOT_IN_ROW_1_MESSAGE = 'Move the column headers to row 1 before importing.';
export const SHEET_TOO_LARGE_MESSAGE = 'Use at most 10,000 data rows and 100 columns, starting with headers in row 1.';
export const MERGED_CELLS_MESSAGE = 'Unmerge cells before importing this worksheet.';
export const FORMULAS_MESSAGE =
  'This sheet has formulas. Copy and paste their values into a new sheet before importing.';
export const ERROR_CELLS_MESSAGE = 'Fix Excel error cells before importing this worksheet.';

/** A cell's field in the CSV text of the sheet: quoted (with its quotes doubled) when it must be. */
const csv_field = (text: string) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);

/** A NUL or a line break, which a cell text seldom holds. */
const UNUSUAL = /[\0\n\r]/;

/** Whether trimming leaves the text as it is: it starts and ends with printable ASCII other than a space. */
function untrimmed(text: string): boolean {
  const first = text.charCodeAt(0);
  const last = text.charCodeAt(text.length - 1);
  return first > 0x20 && first < 0x7f && last > 0x20 && last < 0x7f;
}

/** A row of `width` texts: the row's texts before column `k` (from 0), then empty ones. */
function texts_before(cells: string[], k: number, width: number): string[] {
  const values = new Array<string>(width).fill('');
  for (let j = 0; j < k; j += 1) values[j] = cells[j] ?? '';
  return values;
}

/** The row with an empty text in every place without one, `width` places long. */
function with_empty_texts(cells: string[], width: number): string[] {
  for (let j = 0; j < width; j += 1) cells[j] ??= '';
  return cells;
}

/** The cell texts of the sheet's range, row by row, empty texts where no cell is. */
function* range_texts(sheet: WorksheetContent, range: CellRange): Generator<string[]> {
  for (let row = range.first.row; row <= range.last.row; row += 1) {
    const cells = sheet.cells.get(row);
    const texts: string[] = [];
    for (let column = range.first.column; column <= range.last.column; column += 1)
      texts.push(cells?.[column - 1] ?? '');
    yield texts;
  }
}

/** The bytes of the sheet as CSV text: rows joined by line feeds, cells by commas. */
function csv_text_bytes(sheet: WorksheetContent, range: CellRange): number {
  let bytes = -1; // no line feed after the last row
  for (const texts of range_texts(sheet, range)) {
    for (const text of texts) bytes += utf8_length(csv_field(text)) + 1; // with its comma or line feed
  }
  return bytes;
}

/**
 * The sheet's table, read by the same rules as a CSV file holding the sheet: the same size limit
 * and refusals, cells trimmed, rows without content left out, the first row with content as
 * headers. Each row keeps the line it would start on in that CSV text, so a line break inside a
 * cell moves the rows after it down by one.
 */
export function check_worksheet(sheet: WorksheetContent, with_ids = true): SheetTable {
  const range = sheet.range ?? { first: { row: 1, column: 1 }, last: { row: 1, column: 1 } };
  if (range.first.row !== 1) throw new Error(HEADERS_NOT_IN_ROW_1_MESSAGE);
  if (range.last.row > IMPORT_LIMITS.dataRows + 1 || range.last.column > IMPORT_LIMITS.columns) {
    throw new Error(SHEET_TOO_LARGE_MESSAGE);
  }
  if (sheet.merged) throw new Error(MERGED_CELLS_MESSAGE);
  if (sheet.formulas) throw new Error(FORMULAS_MESSAGE);
  if (sheet.errors) throw new Error(ERROR_CELLS_MESSAGE);

  const first_column = range.first.column;
  const width = range.last.column - first_column + 1;
  const rows: RawRow[] = [];
  let characters = 0;
  let has_nul = false;
  let line = 1;
  for (let row = range.first.row; row <= range.last.row; row += 1) {
    const cells = sheet.cells.get(row);
    // A row of the sheet that starts at its first column becomes the table's row itself, unless
    // a text in it is trimmed: the sheet keeps its texts as read, for the size count below.
    const own = cells !== undefined && first_column === 1 && cells.length <= width;
    let values = own ? null : new Array<string>(width).fill('');
    let breaks = 0;
    let content = false;
    if (cells) {
      for (let k = 0; k < width; k += 1) {
        const text = cells[first_column + k - 1];
        if (text === undefined || text === '') continue;
        characters += text.length;
        if (UNUSUAL.test(text)) {
          if (text.includes('\0')) has_nul = true;
          breaks += count_line_breaks(text);
        }
        const value = untrimmed(text) ? text : text.trim();
        if (values === null && value !== text) values = texts_before(cells, k, width);
        if (values !== null) values[k] = value;
        if (value !== '') content = true;
      }
    }
    if (content) rows.push({ line, cells: values ?? with_empty_texts(cells ?? [], width) });
    line += 1 + breaks;
  }
  // At most three bytes a character, and two quotes and a separator a cell besides quotes doubled:
  // only a sheet that could pass the limit is counted exactly.
  const cell_count = (range.last.row - range.first.row + 1) * width;
  const could_pass = characters * 4 + cell_count * 3 > IMPORT_LIMITS.csvTextBytes;
  check_csv_text(could_pass ? csv_text_bytes(sheet, range) : 0, has_nul);
  return table_of_rows(rows, with_ids);
}
