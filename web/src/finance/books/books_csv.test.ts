import { describe, expect, it } from 'vitest';
import {
  NO_BOOKS_COLUMN_MESSAGE,
  NO_DATA_ROWS_MESSAGE,
  bookkeeping_csv_text,
  bookkeeping_file_name,
  bookkeeping_rows_from_csv,
  exported_notice,
  imported_notice,
} from './books_csv';
import { parse_csv } from './parse_csv';

describe('parse_csv', () => {
  it.each<[string, string, string[][]]>([
    [
      'plain rows, no final line end',
      'a,b\n1,2',
      [
        ['a', 'b'],
        ['1', '2'],
      ],
    ],
    ['every kind of line end', 'a\r\nb\rc\nd', [['a'], ['b'], ['c'], ['d']]],
    ['quoted comma, doubled quote and line break', '"x,y","say ""hi""","l1\nl2"', [['x,y', 'say "hi"', 'l1\nl2']]],
    ['a quote opening mid-cell', 'ab"c,d"e', [['abc,de']]],
    ['cells are not trimmed', ' a , b ', [[' a ', ' b ']]],
    ['blank rows dropped, rows of empty cells too', 'a\n\n,,\nb\n', [['a'], ['b']]],
    ['an unclosed quote runs to the end', 'a,"b\nc', [['a', 'b\nc']]],
    ['nothing', '', []],
  ])('%s', (_name, text, rows) => {
    expect(parse_csv(text)).toEqual(rows);
  });
});

describe('export', () => {
  it('writes the keys, every row through the formula guard, and no source fields', () => {
    const text = bookkeeping_csv_text([
      { date: '2026-03-02', type: 'Income', description: 'Cut, color', amount: '-12.5', source_id: 'rec_1' },
    ]);
    expect(text).toBe(
      'date,type,description,party,category,account,payment_method,amount,tax,memo,cleared\n' +
        '2026-03-02,Income,"Cut, color",,,,,\'-12.5,,,',
    );
  });

  it('names the file by the business and the UTC day', () => {
    expect(bookkeeping_file_name('Ana  Hair Studio', new Date('2026-03-01T23:30:00-05:00'))).toBe(
      'ana-hair-studio-bookkeeping-2026-03-02.csv',
    );
    expect(exported_notice(1)).toBe('Exported 1 bookkeeping row.');
    expect(exported_notice(3)).toBe('Exported 3 bookkeeping rows.');
  });
});

describe('import', () => {
  it('reads the known columns, ignores labels such as "Payment Method", and normalises', () => {
    const rows = bookkeeping_rows_from_csv(
      'Date, TYPE ,Payment Method,amount,Notes\n2026-03-01,Income,Cash,12,x\n,,,,\n2026-03-02,,Check,-50\n',
    );
    expect(rows).toEqual([
      expect.objectContaining({
        date: '2026-03-01',
        type: 'Income',
        payment_method: '',
        amount: '12.00',
        cleared: 'No',
      }),
      expect.objectContaining({ date: '2026-03-02', type: 'Expense', payment_method: '', amount: '-50' }),
    ]);
    expect(rows[0]).not.toHaveProperty('notes');
  });

  it("reads the sheet's own export back as manual rows", () => {
    const data = { date: '2026-03-02', type: 'Income', description: 'A "b"', amount: '10.00', cleared: 'Yes' };
    const [row] = bookkeeping_rows_from_csv(bookkeeping_csv_text([{ ...data, source_id: 'rec_1' }]));
    expect(row).toMatchObject(data);
    expect(row).not.toHaveProperty('source_id');
    expect(imported_notice(1)).toBe('Imported 1 bookkeeping row.');
  });

  it.each([
    ['date,amount\n', NO_DATA_ROWS_MESSAGE],
    ['', NO_DATA_ROWS_MESSAGE],
    ['Payment Method,Amount ($)\nCash,5', NO_BOOKS_COLUMN_MESSAGE],
  ])('refuses %j', (text, message) => {
    expect(() => bookkeeping_rows_from_csv(text)).toThrow(message);
  });
});
