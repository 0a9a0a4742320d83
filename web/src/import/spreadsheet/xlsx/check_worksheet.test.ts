import { describe, expect, it } from 'vitest';
import { parse_import_csv } from '../parse_import_csv';
import type { SheetTable } from '../sheet_table';
import { parse_range } from './cell_reference';
import { check_worksheet } from './check_worksheet';
import type { WorksheetContent } from './worksheet';

/** A read worksheet of these rows (from row 1, column A), within the given range. */
function sheet_of(rows: (string | null)[][], range: string): WorksheetContent {
  const cells = new Map<number, string[]>();
  rows.forEach((texts, r) => {
    const row: string[] = [];
    texts.forEach((text, c) => {
      if (text !== null) row[c] = text;
    });
    if (row.length > 0) cells.set(r + 1, row);
  });
  return { range: parse_range(range), cells, moreRows: false, merged: false, formulas: false, errors: false };
}

/** The sheet written out as CSV text, cell by cell, the way a spreadsheet program saves it. */
function csv_of(rows: (string | null)[][], range: string): string {
  const { first, last } = parse_range(range) ?? { first: { row: 1, column: 1 }, last: { row: 1, column: 1 } };
  const lines: string[] = [];
  for (let r = first.row; r <= last.row; r += 1) {
    const fields: string[] = [];
    for (let c = first.column; c <= last.column; c += 1) {
      const text = rows[r - 1]?.[c - 1] ?? '';
      fields.push(/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
    }
    lines.push(fields.join(','));
  }
  return lines.join('\n');
}

const without_ids = (table: SheetTable) => ({
  headers: table.headers,
  rows: table.rows.map((row) => [row.line, ...row.values]),
});

const outcome = (read: () => SheetTable) => {
  try {
    return without_ids(read());
  } catch (error) {
    return (error as Error).message;
  }
};

describe('a worksheet becomes the table its CSV text would', () => {
  it.each<[string, (string | null)[][], string]>([
    [
      'texts trimmed, empty and blank rows left out but counted as lines',
      [
        [' Name ', 'Qty'],
        ['  Bolt', '4 '],
        [null, null],
        [' ', '\t'],
        ['Nut', null],
      ],
      'A1:B5',
    ],
    [
      'line feeds, carriage returns and both together inside cells move the following rows down',
      [
        ['a', 'b'],
        ['one\nline feed', 'x'],
        ['two\r\nat once', 'carriage\rreturn'],
        ['\n', null],
        ['last', 'row'],
      ],
      'A1:B5',
    ],
    [
      'quotes, commas and a leading byte order mark kept as text',
      [
        ['\uFEFFName', 'Note'],
        ['say "hi"', 'a,b'],
        ['"', '""'],
      ],
      'A1:B3',
    ],
    [
      'a range starting in column B and a range wider than the cells',
      [
        [null, 'a', 'b'],
        [null, 'x', null],
      ],
      'B1:D2',
    ],
    [
      'white space of every kind trimmed at either end, other characters at the ends kept',
      [
        ['h', 'i'],
        ['\u00A0no-break\u00A0', '\u3000wide\u3000'],
        ['x\u2028', '\uFEFFmark\uFEFF'],
        ['~', '!'],
        ['é ', ' ü'],
        ['\x7F', 'a\x1F'],
        ['\u00A0', 'z'],
      ],
      'A1:B7',
    ],
    [
      'a text trimmed after texts kept as they are and an empty place, and rows shorter than the range',
      [
        ['a', 'b', 'c', 'd', 'e'],
        ['x', null, 'w', ' y', 'z'],
        ['p', 'q'],
        [null, 'r ', null, 's'],
      ],
      'A1:E4',
    ],
    ['the first row with content as headers', [[null], ['h'], ['1']], 'A1:A3'],
    ['only headers', [['h']], 'A1:A1'],
    ['a NUL character in a cell', [['h'], ['a\0b']], 'A1:A2'],
  ])('%s', (_case, rows, range) => {
    expect(outcome(() => check_worksheet(sheet_of(rows, range)))).toEqual(
      outcome(() => parse_import_csv(csv_of(rows, range))),
    );
  });

  it('refuses a NUL character with the sentence for CSV files', () => {
    expect(() => check_worksheet(sheet_of([['h'], ['a\0b']], 'A1:A2'))).toThrow(
      new Error('Save this file as UTF-8 CSV before importing.'),
    );
  });

  // "h" and a line feed, then the cell: 10,000,000 bytes in all, then one more.
  it.each<[string, string, string]>([
    ['plain letters', 'a'.repeat(9_999_998), 'a'.repeat(9_999_999)],
    ['a quote, doubled and quoted', `"${'a'.repeat(9_999_994)}`, `"${'a'.repeat(9_999_995)}`],
    ['three-byte characters', `${'€'.repeat(3_333_332)}aa`, `${'€'.repeat(3_333_332)}aaa`],
  ])('keeps the size limit of CSV texts for %s', (_case, within, over) => {
    const table = check_worksheet(sheet_of([['h'], [within]], 'A1:A2'));
    expect(table.rows.map((row) => row.values[0].length)).toEqual([within.length]);
    expect(() => check_worksheet(sheet_of([['h'], [over]], 'A1:A2'))).toThrow(
      new Error('Use a CSV file no larger than 10 MB (10,000,000 bytes), with up to 10,000 rows per import.'),
    );
  });

  it('counts a trimmed cell at its size as written', () => {
    const within = `a${' '.repeat(9_999_997)}`;
    const sheet = sheet_of([['h'], [within]], 'A1:A2');
    expect(check_worksheet(sheet).rows.map((row) => row.values)).toEqual([['a']]);
    expect(check_worksheet(sheet).rows.map((row) => row.values)).toEqual([['a']]);
    expect(() => check_worksheet(sheet_of([['h'], [`${within} `]], 'A1:A2'))).toThrow(
      new Error('Use a CSV file no larger than 10 MB (10,000,000 bytes), with up to 10,000 rows per import.'),
    );
  });
});
