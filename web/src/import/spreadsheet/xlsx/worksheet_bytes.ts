// Reads a worksheet part straight from its UTF-8 bytes (see `xml_bytes`): cells are read where
// they stand, references, styles and shared-string indexes from their digits, whole numbers
// without making a text of them first. Rows in the plainest form are read by a reader of their
// own (see `worksheet_rows_plain`), which hands on the same calls. A part the byte reader leaves
// answers null, and the caller reads it with the XML reader, which decides on it. A part kept as
// the chunks it was inflated in is read window by window (see `XmlBytesStream`), without first
// joining them into one buffer.
import { cell_text, number_cell_text, type CellTextContext, type RawCell } from './cell_text';
import { packed_cell_reference, packed_column, packed_row, parse_range } from './cell_reference';
import { SheetCells, type WorksheetContent } from './sheet_cells';
import { PLAIN_CELL_TYPES, WHOLE_DIGITS, read_plain_rows, type PlainRowsHandler } from './worksheet_rows_plain';
import { XmlBytesStream, bytes_are, give_up, read_xml_bytes, text_of, type XmlBytesWindowHandler } from './xml_bytes';
import { UnreadablePartError } from './xml_reader';

const ZERO = 0x30;

// The elements of a worksheet the reader acts on, by their local names.
const NAMES = ['c', 'v', 'f', 't', 'is', 'row', 'rPh', 'dimension', 'mergeCell', 'sheetData'];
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
const SHEET_DATA = 10; // sheetData

/** The cell types, each the same text as the XML reader hands on. */
const CELL_TYPES = ['s', 'str', 'inlineStr', 'b', 'e', 'd', 'n'];
const PLAIN_SHARED_STRING = PLAIN_CELL_TYPES.indexOf('s');

/** The whole number written with one to fifteen digits and nothing else; -1 when it is not one. */
function digits_value(bytes: Uint8Array, start: number, end: number): number {
  if (end <= start || end - start > WHOLE_DIGITS) return -1;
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

/**
 * The content of a worksheet part read from its bytes, or null when the XML reader must read it.
 * With `plain_rows` false every row is read tag by tag, plain or not (to compare the two readings).
 */
export function worksheet_content_of_bytes(
  bytes: Uint8Array,
  context: CellTextContext,
  plain_rows = true,
): WorksheetContent | null {
  const reader = new WorksheetBytes(bytes, context, plain_rows);
  return read_xml_bytes(bytes, NAMES, reader) ? reader.sheet.finish() : null;
}

/**
 * The content of a worksheet part from the chunks it was inflated in, read as `worksheet_content_of_bytes`
 * reads them joined; null when they must be joined and read whole (also when a cut between two
 * windows falls inside a cell).
 */
export function worksheet_content_of_chunks(
  chunks: readonly Uint8Array[],
  context: CellTextContext,
): WorksheetContent | null {
  const reader = new WorksheetBytes(EMPTY, context, true);
  const stream = new XmlBytesStream(NAMES, reader, 'row');
  for (const chunk of chunks) if (!stream.take(chunk)) break;
  return stream.end() ? reader.sheet.finish() : null;
}

const EMPTY = new Uint8Array(0);

class WorksheetBytes implements XmlBytesWindowHandler, PlainRowsHandler {
  readonly sheet = new SheetCells();
  private row = 0;
  private column = 0;
  private readonly cell: RawCell = { type: '', style: -1, value: '', inline: '' };
  private in_cell = false;
  private has_value = false;
  private formula = false;
  private capture = OTHER; // VALUE or TEXT while their text is taken
  private phonetic = 0;
  // The value's text where it stands, -1 before any.
  private value_start = -1;
  private value_end = -1;
  // The attributes the reader uses, where their values start and end (-1: absent).
  private attribute_r = -1;
  private attribute_r_end = -1;
  private attribute_s = -1;
  private attribute_s_end = -1;
  private attribute_t = -1;
  private attribute_t_end = -1;
  private attribute_ref = -1;
  private attribute_ref_end = -1;
  // Whether rows may follow the tag just read: it opened the sheet's data or closed a row.
  private rows_follow = false;

  constructor(
    private bytes: Uint8Array,
    private readonly context: CellTextContext,
    private readonly plain_rows: boolean,
  ) {}

  read_window(bytes: Uint8Array): void {
    this.bytes = bytes;
  }

  may_move_on(): boolean {
    return !this.in_cell; // an open cell's value is a place in the window
  }

  open_tag(): void {
    this.attribute_r = this.attribute_s = this.attribute_t = this.attribute_ref = -1;
    this.rows_follow = false;
  }

  attribute(local: number, local_end: number, value: number, value_end: number): void {
    const bytes = this.bytes;
    const local_length = local_end - local;
    const first = bytes[local];
    if (local_length === 1) {
      if (first === 0x72) {
        this.attribute_r = value;
        this.attribute_r_end = value_end;
      } else if (first === 0x73) {
        this.attribute_s = value;
        this.attribute_s_end = value_end;
      } else if (first === 0x74) {
        this.attribute_t = value;
        this.attribute_t_end = value_end;
      }
    } else if (local_length === 3 && first === 0x72 && bytes[local + 1] === 0x65 && bytes[local + 2] === 0x66) {
      this.attribute_ref = value;
      this.attribute_ref_end = value_end;
    }
  }

  opened(element: number): void {
    const { bytes, sheet } = this;
    switch (element) {
      case DIMENSION:
        sheet.declared = parse_range(
          this.attribute_ref < 0 ? '' : text_of(bytes, this.attribute_ref, this.attribute_ref_end),
        );
        break;
      case ROW:
        this.start_row(this.attribute_r, this.attribute_r_end);
        break;
      case CELL:
        this.start_cell(
          this.attribute_r < 0 ? -1 : packed_cell_reference(bytes, this.attribute_r, this.attribute_r_end),
          this.attribute_s,
          this.attribute_s_end,
          this.attribute_t < 0 ? '' : this.cell_type(this.attribute_t, this.attribute_t_end),
        );
        break;
      case FORMULA:
        if (this.in_cell) this.formula = true;
        break;
      case VALUE:
        if (this.in_cell) {
          this.has_value = true;
          this.capture = VALUE;
        }
        break;
      case INLINE:
        if (this.in_cell) this.has_value = true;
        break;
      case PHONETIC:
        this.phonetic += 1;
        break;
      case TEXT:
        if (this.in_cell && this.phonetic === 0) this.capture = TEXT;
        break;
      case MERGE:
        sheet.content.merged = true;
        break;
      case SHEET_DATA:
        this.rows_follow = true;
        break;
    }
  }

  close(element: number): void {
    this.rows_follow = element === ROW;
    if (element === VALUE || element === TEXT) this.capture = OTHER;
    else if (element === PHONETIC) this.phonetic -= 1;
    else if (element === CELL) this.end_cell();
  }

  text(start: number, end: number): void {
    if (!this.in_cell || this.capture === OTHER) return;
    if (this.capture === VALUE) {
      if (this.value_start >= 0) give_up(); // a value in pieces
      this.value_start = start;
      this.value_end = end;
    } else {
      this.cell.inline += text_of(this.bytes, start, end);
    }
  }

  stopped(): boolean {
    return this.sheet.content.moreRows;
  }

  follow(at: number): number {
    return this.rows_follow && this.plain_rows ? read_plain_rows(this.bytes, at, this) : at;
  }

  plain_row(r: number, r_end: number): void {
    this.start_row(r, r_end);
  }

  /** A plain cell: what its tags `<c>`, `<v>` (when `value` is not -1), the value's text, `</v>` and `</c>` do. */
  plain_cell(
    position: number,
    s: number,
    s_end: number,
    type: number,
    value: number,
    value_end: number,
    whole: number,
  ): boolean {
    if (whole >= 0) {
      // A shared string's index or a whole number in digits: kept straight from the number the
      // reader read, with the state a cell's closing leaves.
      this.place_cell(position);
      this.in_cell = false;
      this.capture = OTHER;
      const { sheet, row, column } = this;
      if (sheet.note(row, column, false, false)) {
        const text =
          type === PLAIN_SHARED_STRING
            ? this.shared_string(whole)
            : number_cell_text(whole, this.style_of(s, s_end), this.context);
        sheet.keep(row, column, text);
      }
      return this.stopped();
    }
    this.start_cell(position, s, s_end, PLAIN_CELL_TYPES[type]);
    if (value >= 0) {
      this.has_value = true;
      this.capture = OTHER;
      if (value_end > value) {
        this.value_start = value;
        this.value_end = value_end;
      }
    }
    this.end_cell();
    return this.stopped();
  }

  /** A row opens, its `r` attribute's value from `r` to `r_end` (-1: none). */
  private start_row(r: number, r_end: number): void {
    const number = number_of(this.bytes, r, r_end);
    this.row = Number.isInteger(number) && number > 0 ? number : this.row + 1;
    this.column = 0;
  }

  /**
   * A cell opens: at its packed reference (-1: none or not one), its `s` attribute's value from
   * `s` to `s_end` (-1: none), of its type.
   */
  private start_cell(position: number, s: number, s_end: number, type: string): void {
    const cell = this.cell;
    this.place_cell(position);
    cell.type = type;
    cell.style = this.style_of(s, s_end);
    cell.value = '';
    cell.inline = '';
    this.value_start = this.value_end = -1;
    this.in_cell = true;
    this.has_value = false;
    this.formula = false;
  }

  /** The cell's row and column: its packed reference's, or the next column when it has none (-1). */
  private place_cell(position: number): void {
    if (position >= 0) {
      this.row = packed_row(position);
      this.column = packed_column(position);
    } else {
      this.column += 1;
    }
  }

  /** The style index an `s` value from `s` to `s_end` gives (-1: none, or not an index). */
  private style_of(s: number, s_end: number): number {
    const style = s < 0 ? -1 : number_of(this.bytes, s, s_end);
    return Number.isInteger(style) ? style : -1;
  }

  private shared_string(index: number): string {
    const text = this.context.sharedStrings[index];
    if (text === undefined) throw new UnreadablePartError('A cell refers to a shared string that does not exist.');
    return text;
  }

  private cell_type(start: number, end: number): string {
    for (const type of CELL_TYPES) if (bytes_are(this.bytes, start, end, type)) return type;
    return text_of(this.bytes, start, end);
  }

  private end_cell(): void {
    if (!this.in_cell) return;
    this.in_cell = false;
    if (!(this.has_value || this.formula)) return;
    if (!this.sheet.note(this.row, this.column, this.formula, this.cell.type === 'e')) return;
    this.sheet.keep(this.row, this.column, this.kept_text());
  }

  private kept_text(): string {
    const { bytes, cell, context, value_start, value_end } = this;
    const type = cell.type;
    if (type === 's') {
      return this.shared_string(value_start < 0 ? 0 : number_of(bytes, value_start, value_end));
    }
    if (type === '' || type === 'n') {
      const whole = value_start < 0 ? -1 : digits_value(bytes, value_start, value_end);
      if (whole >= 0) return number_cell_text(whole, cell.style, context);
    }
    cell.value = value_start < 0 ? '' : text_of(bytes, value_start, value_end);
    return cell_text(cell, context);
  }
}
