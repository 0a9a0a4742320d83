// Decides whether a worksheet can be imported faithfully and, when it can, turns it into CSV
// text read by the same strict parser as CSV files, so both kinds of file follow one set of rules.
import { parse_import_csv } from '../parse_import_csv';
import { IMPORT_LIMITS, type SheetTable } from '../sheet_table';
import type { WorksheetContent } from './worksheet';

export const HEADERS_NOT_IN_ROW_1_MESSAGE = 'Move the column headers to row 1 before importing.';
export const SHEET_TOO_LARGE_MESSAGE = 'Use at most 10,000 data rows and 100 columns, starting with headers in row 1.';
export const MERGED_CELLS_MESSAGE = 'Unmerge cells before importing this worksheet.';
export const FORMULAS_MESSAGE =
  'This sheet has formulas. Copy and paste their values into a new sheet before importing.';
export const ERROR_CELLS_MESSAGE = 'Fix Excel error cells before importing this worksheet.';

const csv_field = (text: string) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);

export function check_worksheet(sheet: WorksheetContent): SheetTable {
  const range = sheet.range ?? { first: { row: 1, column: 1 }, last: { row: 1, column: 1 } };
  if (range.first.row !== 1) throw new Error(HEADERS_NOT_IN_ROW_1_MESSAGE);
  if (range.last.row > IMPORT_LIMITS.dataRows + 1 || range.last.column > IMPORT_LIMITS.columns) {
    throw new Error(SHEET_TOO_LARGE_MESSAGE);
  }
  if (sheet.merged) throw new Error(MERGED_CELLS_MESSAGE);
  if (sheet.formulas) throw new Error(FORMULAS_MESSAGE);
  if (sheet.errors) throw new Error(ERROR_CELLS_MESSAGE);

  const lines: string[] = [];
  for (let row = range.first.row; row <= range.last.row; row += 1) {
    const cells = sheet.cells.get(row);
    const fields: string[] = [];
    for (let column = range.first.column; column <= range.last.column; column += 1) {
      fields.push(csv_field(cells?.[column - 1] ?? ''));
    }
    lines.push(fields.join(','));
  }
  return parse_import_csv(lines.join('\n'));
}
