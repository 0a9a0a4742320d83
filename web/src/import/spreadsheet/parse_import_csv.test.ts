import { describe, expect, it } from 'vitest';
import {
  CSV_DUPLICATE_HEADER_MESSAGE,
  CSV_HEADERS_MESSAGE,
  CSV_NOT_UTF8_MESSAGE,
  CSV_ROW_COUNT_MESSAGE,
  CSV_TOO_LARGE_MESSAGE,
  parse_import_csv,
  utf8_length,
} from './parse_import_csv';
import { normalize_header } from './sheet_table';

const lines_and_values = (text: string) => parse_import_csv(text).rows.map((row) => [row.line, ...row.values]);

describe('parse_import_csv reads', { timeout: 60_000 }, () => {
  it.each([
    [
      'plain rows',
      'a,b\n1,2\n3,4',
      [
        [2, '1', '2'],
        [3, '3', '4'],
      ],
    ],
    [
      'a byte-order mark, CRLF ends and a quoted line break; the next row reports the line after the break',
      '\uFEFFname,note\r\nAda,"two\r\nlines"\r\nBo,x\r\n',
      [
        [2, 'Ada', 'two\r\nlines'],
        [4, 'Bo', 'x'],
      ],
    ],
    [
      'line breaks inside quotes of every kind',
      'a\n"x\ry"\n"p\nq"\nz',
      [
        [2, 'x\ry'],
        [4, 'p\nq'],
        [6, 'z'],
      ],
    ],
    [
      'bare carriage returns as line ends',
      'a\r1\r2',
      [
        [2, '1'],
        [3, '2'],
      ],
    ],
    ['doubled quotes as one quote', 'a\n"say ""hi"""', [[2, 'say "hi"']]],
    ['a closing quote followed by blanks', 'a,b\n"x"  ,"y"\t\n', [[2, 'x', 'y']]],
    ['trimmed cells, quoted ones too', 'a,b\n  x  ," y "', [[2, 'x', 'y']]],
    [
      'rows of commas only, dropped wherever they are',
      'a,b\n,\n1,2\n , \n\n3,4\n,,',
      [
        [3, '1', '2'],
        [6, '3', '4'],
      ],
    ],
    [
      'rows longer or shorter than the headers',
      'a,b\n1\n1,2,3',
      [
        [2, '1'],
        [3, '1', '2', '3'],
      ],
    ],
    ['a last row without a line end', 'a\n1', [[2, '1']]],
    ['empty rows before the headers', '\n\na\n1', [[4, '1']]],
  ])('%s', (_case, text, expected) => {
    expect(lines_and_values(text)).toEqual(expected);
  });

  it('keeps the headers as written and gives each row its own id', () => {
    const table = parse_import_csv(' SKU ,Unit price\nA-1,2\nA-2,3');
    expect(table.headers).toEqual(['SKU', 'Unit price']);
    expect(table.rows.map((row) => row.id)).toEqual([expect.stringMatching(/^rec_[0-9a-f-]{36}$/), expect.any(String)]);
    expect(new Set(table.rows.map((row) => row.id)).size).toBe(2);
  });

  it('takes 10,000 data rows and ignores empty rows in that count', () => {
    const text = `a\n${Array.from({ length: 10_000 }, (_, i) => `${i}\n,\n`).join('')}`;
    const table = parse_import_csv(text);
    expect(table.rows).toHaveLength(10_000);
    expect(table.rows[9_999]).toMatchObject({ line: 20_000, values: ['9999'] });
  });

  it('takes 100 headers of 128 characters', () => {
    const headers = Array.from({ length: 100 }, (_, i) => `${i}`.padEnd(128, 'x'));
    expect(parse_import_csv(`${headers.join(',')}\n1`).headers).toEqual(headers);
  });
});

describe('parse_import_csv refuses', { timeout: 60_000 }, () => {
  it.each([
    ['a blank before a quoted value', 'a,b\n1, "x"', 'Line 2: a CSV quote is misplaced. Export the file as CSV again.'],
    ['a quote inside a cell', 'a\nab"c"', 'Line 2: a CSV quote is misplaced. Export the file as CSV again.'],
    ['a second quoted part', 'a\n"x" "y"', 'Line 2: a CSV quote is misplaced. Export the file as CSV again.'],
    [
      'text after a closing quote, on the line where it stands',
      'a\n"x\ny"z',
      'Line 3: unexpected text after a CSV quote.',
    ],
    [
      'an unclosed quote, at the line where its row began',
      'a\n1\n"x\n\n\n',
      'Line 3: a CSV field has an unclosed quote.',
    ],
    ['a NUL character', 'a\n1\0', CSV_NOT_UTF8_MESSAGE],
    ['SKU and "sku " as two headers', 'SKU,sku \n1,2', CSV_DUPLICATE_HEADER_MESSAGE],
    ['Unit_Price and unit-price as two headers', 'Unit_Price,unit-price\n1,2', CSV_DUPLICATE_HEADER_MESSAGE],
    ['an empty header', 'a,,c\n1,2,3', CSV_HEADERS_MESSAGE],
    ['101 columns', `${Array.from({ length: 101 }, (_, i) => `h${i}`).join(',')}\n1`, CSV_HEADERS_MESSAGE],
    ['a header of 129 characters', `${'h'.repeat(129)}\n1`, CSV_HEADERS_MESSAGE],
    ['a text without rows', ' \n,,\n', CSV_HEADERS_MESSAGE],
    ['headers without data rows', 'a,b\n,\n', CSV_ROW_COUNT_MESSAGE],
    ['10,001 data rows', `a\n${'1\n'.repeat(10_001)}`, CSV_ROW_COUNT_MESSAGE],
  ])('%s', (_case, text, message) => {
    expect(() => parse_import_csv(text)).toThrow(new Error(message));
  });

  it('a text over 10,000,000 bytes of UTF-8, counted in bytes and not in characters', () => {
    const within = `a\n${'é'.repeat(4_999_998)}`; // 2 + 2 x 4,999,998 bytes
    expect(utf8_length(within)).toBe(9_999_998);
    expect(() => parse_import_csv(within)).not.toThrow();
    expect(() => parse_import_csv(`${within}éé`)).toThrow(new Error(CSV_TOO_LARGE_MESSAGE));
  });
});

describe('normalize_header', () => {
  it.each([
    ['Unit_Price', 'unit price'],
    ['unit-price', 'unit price'],
    ['Unit  price', 'unit price'],
    ['  On _- Hand ', 'on hand'],
  ])('%s is "%s"', (text, normalized) => {
    expect(normalize_header(text)).toBe(normalized);
  });
});

describe('utf8_length', () => {
  it.each([
    ['', 0],
    ['abc', 3],
    ['é', 2],
    ['€', 3],
    ['😀', 4],
    ['\ud800', 3],
  ])('%s has %i bytes', (text, bytes) => {
    expect(utf8_length(text)).toBe(bytes);
  });
});
