// The rows of a worksheet in the form spreadsheet programs write for a plain table, read straight
// from the part's bytes without the general tag reader. A plain row is `<row>` with attributes
// of plain names (one space before each, double quotes, no repeated name), then cells back to
// back, then `</row>`, or a self-closing `<row/>`. A plain cell is `<c r=".." s=".." t="..">`,
// each of the three attributes optional but in that order, its type a number or a shared string,
// and it is self-closing, empty, or holds one `<v>` whose text is printable ASCII other than "<"
// and "&". Anything else (white space between tags, formulas, inline strings, other types or
// attributes, references, comments, prefixes) is not plain.
//
// A row is checked whole before any of it is handed on, so the reading stops at the start of the
// first row that is not plain, and the general reader goes on from there: every row the reading
// hands on gets the same calls, in the same order, as the general reader would make for it.
import { COLUMNS, packed_cell_reference, packed_position } from './cell_reference';

const SPACE = 0x20;
const QUOTE = 0x22;
const AMPERSAND = 0x26;
const SLASH = 0x2f;
const ZERO = 0x30;
const NINE = 0x39;
const COLON = 0x3a;
const LT = 0x3c;
const EQUALS = 0x3d;
const GT = 0x3e;
const UPPER_A = 0x41;
const UPPER_Z = 0x5a;
const LETTER_C = 0x63;
const LETTER_N = 0x6e;
const LETTER_O = 0x6f;
const LETTER_R = 0x72;
const LETTER_S = 0x73;
const LETTER_T = 0x74;
const LETTER_V = 0x76;
const LETTER_W = 0x77;
const TILDE = 0x7e;

/** The types a plain cell may have (none, a shared string, a number), each handed on as its index here. */
export const PLAIN_CELL_TYPES = ['', 's', 'n'] as const;

/** What the reading hands each plain row and cell to. */
export interface PlainRowsHandler {
  /** A row's opening tag, with where its `r` attribute's value starts and ends (-1: none). */
  plain_row(r: number, r_end: number): void;
  /**
   * A cell: its reference packed as `packed_cell_reference` packs it (-1: none, or not one), where
   * its `s` value starts and ends (-1: absent), its type (an index in `PLAIN_CELL_TYPES`), and
   * where its value's text does (`value` -1 when the cell has no `v` element; the two equal when
   * it is empty), and the whole number that text writes when it is one to fifteen digits and
   * nothing else (-1 otherwise). True ends the reading after it.
   */
  plain_cell(
    position: number,
    s: number,
    s_end: number,
    type: number,
    value: number,
    value_end: number,
    whole: number,
  ): boolean;
}

/** The reading ended: the handler asked for it. */
export const PLAIN_ROWS_STOPPED = -1;

/**
 * Reads the plain rows that stand one after another from `at`, handing each on. Answers the place
 * after the last of them (`at` itself when the first is not plain), or `PLAIN_ROWS_STOPPED`.
 */
export function read_plain_rows(bytes: Uint8Array, at: number, handler: PlainRowsHandler): number {
  const reader = plain_reader;
  reader.bytes = bytes;
  try {
    for (;;) {
      const next = reader.row(at);
      if (next === NOT_PLAIN) return at;
      if (reader.hand_on(handler)) return PLAIN_ROWS_STOPPED;
      at = next;
    }
  } finally {
    reader.bytes = EMPTY;
  }
}

const NOT_PLAIN = -2;
const EMPTY = new Uint8Array(0);
// What a cell notes, each in its field: its packed reference, where its s value starts and
// ends, its type, where its value's text starts and ends, and the whole number that text writes.
const POSITION = 0;
const STYLE = 1;
const STYLE_END = 2;
const TYPE = 3;
const VALUE = 4;
const VALUE_END = 5;
const WHOLE = 6;
const FIELDS = 7;
/** The most digits of a whole number read as one (all of them are exact in a double). */
export const WHOLE_DIGITS = 15;
// The most digits of a row in a reference.
const ROW_DIGITS = 7;

/** The reading of one row at a time: its places are noted, then handed on once the row is whole. */
class PlainRowReader {
  bytes: Uint8Array = EMPTY;
  private row_r = -1;
  private row_r_end = -1;
  private cells = 0;
  // Doubles: a packed reference past row 131,071 and a whole number of fifteen digits pass 32 bits.
  private places = new Float64Array(64 * FIELDS);
  // The packed reference `reference` last read.
  private position = -1;
  // The row's attribute names, where each starts and ends, for the repeated-name check.
  private readonly names = new Int32Array(32);

  /** Notes the plain row at `at`; answers the place after it, or `NOT_PLAIN`. */
  row(at: number): number {
    const bytes = this.bytes;
    if (bytes[at] !== LT || bytes[at + 1] !== LETTER_R || bytes[at + 2] !== LETTER_O || bytes[at + 3] !== LETTER_W)
      return NOT_PLAIN;
    let i = this.row_attributes(at + 4);
    if (i < 0) return NOT_PLAIN;
    this.cells = 0;
    if (bytes[i] === SLASH) return bytes[i + 1] === GT ? i + 2 : NOT_PLAIN;
    if (bytes[i] !== GT) return NOT_PLAIN;
    i += 1;
    for (;;) {
      if (bytes[i] !== LT) return NOT_PLAIN;
      if (bytes[i + 1] === SLASH) {
        const closed =
          bytes[i + 2] === LETTER_R && bytes[i + 3] === LETTER_O && bytes[i + 4] === LETTER_W && bytes[i + 5] === GT;
        return closed ? i + 6 : NOT_PLAIN;
      }
      i = this.cell(i);
      if (i < 0) return NOT_PLAIN;
    }
  }

  /** Hands on the row last noted; true when the handler ended the reading. */
  hand_on(handler: PlainRowsHandler): boolean {
    const places = this.places;
    handler.plain_row(this.row_r, this.row_r_end);
    for (let k = 0; k < this.cells * FIELDS; k += FIELDS) {
      const stop = handler.plain_cell(
        places[k + POSITION],
        places[k + STYLE],
        places[k + STYLE_END],
        places[k + TYPE],
        places[k + VALUE],
        places[k + VALUE_END],
        places[k + WHOLE],
      );
      if (stop) return true;
    }
    return false;
  }

  /**
   * The row's attributes from `i`, noting its `r`: answers the place after them, or `NOT_PLAIN`
   * for a name that is not plain, is repeated, or is a prefixed `r`.
   */
  private row_attributes(i: number): number {
    const { bytes, names } = this;
    this.row_r = this.row_r_end = -1;
    let count = 0;
    while (bytes[i] === SPACE) {
      const name = i + 1;
      const name_end = plain_name_end(bytes, name);
      if (name_end < 0 || bytes[name_end] !== EQUALS || bytes[name_end + 1] !== QUOTE) return NOT_PLAIN;
      const value = name_end + 2;
      const value_end = quoted_end(bytes, value);
      if (value_end < 0 || count * 2 === names.length) return NOT_PLAIN;
      for (let k = 0; k < count * 2; k += 2)
        if (same_bytes(bytes, names[k], names[k + 1], name, name_end)) return NOT_PLAIN;
      names[count * 2] = name;
      names[count * 2 + 1] = name_end;
      count += 1;
      if (bytes[name_end - 1] === LETTER_R && (name_end - name === 1 || bytes[name_end - 2] === COLON)) {
        if (name_end - name !== 1) return NOT_PLAIN; // a prefixed r
        this.row_r = value;
        this.row_r_end = value_end;
      }
      i = value_end + 1;
    }
    return i;
  }

  /** Notes the plain cell at `at`; answers the place after it, or `NOT_PLAIN`. */
  private cell(at: number): number {
    const bytes = this.bytes;
    if (bytes[at + 1] !== LETTER_C) return NOT_PLAIN;
    // The cell's places go straight into the next free fields; a cell that is not plain leaves
    // the whole row, so what it wrote there is never read.
    const places = this.room_for_cell();
    const k = this.cells * FIELDS;
    let i = at + 2;
    let position = -1;
    if (attribute_at(bytes, i, LETTER_R)) {
      i = this.reference(i + 4);
      if (i < 0) return NOT_PLAIN;
      position = this.position;
      i += 1;
    }
    places[k + POSITION] = position;
    let s = -1;
    let s_end = -1;
    if (attribute_at(bytes, i, LETTER_S)) {
      s = i + 4;
      s_end = quoted_end(bytes, s);
      if (s_end < 0) return NOT_PLAIN;
      i = s_end + 1;
    }
    places[k + STYLE] = s;
    places[k + STYLE_END] = s_end;
    let type = 0;
    if (attribute_at(bytes, i, LETTER_T)) {
      type = bytes[i + 4] === LETTER_S ? 1 : bytes[i + 4] === LETTER_N ? 2 : 0;
      if (type === 0 || bytes[i + 5] !== QUOTE) return NOT_PLAIN;
      i += 6;
    }
    places[k + TYPE] = type;
    let value = -1;
    let value_end = -1;
    let whole = -1;
    if (bytes[i] === SLASH) {
      if (bytes[i + 1] !== GT) return NOT_PLAIN;
      i += 2;
    } else {
      if (bytes[i] !== GT || bytes[i + 1] !== LT) return NOT_PLAIN;
      i += 1;
      if (bytes[i + 1] === LETTER_V && bytes[i + 2] === GT) {
        value = value_end = i + 3;
        // Its digits are read as a number on the way to its end.
        let code = bytes[value_end];
        let number = 0;
        while (code >= ZERO && code <= NINE) {
          number = number * 10 + (code - ZERO);
          code = bytes[(value_end += 1)];
        }
        const digits = value_end - value;
        while (code > SPACE && code <= TILDE && code !== LT && code !== AMPERSAND) code = bytes[(value_end += 1)];
        if (bytes[value_end] !== LT || bytes[value_end + 1] !== SLASH || bytes[value_end + 2] !== LETTER_V)
          return NOT_PLAIN;
        if (bytes[value_end + 3] !== GT) return NOT_PLAIN;
        if (digits > 0 && digits <= WHOLE_DIGITS && digits === value_end - value) whole = number;
        i = value_end + 4;
      }
      if (bytes[i] !== LT || bytes[i + 1] !== SLASH || bytes[i + 2] !== LETTER_C || bytes[i + 3] !== GT)
        return NOT_PLAIN;
      i += 4;
    }
    places[k + VALUE] = value;
    places[k + VALUE_END] = value_end;
    places[k + WHOLE] = whole;
    this.cells += 1;
    return i;
  }

  /**
   * The quoted reference from `i`, noted packed in `position` (-1: not one); answers where it
   * ends (its closing quote), or -1 when the value is not plain. A reference of capital letters
   * and digits, the form spreadsheet programs write, is read on the way to its end; any other is
   * read after it, as `packed_cell_reference` reads it.
   */
  private reference(i: number): number {
    const bytes = this.bytes;
    let j = i;
    let code = bytes[j];
    let column = 0;
    while (code >= UPPER_A && code <= UPPER_Z && column <= COLUMNS) {
      column = column * 26 + (code - 0x40);
      code = bytes[(j += 1)];
    }
    const row_start = j;
    let row = 0;
    while (code >= ZERO && code <= NINE) {
      row = row * 10 + (code - ZERO);
      code = bytes[(j += 1)];
    }
    if (
      code === QUOTE &&
      column > 0 &&
      column <= COLUMNS &&
      j > row_start &&
      j - row_start <= ROW_DIGITS &&
      bytes[row_start] !== ZERO
    ) {
      this.position = packed_position(row, column);
      return j;
    }
    const end = quoted_end(bytes, i);
    if (end >= 0) this.position = packed_cell_reference(bytes, i, end);
    return end;
  }

  /** The places, with room for one more cell. */
  private room_for_cell(): Float64Array {
    if ((this.cells + 1) * FIELDS > this.places.length) {
      const larger = new Float64Array(this.places.length * 2);
      larger.set(this.places);
      this.places = larger;
    }
    return this.places;
  }
}

const plain_reader = new PlainRowReader();

/** Whether ` x="` (one space, the one-letter name `x`, "=" and a double quote) stands at `i`. */
function attribute_at(bytes: Uint8Array, i: number, letter: number): boolean {
  return bytes[i] === SPACE && bytes[i + 1] === letter && bytes[i + 2] === EQUALS && bytes[i + 3] === QUOTE;
}

/** Where the double-quoted value from `i` ends (its closing quote); -1 when it holds "<" or "&" or never ends. */
function quoted_end(bytes: Uint8Array, i: number): number {
  const length = bytes.length;
  for (; i < length; i += 1) {
    const code = bytes[i];
    if (code === QUOTE) return i;
    if (code === LT || code === AMPERSAND) return -1;
  }
  return -1;
}

const is_letter = (code: number) => (code | 0x20) >= 0x61 && (code | 0x20) <= 0x7a;
const is_letter_or_digit = (code: number) => is_letter(code) || (code >= 0x30 && code <= 0x39);

/** Where a plain name from `i` ends: letters and digits from a letter, with at most one prefix; -1 when none. */
function plain_name_end(bytes: Uint8Array, i: number): number {
  if (!is_letter(bytes[i])) return -1;
  i += 1;
  while (is_letter_or_digit(bytes[i])) i += 1;
  if (bytes[i] !== COLON) return i;
  i += 1;
  if (!is_letter(bytes[i])) return -1;
  i += 1;
  while (is_letter_or_digit(bytes[i])) i += 1;
  return i;
}

function same_bytes(bytes: Uint8Array, a: number, a_end: number, b: number, b_end: number): boolean {
  if (a_end - a !== b_end - b) return false;
  for (let k = 0; k < a_end - a; k += 1) if (bytes[a + k] !== bytes[b + k]) return false;
  return true;
}
