// The text a worksheet cell becomes on its way to CSV: strings as stored, numbers as their
// shortest round-trip decimal without an exponent, date-formatted numbers as local dates
// (with the time of day when there is one), booleans as TRUE and FALSE.
import { exact_decimal, scaled_text } from '../../../money/decimal';
import { UnreadablePartError } from './xml_reader';

/** The shortest decimal text that reads back as the same number, never with an exponent. */
export function plain_number_text(value: number): string {
  const text = String(value);
  if (!text.includes('e')) return text; // already the shortest text, and plain
  const exact = exact_decimal(value);
  return scaled_text(exact.digits, exact.scale);
}

/** Built-in number formats that show dates or times. */
const BUILT_IN_DATE_FORMATS = new Set([
  14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56,
  57, 58,
]);

/**
 * Whether a number format shows a date or time: a built-in date format, or a format code
 * that, without its quoted text, escaped characters, fill and padding marks and bracketed
 * colours or locales, still holds a day, month, year, hour or second mark.
 */
export function is_date_format(id: number, code: string | undefined): boolean {
  if (code === undefined) return BUILT_IN_DATE_FORMATS.has(id);
  const section = code.split(';')[0] ?? '';
  const bare = section
    .replace(/"[^"]*"/g, '')
    .replace(/\\./g, '')
    .replace(/[_*]./g, '')
    .replace(/\[(?:h+|m+|s+)\]/gi, 'h')
    .replace(/\[[^\]]*\]/g, '');
  if (/general/i.test(bare)) return false;
  return /[dmyhs]/i.test(bare);
}

const DAY_MS = 86_400_000;
const EPOCH_1900 = Date.UTC(1899, 11, 31); // serial 0 is the day before 1 January 1900
const EPOCH_1904 = Date.UTC(1904, 0, 1);

const two = (n: number) => String(n).padStart(2, '0');

/**
 * A date serial as "YYYY-MM-DD", with " HH:MM" when it holds a part day (rounded to the
 * minute). In the 1900 system serial 60 is the 29 February 1900 that the system counts
 * although it never was, so serials after it are one day later than their count. Null for a
 * serial that names no date (negative, or past the year 9999).
 */
export function date_serial_text(serial: number, date1904: boolean): string | null {
  if (!Number.isFinite(serial) || serial < 0) return null;
  const minutes = Math.round(serial * 1440);
  let days = Math.floor(minutes / 1440);
  const minute_of_day = minutes - days * 1440;
  let day_text: string;
  if (!date1904 && days === 60) {
    day_text = '1900-02-29';
  } else {
    if (!date1904 && days > 60) days -= 1;
    const date = new Date((date1904 ? EPOCH_1904 : EPOCH_1900) + days * DAY_MS);
    if (date.getUTCFullYear() > 9999) return null;
    day_text = `${date.getUTCFullYear()}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())}`;
  }
  return minute_of_day === 0
    ? day_text
    : `${day_text} ${two(Math.floor(minute_of_day / 60))}:${two(minute_of_day % 60)}`;
}

/** An ISO date-time text of a date cell as "YYYY-MM-DD", with " HH:MM" when it has a time of day. */
export function iso_date_cell_text(text: string): string {
  const match = /^(\d{4}-\d{2}-\d{2})(?:T(\d{2}):(\d{2}))?/.exec(text.trim());
  if (!match) return text;
  const [, day, hours, minutes] = match;
  return hours === undefined || (hours === '00' && minutes === '00') ? day : `${day} ${hours}:${minutes}`;
}

/** Decodes the `_xHHHH_` escapes that workbooks use for characters XML cannot carry. */
export function decode_escapes(text: string): string {
  return text.includes('_x')
    ? text.replace(/_x([0-9A-Fa-f]{4})_/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)))
    : text;
}

export interface RawCell {
  /** The cell type: "s", "inlineStr", "str", "b", "e", "d", "n" or "" (a number). */
  type: string;
  /** The style index, -1 when none. */
  style: number;
  value: string;
  inline: string;
}

export interface CellTextContext {
  sharedStrings: readonly string[];
  dateStyles: readonly boolean[];
  date1904: boolean;
}

/** The text of a cell with content. */
export function cell_text(cell: RawCell, context: CellTextContext): string {
  switch (cell.type) {
    case 's': {
      const text = context.sharedStrings[Number(cell.value)];
      if (text === undefined) throw new UnreadablePartError('A cell refers to a shared string that does not exist.');
      return text;
    }
    case 'inlineStr':
      return decode_escapes(cell.inline);
    case 'str':
    case 'e':
      return cell.value;
    case 'b':
      return cell.value.trim() === '1' || cell.value.trim().toLowerCase() === 'true' ? 'TRUE' : 'FALSE';
    case 'd':
      return iso_date_cell_text(cell.value);
    default: {
      const text = cell.value.trim();
      const value = text === '' ? NaN : Number(text);
      if (!Number.isFinite(value)) return cell.value;
      return number_cell_text(value, cell.style, context);
    }
  }
}

/** The text of a number cell of this style: a date when its style shows one, else the number. */
export function number_cell_text(value: number, style: number, context: CellTextContext): string {
  if (style >= 0 && context.dateStyles[style])
    return date_serial_text(value, context.date1904) ?? plain_number_text(value);
  return plain_number_text(value);
}
