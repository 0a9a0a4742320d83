// Reads one worksheet part: the declared dimension, every cell with content up to the rows
// an import can use (noting whether more follow), merges, formulas and error cells.
import type { CheckedArchive } from '../precheck_xlsx_archive';
import { IMPORT_LIMITS } from '../sheet_table';
import { cell_text, type CellTextContext, type RawCell } from './cell_text';
import { parse_cell_reference, parse_range, union_range, type CellRange } from './cell_reference';
import { parse_entry } from './entry_text';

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
  const content: WorksheetContent = {
    range: null,
    cells: new Map(),
    moreRows: false,
    merged: false,
    formulas: false,
    errors: false,
  };
  let declared: CellRange | null = null;
  let seen: CellRange | null = null;
  let row = 0;
  let column = 0;
  let cell: (RawCell & { formula: boolean; hasValue: boolean }) | null = null;
  let capture: 'value' | 'inline' | null = null;
  let phonetic = 0;

  const see = (r: number, c: number) => {
    seen = union_range(seen, { first: { row: r, column: c }, last: { row: r, column: c } });
  };

  const end_cell = () => {
    const done = cell;
    cell = null;
    if (!done || !(done.hasValue || done.formula)) return;
    if (row > IMPORT_LIMITS.sheetRowsRead) {
      content.moreRows = true;
      see(row, column);
      return;
    }
    see(row, column);
    if (done.formula) content.formulas = true;
    if (done.type === 'e') content.errors = true;
    if (column > IMPORT_LIMITS.columns) return;
    let cells = content.cells.get(row);
    if (!cells) {
      cells = [];
      content.cells.set(row, cells);
    }
    cells[column - 1] = cell_text(done, context);
  };

  await parse_entry(
    archive,
    part,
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
            cell = {
              type: attributes.get('t') ?? '',
              style: Number.isInteger(style) ? style : -1,
              value: '',
              inline: '',
              formula: false,
              hasValue: false,
            };
            break;
          }
          case 'f':
            if (cell) cell.formula = true;
            break;
          case 'v':
            if (cell) {
              cell.hasValue = true;
              capture = 'value';
            }
            break;
          case 'is':
            if (cell) cell.hasValue = true;
            break;
          case 'rPh':
            phonetic += 1;
            break;
          case 't':
            if (cell && phonetic === 0) capture = 'inline';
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
        if (!cell || capture === null) return;
        if (capture === 'value') cell.value += text;
        else cell.inline += text;
      },
    },
    () => content.moreRows,
  );

  content.range = union_range(declared, seen);
  return content;
}
