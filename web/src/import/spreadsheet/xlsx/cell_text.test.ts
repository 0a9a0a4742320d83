import { describe, expect, it } from 'vitest';
import {
  cell_text,
  date_serial_text,
  decode_escapes,
  is_date_format,
  iso_date_cell_text,
  plain_number_text,
} from './cell_text';
import { parse_range } from './cell_reference';

describe('plain_number_text', () => {
  it.each([
    [0, '0'],
    [-0, '0'],
    [42, '42'],
    [-3.5, '-3.5'],
    [0.1 + 0.2, '0.30000000000000004'],
    [123.45, '123.45'],
    [1e21, '1000000000000000000000'],
    [1.5e-7, '0.00000015'],
    [-2.5e-10, '-0.00000000025'],
    [2 ** 53 + 2, '9007199254740994'],
  ])('%d is "%s"', (value, text) => {
    expect(plain_number_text(value)).toBe(text);
    expect(Number(text)).toBe(value === 0 ? 0 : value);
  });
});

describe('date_serial_text', () => {
  it.each<[number, boolean, string | null]>([
    [1, false, '1900-01-01'],
    [59, false, '1900-02-28'],
    [60, false, '1900-02-29'],
    [61, false, '1900-03-01'],
    [45000, false, '2023-03-15'],
    [45000.5, false, '2023-03-15 12:00'],
    [45000.999999, false, '2023-03-16'],
    [45000.75 + 1 / 1440 / 3, false, '2023-03-15 18:00'],
    [0.25, false, '1899-12-31 06:00'],
    [0, true, '1904-01-01'],
    [43538, true, '2023-03-15'],
    [43538.0416666667, true, '2023-03-15 01:00'],
    [2958465, false, '9999-12-31'],
    [2958466, false, null],
    [-1, false, null],
  ])('%d (1904 system: %s) is %s', (serial, date1904, text) => {
    expect(date_serial_text(serial, date1904)).toBe(text);
  });
});

describe('is_date_format', () => {
  it.each<[number, string | undefined, boolean]>([
    [14, undefined, true],
    [22, undefined, true],
    [0, undefined, false],
    [2, undefined, false],
    [49, undefined, false],
    [164, 'yyyy\\-mm\\-dd', true],
    [165, '[$-409]h:mm\\ AM/PM', true],
    [166, '[h]:mm', true],
    [167, 'dd/mm/yy;@', true],
    [168, '#,##0.00', false],
    [169, '0.00E+00', false],
    [170, '"days: "0', false],
    [171, '[Red]0.0', false],
    [172, 'General', false],
    [173, '_-* #,##0_-;\\-* #,##0_-', false],
    [174, '@', false],
  ])('format %i "%s" shows a date: %s', (id, code, date) => {
    expect(is_date_format(id, code)).toBe(date);
  });
});

describe('cell_text', () => {
  const context = { sharedStrings: ['00123', 'a_x000D_b'], dateStyles: [false, true], date1904: false };
  const cell = (type: string, value: string, style = -1, inline = '') => ({ type, value, style, inline });
  it.each([
    ['a shared string as stored', cell('s', '0'), '00123'],
    ['a number', cell('', '123.450'), '123.45'],
    ['a number written with an exponent', cell('n', '1.5E-7'), '0.00000015'],
    ['a date-styled number', cell('', '45000', 1), '2023-03-15'],
    ['a number of a plain style', cell('', '45000', 0), '45000'],
    ['true', cell('b', '1'), 'TRUE'],
    ['false', cell('b', '0'), 'FALSE'],
    ['an inline string with an escape', cell('inlineStr', '', -1, 'x_x0009_y'), 'x\ty'],
    ['a date cell', cell('d', '2024-02-29T00:00:00'), '2024-02-29'],
    ['a date cell with a time', cell('d', '2024-02-29T13:05:00Z'), '2024-02-29 13:05'],
  ])('%s', (_case, raw, text) => {
    expect(cell_text(raw, context)).toBe(text);
  });

  it('refuses a shared string that does not exist', () => {
    expect(() => cell_text(cell('s', '7'), context)).toThrow();
  });

  it('decodes escapes and keeps an escaped escape', () => {
    expect(decode_escapes('a_x000D_b_x005F_x0041_')).toBe('a\rb_x0041_');
    expect(iso_date_cell_text('not a date')).toBe('not a date');
  });
});

describe('parse_range', () => {
  it.each([
    ['A1:C9', { first: { row: 1, column: 1 }, last: { row: 9, column: 3 } }],
    ['B2', { first: { row: 2, column: 2 }, last: { row: 2, column: 2 } }],
    ['$AA$10:$A$1', { first: { row: 1, column: 1 }, last: { row: 10, column: 27 } }],
    ['A0', null],
    ['1A', null],
    ['A1:B2:C3', null],
    ['', null],
  ])('%s', (text, range) => {
    expect(parse_range(text)).toEqual(range);
  });
});
