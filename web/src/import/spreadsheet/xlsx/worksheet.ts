// Reads one worksheet part: the declared dimension, every cell with content up to the rows
// an import can use (noting whether more follow), merges, formulas and error cells.
import type { CheckedArchive } from '../precheck_xlsx_archive';
import { IMPORT_LIMITS } from '../sheet_table';
import { cell_text, type CellTextContext, type RawCell } from './cell_text';
import { parse_cell_reference, parse_range, union_range, type CellRange } from './cell_reference';
import { entry_text } from './entry_text';
import { read_xml } from './xml_reader';

export interface WorksheetContent {
  /** The larger of the declared dimension and the cells seen; null when neither exists. */
  range: CellRange | null;
  /** Cell texts by row and column (1-based), for the rows read and the first 100 columns. */
  cells: Map<number, string[]>;
  /** Whether cells with content follow the rows read. */
  moreRows: boolean;
  merged: boolean;
  formulas: boolean;
  errors: boolean;
}

export async function read_worksheet(
  archive: CheckedArchive,
  part: string,
  context: CellTextContext,
): Promise<WorksheetContent> {
  return worksheet_content(await entry_text(archive, part), context);
}

/** The content of a worksheet part's text. */
export function worksheet_content(xml: string, context: CellTextContext): WorksheetContent {
  const content: WorksheetContent = {
    range: null,
    cells: new Map(),
    moreRows: false,
    merged: false,
    formulas: false,
    errors: false,
  };
  let declared: CellRange | null = null;
  // The cells seen with content, as their least and greatest row and column (none yet: 0).
  let first_row = 0;
  let first_column = 0;
  let last_row = 0;
  let last_column = 0;
  let row = 0;
  let column = 0;
  // The cell being read, one object for every cell: its text is taken when it closes.
  const cell: RawCell = { type: '', style: -1, value: '', inline: '' };
  let in_cell = false;
  let has_value = false;
  let formula = false;
  let capture: 'value' | 'inline' | null = null;
  let phonetic = 0;
  let row_cells: string[] | null = null;
  let row_of_cells = 0;

  const see = (r: number, c: number) => {
    if (first_row === 0) {
      first_row = last_row = r;
      first_column = last_column = c;
      return;
    }
    if (r < first_row) first_row = r;
    if (r > last_row) last_row = r;
    if (c < first_column) first_column = c;
    if (c > last_column) last_column = c;
  };

  const end_cell = () => {
    if (!in_cell) return;
    in_cell = false;
    if (!(has_value || formula)) return;
    see(row, column);
    if (row > IMPORT_LIMITS.sheetRowsRead) {
      content.moreRows = true;
      return;
    }
    if (formula) content.formulas = true;
    if (cell.type === 'e') content.errors = true;
    if (column > IMPORT_LIMITS.columns) return;
    if (row_cells === null || row_of_cells !== row) {
      row_of_cells = row;
      row_cells = content.cells.get(row) ?? null;
      if (row_cells === null) {
        row_cells = [];
        content.cells.set(row, row_cells);
      }
    }
    row_cells[column - 1] = cell_text(cell, context);
  };

  read_xml(
    xml,
    {
      open: (name, attributes) => {
        switch (name) {
          case 'dimension':
            declared = parse_range(attributes.get('ref') ?? '');
            break;
          case 'row': {
            const number = Number(attributes.get('r'));
            row = Number.isInteger(number) && number > 0 ? number : row + 1;
            column = 0;
            break;
          }
          case 'c': {
            const reference = attributes.get('r');
            const position = reference ? parse_cell_reference(reference) : null;
            if (position) {
              row = position.row;
              column = position.column;
            } else {
              column += 1;
            }
            const style = Number(attributes.get('s') ?? -1);
            cell.type = attributes.get('t') ?? '';
            cell.style = Number.isInteger(style) ? style : -1;
            cell.value = '';
            cell.inline = '';
            in_cell = true;
            has_value = false;
            formula = false;
            break;
          }
          case 'f':
            if (in_cell) formula = true;
            break;
          case 'v':
            if (in_cell) {
              has_value = true;
              capture = 'value';
            }
            break;
          case 'is':
            if (in_cell) has_value = true;
            break;
          case 'rPh':
            phonetic += 1;
            break;
          case 't':
            if (in_cell && phonetic === 0) capture = 'inline';
            break;
          case 'mergeCell':
            content.merged = true;
            break;
        }
      },
      close: (name) => {
        if (name === 'v' || name === 't') capture = null;
        else if (name === 'rPh') phonetic -= 1;
        else if (name === 'c') end_cell();
      },
      text: (text) => {
        if (!in_cell || capture === null) return;
        if (capture === 'value') cell.value += text;
        else cell.inline += text;
      },
    },
    () => content.moreRows,
  );

  const seen: CellRange | null =
    first_row === 0
      ? null
      : { first: { row: first_row, column: first_column }, last: { row: last_row, column: last_column } };
  content.range = union_range(declared, seen);
  return content;
}
