// Reads a worksheet part straight from its UTF-8 bytes, without decoding the part first: the
// form spreadsheet programs write (a declaration, elements with ASCII names, attributes without
// references, text without references, comments, CDATA or processing instructions). Cells are
// read where they stand: references, styles and shared-string indexes from their digits, whole
// numbers without making a text of them first. A part in any other form, or one that is not
// well-formed, answers null, and the caller reads it with the XML reader, which decides on it.
import { cell_text, number_cell_text, type CellTextContext, type RawCell } from './cell_text';
import { packed_cell_reference, packed_column, packed_row, parse_range } from './cell_reference';
import { SheetCells, type WorksheetContent } from './sheet_cells';
import { UnreadablePartError } from './xml_reader';

const TAB = 0x09;
const LF = 0x0a;
const CR = 0x0d;
const SPACE = 0x20;
const BANG = 0x21;
const QUOTE = 0x22;
const AMPERSAND = 0x26;
const APOSTROPHE = 0x27;
const MINUS = 0x2d;
const SLASH = 0x2f;
const ZERO = 0x30;
const NINE = 0x39;
const COLON = 0x3a;
const LT = 0x3c;
const EQUALS = 0x3d;
const GT = 0x3e;
const QUESTION = 0x3f;

// What each ASCII byte may be in a name: letters, "_" and ":" may start one, digits, "-" and "."
// may only follow. Names with other characters are left to the XML reader.
const MAY_START = 1;
const MAY_FOLLOW = 2;
const NAME_CLASS = new Uint8Array(256);
for (let code = 0; code < 128; code += 1) {
  const letter = (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f || code === COLON;
  const follower = (code >= ZERO && code <= NINE) || code === MINUS || code === 0x2e;
  NAME_CLASS[code] = letter ? MAY_START | MAY_FOLLOW : follower ? MAY_FOLLOW : 0;
}

const is_space = (code: number) => code === SPACE || code === LF || code === TAB || code === CR;

// The elements of a worksheet the reader acts on, by their local name.
const OTHER = 0;
const CELL = 1; // c
const VALUE = 2; // v
const FORMULA = 3; // f
const TEXT = 4; // t
const INLINE = 5; // is
const ROW = 6; // row
const PHONETIC = 7; // rPh
const DIMENSION = 8; // dimension
const MERGE = 9; // mergeCell

const NAMES: readonly (readonly [string, number])[] = [
  ['c', CELL],
  ['v', VALUE],
  ['f', FORMULA],
  ['t', TEXT],
  ['is', INLINE],
  ['row', ROW],
  ['rPh', PHONETIC],
  ['dimension', DIMENSION],
  ['mergeCell', MERGE],
];

function element_of(bytes: Uint8Array, start: number, end: number): number {
  for (const [name, element] of NAMES) {
    if (name.length !== end - start) continue;
    let same = true;
    for (let i = 0; i < name.length && same; i += 1) same = bytes[start + i] === name.charCodeAt(i);
    if (same) return element;
  }
  return OTHER;
}

/** The cell types, each the same text as the XML reader hands on. */
const CELL_TYPES = ['s', 'str', 'inlineStr', 'b', 'e', 'd', 'n'];

const utf8 = new TextDecoder('utf-8');
// The character codes of a short text being made.
const codes = new Uint16Array(24);

/** The text of bytes from `start` to `end`, short ASCII read directly, anything else decoded as UTF-8. */
function text_of(bytes: Uint8Array, start: number, end: number): string {
  const length = end - start;
  if (length > 24) return utf8.decode(bytes.subarray(start, end));
  for (let i = start; i < end; i += 1) {
    if (bytes[i] >= 0x80) return utf8.decode(bytes.subarray(start, end));
    codes[i - start] = bytes[i];
  }
  return String.fromCharCode.apply(null, codes.subarray(0, length) as unknown as number[]);
}

/** The whole number written with one to fifteen digits and nothing else; -1 when it is not one. */
function digits_value(bytes: Uint8Array, start: number, end: number): number {
  if (end <= start || end - start > 15) return -1;
  let value = 0;
  for (let i = start; i < end; i += 1) {
    const digit = bytes[i] - ZERO;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

/** The number an attribute value reads as (as `Number` reads its text); NaN for no value. */
function number_of(bytes: Uint8Array, start: number, end: number): number {
  if (start < 0) return NaN;
  const value = digits_value(bytes, start, end);
  return value >= 0 ? value : Number(text_of(bytes, start, end));
}

/** `xmlns` or `xmlns:` and a prefix: a namespace declaration, no data of the part. */
function is_namespace_declaration(bytes: Uint8Array, start: number, end: number): boolean {
  if (end - start < 5) return false;
  for (let i = 0; i < 5; i += 1) if (bytes[start + i] !== 'xmlns'.charCodeAt(i)) return false;
  return end === start + 5 || bytes[start + 5] === COLON;
}

/** Why the fast reading stopped: the part is left to the XML reader. */
class NotCommonForm extends Error {}

function give_up(): never {
  throw new NotCommonForm();
}

/** The content of a worksheet part read from its bytes, or null when the XML reader must read it. */
export function worksheet_content_of_bytes(bytes: Uint8Array, context: CellTextContext): WorksheetContent | null {
  try {
    return read_bytes(bytes, context);
  } catch (error) {
    if (error instanceof NotCommonForm) return null;
    throw error;
  }
}

function read_bytes(bytes: Uint8Array, context: CellTextContext): WorksheetContent {
  const length = bytes.length;
  const sheet = new SheetCells();
  // The open elements: where each name starts and ends.
  const open_start: number[] = [];
  const open_end: number[] = [];
  let depth = 0;
  let seen_root = false;
  // The next "&" and "<" at or after the place last asked about (places only move forward).
  let next_ampersand = -1;
  let next_lt = -1;
  const ampersand_from = (from: number) => {
    if (next_ampersand < from) {
      const found = bytes.indexOf(AMPERSAND, from);
      next_ampersand = found < 0 ? length : found;
    }
    return next_ampersand;
  };
  const lt_from = (from: number) => {
    if (next_lt < from) {
      const found = bytes.indexOf(LT, from);
      next_lt = found < 0 ? length : found;
    }
    return next_lt;
  };

  let row = 0;
  let column = 0;
  const cell: RawCell = { type: '', style: -1, value: '', inline: '' };
  let in_cell = false;
  let has_value = false;
  let formula = false;
  let capture = OTHER; // VALUE or TEXT while their text is taken
  let phonetic = 0;
  // The value's text where it stands, -1 before any.
  let value_start = -1;
  let value_end = -1;
  // The attributes the reader uses, where their values start and end (-1: absent).
  let attribute_r = -1;
  let attribute_r_end = -1;
  let attribute_s = -1;
  let attribute_s_end = -1;
  let attribute_t = -1;
  let attribute_t_end = -1;
  let attribute_ref = -1;
  let attribute_ref_end = -1;
  // The names of the tag's attributes (where each starts and ends), to refuse a repeated one.
  const attribute_names: number[] = [];
  let attribute_count = 0;

  const cell_type = (start: number, end: number): string => {
    for (const type of CELL_TYPES) {
      if (type.length !== end - start) continue;
      let same = true;
      for (let i = 0; i < type.length && same; i += 1) same = bytes[start + i] === type.charCodeAt(i);
      if (same) return type;
    }
    return text_of(bytes, start, end);
  };

  const end_cell = () => {
    if (!in_cell) return;
    in_cell = false;
    if (!(has_value || formula)) return;
    if (!sheet.note(row, column, formula, cell.type === 'e')) return;
    sheet.keep(row, column, kept_text());
  };

  const kept_text = (): string => {
    const type = cell.type;
    if (type === 's') {
      const index = value_start < 0 ? 0 : number_of(bytes, value_start, value_end);
      const text = context.sharedStrings[index];
      if (text === undefined) throw new UnreadablePartError('A cell refers to a shared string that does not exist.');
      return text;
    }
    if (type === '' || type === 'n') {
      const whole = value_start < 0 ? -1 : digits_value(bytes, value_start, value_end);
      if (whole >= 0) return number_cell_text(whole, cell.style, context);
    }
    cell.value = value_start < 0 ? '' : text_of(bytes, value_start, value_end);
    return cell_text(cell, context);
  };

  const open = (element: number) => {
    switch (element) {
      case DIMENSION:
        sheet.declared = parse_range(attribute_ref < 0 ? '' : text_of(bytes, attribute_ref, attribute_ref_end));
        break;
      case ROW: {
        const number = number_of(bytes, attribute_r, attribute_r_end);
        row = Number.isInteger(number) && number > 0 ? number : row + 1;
        column = 0;
        break;
      }
      case CELL: {
        const position = attribute_r < 0 ? -1 : packed_cell_reference(bytes, attribute_r, attribute_r_end);
        if (position >= 0) {
          row = packed_row(position);
          column = packed_column(position);
        } else {
          column += 1;
        }
        const style = attribute_s < 0 ? -1 : number_of(bytes, attribute_s, attribute_s_end);
        cell.type = attribute_t < 0 ? '' : cell_type(attribute_t, attribute_t_end);
        cell.style = Number.isInteger(style) ? style : -1;
        cell.value = '';
        cell.inline = '';
        value_start = value_end = -1;
        in_cell = true;
        has_value = false;
        formula = false;
        break;
      }
      case FORMULA:
        if (in_cell) formula = true;
        break;
      case VALUE:
        if (in_cell) {
          has_value = true;
          capture = VALUE;
        }
        break;
      case INLINE:
        if (in_cell) has_value = true;
        break;
      case PHONETIC:
        phonetic += 1;
        break;
      case TEXT:
        if (in_cell && phonetic === 0) capture = TEXT;
        break;
      case MERGE:
        sheet.content.merged = true;
        break;
    }
  };

  const close = (element: number) => {
    if (element === VALUE || element === TEXT) capture = OTHER;
    else if (element === PHONETIC) phonetic -= 1;
    else if (element === CELL) end_cell();
  };

  const text = (start: number, end: number) => {
    if (ampersand_from(start) < end) give_up();
    if (!in_cell || capture === OTHER) return;
    if (capture === VALUE) {
      if (value_start >= 0) give_up(); // a value in pieces
      value_start = start;
      value_end = end;
    } else {
      cell.inline += text_of(bytes, start, end);
    }
  };

  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0; // a byte order mark
  while (at < length) {
    const start = lt_from(at);
    if (start > at) {
      if (depth === 0) {
        for (let i = at; i < start; i += 1) if (!is_space(bytes[i])) give_up();
      } else {
        text(at, start);
      }
    }
    if (start >= length) break;
    const code = bytes[start + 1];
    if (code === SLASH) {
      // A closing tag: the name of the element open last, then spaces and ">".
      if (depth === 0) give_up();
      depth -= 1;
      const name = open_start[depth];
      const name_length = open_end[depth] - name;
      let i = start + 2;
      for (let k = 0; k < name_length; k += 1) if (bytes[i + k] !== bytes[name + k]) give_up();
      i += name_length;
      if (NAME_CLASS[bytes[i]] !== 0) give_up();
      while (i < length && is_space(bytes[i])) i += 1;
      if (bytes[i] !== GT) give_up();
      let local = name;
      for (let k = name; k < open_end[depth]; k += 1) if (bytes[k] === COLON) local = k + 1;
      close(element_of(bytes, local, open_end[depth]));
      at = i + 1;
      if (sheet.content.moreRows) return sheet.finish();
      continue;
    }
    if (code === QUESTION) {
      // Only the declaration before the root element.
      if (seen_root) give_up();
      let end = start + 2;
      for (;;) {
        end = bytes.indexOf(QUESTION, end);
        if (end < 0) give_up();
        if (bytes[end + 1] === GT) break;
        end += 1;
      }
      at = end + 2;
      continue;
    }
    if (code === BANG) give_up();
    // An opening tag: its name, its attributes, then ">" or "/>".
    let i = start + 1;
    if ((NAME_CLASS[bytes[i]] & MAY_START) === 0) give_up();
    let local = i;
    while ((NAME_CLASS[bytes[i]] & MAY_FOLLOW) !== 0) {
      if (bytes[i] === COLON) local = i + 1;
      i += 1;
    }
    const name_end = i;
    if (bytes[i] >= 0x80) give_up();
    if (depth === 0) {
      if (seen_root) give_up();
      seen_root = true;
    }
    const element = element_of(bytes, local, name_end);
    attribute_r = attribute_s = attribute_t = attribute_ref = -1;
    attribute_count = 0;
    let self_closing = false;
    for (;;) {
      const before = i;
      while (i < length && is_space(bytes[i])) i += 1;
      const next = bytes[i];
      if (next === GT) {
        i += 1;
        break;
      }
      if (next === SLASH) {
        if (bytes[i + 1] !== GT) give_up();
        self_closing = true;
        i += 2;
        break;
      }
      if (i === before || (NAME_CLASS[next] & MAY_START) === 0) give_up();
      const attribute_start = i;
      let attribute_local = i;
      while ((NAME_CLASS[bytes[i]] & MAY_FOLLOW) !== 0) {
        if (bytes[i] === COLON) attribute_local = i + 1;
        i += 1;
      }
      const attribute_end = i;
      if (bytes[i] >= 0x80) give_up();
      while (i < length && is_space(bytes[i])) i += 1;
      if (bytes[i] !== EQUALS) give_up();
      i += 1;
      while (i < length && is_space(bytes[i])) i += 1;
      const quote = bytes[i];
      if (quote !== QUOTE && quote !== APOSTROPHE) give_up();
      const value = i + 1;
      const value_end = bytes.indexOf(quote, value);
      if (value_end < 0 || lt_from(value) < value_end || ampersand_from(value) < value_end) give_up();
      i = value_end + 1;
      // A repeated attribute name is for the XML reader to refuse.
      for (let k = 0; k < attribute_count * 2; k += 2) {
        const other = attribute_names[k];
        if (attribute_names[k + 1] - other !== attribute_end - attribute_start) continue;
        let same = true;
        for (let m = 0; m < attribute_end - attribute_start && same; m += 1)
          same = bytes[other + m] === bytes[attribute_start + m];
        if (same) give_up();
      }
      attribute_names[attribute_count * 2] = attribute_start;
      attribute_names[attribute_count * 2 + 1] = attribute_end;
      attribute_count += 1;
      if (is_namespace_declaration(bytes, attribute_start, attribute_end)) continue;
      const local_length = attribute_end - attribute_local;
      const first = bytes[attribute_local];
      if (local_length === 1) {
        if (first === 0x72) {
          attribute_r = value;
          attribute_r_end = value_end;
        } else if (first === 0x73) {
          attribute_s = value;
          attribute_s_end = value_end;
        } else if (first === 0x74) {
          attribute_t = value;
          attribute_t_end = value_end;
        }
      } else if (local_length === 3 && first === 0x72 && bytes[attribute_local + 1] === 0x65) {
        if (bytes[attribute_local + 2] === 0x66) {
          attribute_ref = value;
          attribute_ref_end = value_end;
        }
      }
    }
    open(element);
    if (self_closing) {
      close(element);
      if (depth === 0 && sheet.content.moreRows) return sheet.finish();
    } else {
      open_start[depth] = start + 1;
      open_end[depth] = name_end;
      depth += 1;
    }
    at = i;
  }
  if (depth > 0) give_up();
  return sheet.finish();
}
