import { describe, expect, it, vi } from 'vitest';
import { CSV_HEADERS_MESSAGE } from '../parse_import_csv';
import { METHOD_DEFLATED, XLSX_MACROS_MESSAGE, precheck_xlsx_archive } from '../precheck_xlsx_archive';
import type { ReadSheet, WorkbookReadResult } from '../sheet_table';
import {
  build_xlsx,
  column_letters,
  xlsx_entries,
  zip_of,
  type FixtureCell,
  type FixtureSheet,
} from '../test_support/xlsx_fixtures';
import {
  ERROR_CELLS_MESSAGE,
  FORMULAS_MESSAGE,
  HEADERS_NOT_IN_ROW_1_MESSAGE,
  MERGED_CELLS_MESSAGE,
  SHEET_TOO_LARGE_MESSAGE,
} from './check_worksheet';
import {
  NO_VISIBLE_WORKSHEETS_MESSAGE,
  TOO_MANY_WORKSHEETS_MESSAGE,
  WORKBOOK_UNREADABLE_MESSAGE,
  WORKSHEET_UNREADABLE_MESSAGE,
  workbook_read_result,
} from './read_workbook';

const products: FixtureCell[][] = [
  ['SKU', 'Item', 'Qty'],
  ['00123', 'Bolt', 4],
  ['A-7', 'Nut', 10],
];
const sheet = (name: string, rows: FixtureCell[][] = products, more: Partial<FixtureSheet> = {}): FixtureSheet => ({
  name,
  rows,
  ...more,
});

/** Each sheet as its name and its rows' lines and values, or its error. */
function shown(result: WorkbookReadResult): unknown {
  if ('error' in result) return result.error;
  return result.sheets.map((entry: ReadSheet) =>
    'table' in entry
      ? [entry.name, entry.table.headers, ...entry.table.rows.map((row) => [row.line, ...row.values])]
      : [entry.name, entry.error],
  );
}

const read = async (bytes: Uint8Array) => shown(await workbook_read_result(bytes));

const many_rows = (data_rows: number): FixtureCell[][] => [
  ['n'],
  ...Array.from({ length: data_rows }, (_, i) => [i + 1]),
];

describe('reading a workbook answers', { timeout: 60_000 }, () => {
  it.each<[string, () => Uint8Array, unknown]>([
    [
      'each visible sheet in workbook order, hidden ones left out',
      () =>
        build_xlsx([
          sheet('Stock'),
          sheet('Old', products, { state: 'hidden' }),
          sheet('Extra', [['a'], ['x']]),
          sheet('Secret', products, { state: 'veryHidden' }),
        ]),
      [
        ['Stock', ['SKU', 'Item', 'Qty'], [2, '00123', 'Bolt', '4'], [3, 'A-7', 'Nut', '10']],
        ['Extra', ['a'], [2, 'x']],
      ],
    ],
    [
      'a merged sheet with its error beside a readable one',
      () => build_xlsx([sheet('Merged', products, { merges: ['A2:B2'] }), sheet('Fine', [['a'], ['x']])]),
      [
        ['Merged', MERGED_CELLS_MESSAGE],
        ['Fine', ['a'], [2, 'x']],
      ],
    ],
    [
      'a sheet with a formula',
      () =>
        build_xlsx([
          sheet('F', [
            ['a', 'b'],
            [1, { formula: 'A2*2', value: 2 }],
          ]),
        ]),
      [['F', FORMULAS_MESSAGE]],
    ],
    [
      'a sheet with an error cell',
      () => build_xlsx([sheet('E', [['a'], [{ error: '#N/A' }]])]),
      [['E', ERROR_CELLS_MESSAGE]],
    ],
    [
      'headers in row 2',
      () => build_xlsx([sheet('Late', products, { firstRow: 2 })]),
      [['Late', HEADERS_NOT_IN_ROW_1_MESSAGE]],
    ],
    [
      'headers in row 2 under a dimension that claims row 1 (cells seen count)',
      () => build_xlsx([sheet('Late', products, { firstRow: 2, dimension: 'A2:C4' })]),
      [['Late', HEADERS_NOT_IN_ROW_1_MESSAGE]],
    ],
    [
      '101 columns',
      () => build_xlsx([sheet('Wide', [Array.from({ length: 101 }, (_, i) => `h${i}`), [1]])]),
      [['Wide', SHEET_TOO_LARGE_MESSAGE]],
    ],
    [
      'a declared dimension wider than the cells: its empty headers refuse the sheet',
      () => build_xlsx([sheet('Dim', [['a'], ['x']], { dimension: 'A1:B2' })]),
      [['Dim', CSV_HEADERS_MESSAGE]],
    ],
    [
      'a declared dimension past 10,001 rows',
      () => build_xlsx([sheet('Dim', [['a'], ['x']], { dimension: 'A1:A10002' })]),
      [['Dim', SHEET_TOO_LARGE_MESSAGE]],
    ],
    [
      'rich text joined without its phonetic guide, text kept as stored, numbers, booleans, inline strings ' +
        '(the carriage return of an escape moves the next row one line down)',
      () =>
        build_xlsx([
          sheet('Mixed', [
            ['Name', 'SKU', 'Price', 'Active', 'Note'],
            [{ rich: ['Red ', 'bolt'] }, '00123', 0.1 + 0.2, true, { inline: 'a_x000D_b' }],
            ['Nut', 123, 1e-7, false, 'x,"y"'],
          ]),
        ]),
      [
        [
          'Mixed',
          ['Name', 'SKU', 'Price', 'Active', 'Note'],
          [2, 'Red bolt', '00123', '0.30000000000000004', 'TRUE', 'a\rb'],
          [4, 'Nut', '123', '0.0000001', 'FALSE', 'x,"y"'],
        ],
      ],
    ],
    [
      'dates of the 1900 system',
      () =>
        build_xlsx([
          sheet('D', [
            ['day', 'at', 'time', 'builtin'],
            [
              { serial: 45000, style: 'date' },
              { serial: 45000.5, style: 'datetime' },
              { serial: 0.75, style: 'time' },
              { serial: 61, style: 'builtin-date' },
            ],
          ]),
        ]),
      [
        [
          'D',
          ['day', 'at', 'time', 'builtin'],
          [2, '2023-03-15', '2023-03-15 12:00', '1899-12-31 18:00', '1900-03-01'],
        ],
      ],
    ],
    [
      'dates of the 1904 system',
      () => build_xlsx([sheet('D', [['day'], [{ serial: 43538, style: 'date' }]])], { date1904: true }),
      [['D', ['day'], [2, '2023-03-15']]],
    ],
    [
      'blank rows kept as lines and a cell with a line break',
      () =>
        build_xlsx([
          sheet('B', [
            ['a', 'b'],
            ['x', 'two\nlines'],
            [null, null],
            ['y', 'z'],
          ]),
        ]),
      [['B', ['a', 'b'], [2, 'x', 'two\nlines'], [5, 'y', 'z']]],
    ],
    [
      'a table starting in column B',
      () =>
        build_xlsx([
          sheet(
            'B',
            [
              [null, 'a'],
              [null, 'x'],
            ],
            { dimension: null },
          ),
        ]),
      [['B', ['a'], [2, 'x']]],
    ],
    [
      'an empty sheet as cell A1 alone',
      () => build_xlsx([sheet('Empty', [], { dimension: null })]),
      [['Empty', CSV_HEADERS_MESSAGE]],
    ],
    [
      'a sheet with broken XML beside a readable one',
      () => {
        const entries = xlsx_entries([sheet('Broken'), sheet('Fine', [['a'], ['x']])]);
        entries['xl/worksheets/sheet1.xml'] = '<worksheet><sheetData><row></sheetData></worksheet>';
        return zip_of(entries);
      },
      [
        ['Broken', WORKSHEET_UNREADABLE_MESSAGE],
        ['Fine', ['a'], [2, 'x']],
      ],
    ],
    [
      'a sheet whose part is missing',
      () => {
        const entries = xlsx_entries([sheet('Gone'), sheet('Fine', [['a'], ['x']])]);
        delete entries['xl/worksheets/sheet1.xml'];
        return zip_of(entries);
      },
      [
        ['Gone', WORKSHEET_UNREADABLE_MESSAGE],
        ['Fine', ['a'], [2, 'x']],
      ],
    ],
    [
      'a sheet written by hand: attributes in single quotes, self-closing empty cells, inline and shared ' +
        'rich text with their spaces, entities, character references and CDATA',
      () => {
        const entries = xlsx_entries([sheet('S', [['a']])]);
        entries['xl/sharedStrings.xml'] =
          '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
          '<si><t>Name</t></si><si><t xml:space="preserve">Note</t></si>' +
          '<si><r><rPr><b/></rPr><t xml:space="preserve">Fish </t></r><r><t>&amp; chips</t></r>' +
          '<rPh sb="0" eb="1"><t>ignored</t></rPh></si>' +
          '<si><t><![CDATA[<b>&amp;</b>]]></t></si></sst>';
        entries['xl/worksheets/sheet1.xml'] =
          "<?xml version='1.0' encoding='UTF-8'?><x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>" +
          "<x:sheetData><x:row r='1'><x:c r='A1' t='s'><x:v>0</x:v></x:c><x:c r='B1' t='s'><x:v>1</x:v></x:c></x:row>" +
          "<x:row r='2'><x:c r='A2' t='s'><x:v>2</x:v></x:c><x:c r='B2' s='0'/></x:row>" +
          "<x:row r='3'><x:c r='A3' t='inlineStr'><x:is><x:r><x:t xml:space='preserve'>caf&#233; </x:t></x:r>" +
          "<x:r><x:t>&#x2615;</x:t></x:r></x:is></x:c><x:c r='B3' t='s'><x:v>3</x:v></x:c></x:row>" +
          '</x:sheetData></x:worksheet>';
        return zip_of(entries);
      },
      [['S', ['Name', 'Note'], [2, 'Fish & chips', ''], [3, 'café ☕', '<b>&amp;</b>']]],
    ],
    [
      'a long text of three-byte characters, inflated in pieces that split them',
      () => build_xlsx([sheet('Euro', [['price'], ['€'.repeat(30_000)]])]),
      [['Euro', ['price'], [2, '€'.repeat(30_000)]]],
    ],
    [
      'a workbook whose sheets are all hidden',
      () => build_xlsx([sheet('H', products, { state: 'hidden' })]),
      NO_VISIBLE_WORKSHEETS_MESSAGE,
    ],
    [
      '21 worksheets',
      () => build_xlsx(Array.from({ length: 21 }, (_, i) => sheet(`S${i}`, [['a'], ['1']]))),
      TOO_MANY_WORKSHEETS_MESSAGE,
    ],
    [
      'a DOCTYPE in a sheet, refusing the whole workbook',
      () =>
        build_xlsx([sheet('Fine', [['a'], ['x']]), sheet('Evil')], {
          sheetPrologue: '<!DOCTYPE worksheet [<!ENTITY big "xxxxxxxx">]>',
        }),
      WORKBOOK_UNREADABLE_MESSAGE,
    ],
    [
      'a DOCTYPE in the workbook part',
      () => {
        const entries = xlsx_entries([sheet('S')]);
        entries['xl/workbook.xml'] = entries['xl/workbook.xml'].replace('?>', '?><!DOCTYPE workbook>');
        return zip_of(entries);
      },
      WORKBOOK_UNREADABLE_MESSAGE,
    ],
    [
      'an entity that is not one of the five of XML',
      () => {
        const entries = xlsx_entries([sheet('S', [['a'], [{ inline: 'x' }]])]);
        entries['xl/worksheets/sheet1.xml'] = entries['xl/worksheets/sheet1.xml'].replace(
          '<t>x</t>',
          '<t>&nbsp;&amp;</t>',
        );
        return zip_of(entries);
      },
      [['S', WORKSHEET_UNREADABLE_MESSAGE]],
    ],
    [
      'a workbook refused by the archive check before reading',
      () => build_xlsx([sheet('S')], { extra: { 'xl/vbaProject.bin': 'x' } }),
      XLSX_MACROS_MESSAGE,
    ],
  ])('%s', async (_case, make, expected) => {
    expect(await read(make())).toEqual(expected);
  });

  it('takes a sheet of 10,000 data rows', async () => {
    const result = await workbook_read_result(build_xlsx([sheet('Big', many_rows(10_000))]));
    expect('sheets' in result && result.sheets[0]).toMatchObject({ name: 'Big', table: { headers: ['n'] } });
    const table = 'sheets' in result && 'table' in result.sheets[0] ? result.sheets[0].table : null;
    expect(table?.rows).toHaveLength(10_000);
    expect(table?.rows[9_999]).toMatchObject({ line: 10_001, values: ['10000'] });
  }, 60_000);

  it.each([
    ['with', undefined],
    ['without', null],
  ])(
    'refuses 10,001 data rows %s a declared dimension',
    async (_case, dimension) => {
      expect(await read(build_xlsx([sheet('Big', many_rows(10_001), { dimension })]))).toEqual([
        ['Big', SHEET_TOO_LARGE_MESSAGE],
      ]);
    },
    60_000,
  );

  it('refuses a sheet whose rows go far past the read limit, without a dimension', async () => {
    const rows = many_rows(10_050);
    expect(await read(build_xlsx([sheet('Huge', rows, { dimension: null })]))).toEqual([
      ['Huge', SHEET_TOO_LARGE_MESSAGE],
    ]);
  }, 60_000);

  it('inflates each part once: the reader takes the bytes the archive check inflated', async () => {
    const bytes = build_xlsx([sheet('Stock'), sheet('Parts', [['Name'], ['Washer']])]);
    const archive = await precheck_xlsx_archive(bytes);
    const deflated = [...archive.entries.values()].filter((entry) => entry.method === METHOD_DEFLATED).length;
    expect(deflated).toBeGreaterThan(2);
    const Real = globalThis.DecompressionStream;
    let streams = 0;
    vi.stubGlobal(
      'DecompressionStream',
      class extends Real {
        constructor(format: CompressionFormat) {
          super(format);
          streams += 1;
        }
      },
    );
    try {
      const result = await workbook_read_result(bytes);
      expect(shown(result)).toEqual([
        ['Stock', ['SKU', 'Item', 'Qty'], [2, '00123', 'Bolt', '4'], [3, 'A-7', 'Nut', '10']],
        ['Parts', ['Name'], [2, 'Washer']],
      ]);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(streams).toBe(deflated);
  });

  it('reads the same sheets when the shared strings and styles come after them in the archive', async () => {
    const sheets = [
      sheet('Stock', [
        ['SKU', 'Item', 'Since'],
        ['00123', 'Bolt', { serial: 45000, style: 'date' }],
      ]),
      sheet('Parts', [['Name'], ['Washer']]),
    ];
    const entries = xlsx_entries(sheets);
    const { 'xl/sharedStrings.xml': strings, 'xl/styles.xml': styles, ...rest } = entries;
    const later = { ...rest, 'xl/sharedStrings.xml': strings, 'xl/styles.xml': styles };
    expect(Object.keys(later).indexOf('xl/worksheets/sheet1.xml')).toBeLessThan(
      Object.keys(later).indexOf('xl/sharedStrings.xml'),
    );
    expect(await read(zip_of(later))).toEqual([
      ['Stock', ['SKU', 'Item', 'Since'], [2, '00123', 'Bolt', '2023-03-15']],
      ['Parts', ['Name'], [2, 'Washer']],
    ]);
    expect(await read(zip_of(entries))).toEqual(await read(zip_of(later)));
  });

  it('keeps 100 columns', async () => {
    const headers = Array.from({ length: 100 }, (_, i) => column_letters(i + 1));
    const result = await read(build_xlsx([sheet('W', [headers, [1]])]));
    expect(result).toEqual([['W', headers, [2, '1', ...Array<string>(99).fill('')]]]);
  });
});
