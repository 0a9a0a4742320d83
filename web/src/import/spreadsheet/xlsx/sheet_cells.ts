// What a worksheet's reader keeps of it: the cells with content within the rows and columns an
// import can use, their range, and whether merges, formulas or error cells were seen.
import { IMPORT_LIMITS } from '../sheet_table';
import { union_range, type CellRange } from './cell_reference';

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

/**
 * The cells of a worksheet as its reader finds them: notes each cell with content, keeps its text
 * when the cell lies within the rows and columns an import can use, and makes the content.
 */
export class SheetCells {
  readonly content: WorksheetContent = {
    range: null,
    cells: new Map(),
    moreRows: false,
    merged: false,
    formulas: false,
    errors: false,
  };
  declared: CellRange | null = null;
  // The cells seen with content, as their least and greatest row and column (none yet: 0).
  private first_row = 0;
  private first_column = 0;
  private last_row = 0;
  private last_column = 0;
  private row_cells: string[] | null = null;
  private row_of_cells = 0;

  /** Notes a cell with content; answers whether its text is to be kept (then through `keep`). */
  note(row: number, column: number, formula: boolean, error: boolean): boolean {
    if (this.first_row === 0) {
      this.first_row = this.last_row = row;
      this.first_column = this.last_column = column;
    } else {
      if (row < this.first_row) this.first_row = row;
      if (row > this.last_row) this.last_row = row;
      if (column < this.first_column) this.first_column = column;
      if (column > this.last_column) this.last_column = column;
    }
    const content = this.content;
    if (row > IMPORT_LIMITS.sheetRowsRead) {
      content.moreRows = true;
      return false;
    }
    if (formula) content.formulas = true;
    if (error) content.errors = true;
    return column <= IMPORT_LIMITS.columns;
  }

  keep(row: number, column: number, text: string): void {
    if (this.row_cells === null || this.row_of_cells !== row) {
      this.row_of_cells = row;
      this.row_cells = this.content.cells.get(row) ?? null;
      if (this.row_cells === null) {
        this.row_cells = [];
        this.content.cells.set(row, this.row_cells);
      }
    }
    this.row_cells[column - 1] = text;
  }

  /** The content, its range the larger of the declared dimension and the cells seen. */
  finish(): WorksheetContent {
    const seen: CellRange | null =
      this.first_row === 0
        ? null
        : {
            first: { row: this.first_row, column: this.first_column },
            last: { row: this.last_row, column: this.last_column },
          };
    this.content.range = union_range(this.declared, seen);
    return this.content;
  }
}
