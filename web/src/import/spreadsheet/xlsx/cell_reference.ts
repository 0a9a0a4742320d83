// A1-style cell references and ranges, 1-based.

const DOLLAR = 0x24;
const ZERO = 0x30;

export interface CellPosition {
  row: number;
  column: number;
}

export interface CellRange {
  first: CellPosition;
  last: CellPosition;
}

// A reference's characters, copied for reading (a reference has at most 12).
const scratch = new Uint8Array(16);

/** The position of a reference such as "AB12" or "$A$1"; null when it is not one. */
export function parse_cell_reference(text: string): CellPosition | null {
  if (text.length > scratch.length) return null;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code >= 0x80) return null;
    scratch[i] = code;
  }
  const packed = packed_cell_reference(scratch, 0, text.length);
  return packed < 0 ? null : { row: packed_row(packed), column: packed_column(packed) };
}

/** The most columns a sheet has. */
export const COLUMNS = 16_384;

/** The row of a packed reference. */
export const packed_row = (packed: number) => Math.floor(packed / (COLUMNS + 1));
/** The column of a packed reference. */
export const packed_column = (packed: number) => packed % (COLUMNS + 1);
/** A row and column packed into one number, as `packed_cell_reference` packs them. */
export const packed_position = (row: number, column: number) => row * (COLUMNS + 1) + column;

/**
 * The position of the reference written in `bytes` from `start` to `end`, packed into one number
 * (read with `packed_row` and `packed_column`) so that reading it makes no object; -1 when the
 * bytes are not a reference.
 */
export function packed_cell_reference(bytes: Uint8Array, start: number, end: number): number {
  let column = 0;
  let row = 0;
  let i = start;
  if (bytes[i] === DOLLAR && i < end) i += 1;
  for (; i < end; i += 1) {
    const code = bytes[i] & ~32; // upper case
    if (code < 65 || code > 90) break;
    column = column * 26 + (code - 64);
    if (column > COLUMNS) return -1;
  }
  if (column === 0) return -1;
  if (i < end && bytes[i] === DOLLAR) i += 1;
  // The row: one to seven digits, not starting with 0, and nothing after them.
  const digits = end - i;
  if (digits < 1 || digits > 7 || bytes[i] === ZERO) return -1;
  for (; i < end; i += 1) {
    const digit = bytes[i] - ZERO;
    if (digit < 0 || digit > 9) return -1;
    row = row * 10 + digit;
  }
  return packed_position(row, column);
}

/** The range of "A1:C9" or of a single "B2"; null when the text is neither. */
export function parse_range(text: string): CellRange | null {
  const [a, b, ...rest] = text.split(':');
  if (rest.length > 0) return null;
  const first = parse_cell_reference(a);
  const last = b === undefined ? first : parse_cell_reference(b);
  if (!first || !last) return null;
  return {
    first: { row: Math.min(first.row, last.row), column: Math.min(first.column, last.column) },
    last: { row: Math.max(first.row, last.row), column: Math.max(first.column, last.column) },
  };
}

/** The smallest range holding both. */
export function union_range(a: CellRange | null, b: CellRange | null): CellRange | null {
  if (!a) return b;
  if (!b) return a;
  return {
    first: { row: Math.min(a.first.row, b.first.row), column: Math.min(a.first.column, b.first.column) },
    last: { row: Math.max(a.last.row, b.last.row), column: Math.max(a.last.column, b.last.column) },
  };
}
