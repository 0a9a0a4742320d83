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

/** The position of a reference such as "AB12" or "$A$1"; null when it is not one. */
export function parse_cell_reference(text: string): CellPosition | null {
  return reference_of(text.length, (i) => text.charCodeAt(i));
}

/** The position of the reference written in `bytes` from `start` to `end`; null when it is not one. */
export function parse_cell_reference_bytes(bytes: Uint8Array, start: number, end: number): CellPosition | null {
  const length = end - start;
  return reference_of(length, (i) => (i < length ? bytes[start + i] : NaN));
}

/** The reference of `length` characters read through `code_at` (NaN past the end). */
function reference_of(length: number, code_at: (i: number) => number): CellPosition | null {
  let column = 0;
  let row = 0;
  let i = 0;
  if (code_at(i) === DOLLAR) i += 1;
  for (; i < length; i += 1) {
    const code = code_at(i) & ~32; // upper case
    if (code < 65 || code > 90) break;
    column = column * 26 + (code - 64);
    if (column > 16_384) return null;
  }
  if (column === 0) return null;
  if (code_at(i) === DOLLAR) i += 1;
  // The row: one to seven digits, not starting with 0, and nothing after them.
  const digits = length - i;
  if (digits < 1 || digits > 7 || code_at(i) === ZERO) return null;
  for (; i < length; i += 1) {
    const digit = code_at(i) - ZERO;
    if (digit < 0 || digit > 9) return null;
    row = row * 10 + digit;
  }
  return { row, column };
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
