import { describe, expect, it } from 'vitest';
import type { SheetTable } from '../spreadsheet/sheet_table';
import {
  BATCH_ROW_COUNT_MESSAGE,
  ROW_TOO_LARGE_MESSAGE,
  batch_bytes,
  split_import_batches,
  type ImportRow,
} from './batches';
import { import_field_specs, import_template_csv } from './field_specs';
import {
  COLUMN_USED_TWICE_MESSAGE,
  INVALID_COLUMNS_MESSAGE,
  check_import_mapping,
  suggest_column_mapping,
} from './mapping';
import { import_report_csv, guard_formula_text, type ImportReport } from './report';
import {
  COLUMN_COUNT_MESSAGE,
  EXISTING_UNREADABLE_MESSAGE,
  MORE_MATCHES_MESSAGE,
  build_import_review,
  import_identity_keys,
  is_importable,
} from './review';
import {
  FIELD_TOO_LONG_MESSAGE,
  UNIT_MESSAGE,
  WHOLE_QUANTITY_MESSAGE,
  check_import_row,
  is_import_quantity,
} from './row_check';
import { FORMULA_GUARD_CASES } from './test_support/formula_guard_cases';

const table = (headers: string[], ...rows: string[][]): SheetTable => ({
  headers,
  rows: rows.map((values, i) => ({ line: i + 2, values, id: `row${i + 2}` })),
});

describe('import_field_specs', () => {
  it('lists the fields of each kind in order, with the template naming the first ten product fields', () => {
    expect(import_field_specs('products').map((spec) => spec.key)).toEqual([
      'item',
      'sku',
      'barcode',
      'size',
      'color',
      'unit',
      'on_hand',
      'price',
      'cost',
      'reorder_point',
      'category',
      'supplier',
      'location',
    ]);
    expect(
      import_field_specs('customers')
        .filter((spec) => spec.required)
        .map((spec) => spec.label),
    ).toEqual(['Customer name']);
    expect(import_template_csv('products')).toBe('item,sku,barcode,size,color,unit,on_hand,price,cost,reorder_point\n');
    expect(import_template_csv('customers')).toBe('name,company,email,phone,address,notes\n');
  });
});

describe('suggest_column_mapping', () => {
  it.each<[string, string[], 'products' | 'customers', Record<string, number>]>([
    [
      'names, aliases and keys',
      ['Product', 'SKU', 'Qty', 'Price'],
      'products',
      { item: 0, sku: 1, on_hand: 2, price: 3 },
    ],
    [
      'keys and labels written with blanks, capitals, hyphens and underscores',
      ['On Hand', 'reorder-point', 'Unit_Cost'],
      'products',
      { on_hand: 0, cost: 2, reorder_point: 1 },
    ],
    [
      'two headers fitting the label and aliases, none equal to the key',
      ['Name', 'Product name', 'sku'],
      'products',
      { sku: 2 },
    ],
    ['a key beating a label', ['Item', 'Product name'], 'products', { item: 0 }],
    ['a column not given twice', ['Name', 'Customer'], 'customers', { name: 0 }],
    [
      'customers',
      ['Full Name', 'E-mail', 'Mobile', 'Organization', 'Comments'],
      'customers',
      { name: 0, company: 3, email: 1, phone: 2, notes: 4 },
    ],
  ])('%s', (_case, headers, kind, mapping) => {
    expect(suggest_column_mapping(headers, kind)).toEqual(mapping);
  });
});

describe('check_import_mapping', () => {
  const products = table(['a', 'b', 'c', 'd'], ['1', '2', '3', '4']);
  it.each<[string, Record<string, number>, string[]]>([
    ['a complete mapping', { item: 0, sku: 1, on_hand: 2, price: 3 }, []],
    [
      'required fields missing',
      { item: 0 },
      [
        'Choose a column for SKU / part number.',
        'Choose a column for Opening quantity.',
        'Choose a column for Selling price.',
      ],
    ],
    [
      'an unknown field',
      { item: 0, sku: 1, on_hand: 2, price: 3, colour: 0 },
      [INVALID_COLUMNS_MESSAGE, COLUMN_USED_TWICE_MESSAGE],
    ],
    ['an index past the headers', { item: 0, sku: 1, on_hand: 2, price: 4 }, [INVALID_COLUMNS_MESSAGE]],
    ['a fractional index', { item: 0, sku: 1, on_hand: 2, price: 2.5 }, [INVALID_COLUMNS_MESSAGE]],
    ['a shared column', { item: 0, sku: 1, on_hand: 2, price: 2 }, [COLUMN_USED_TWICE_MESSAGE]],
  ])('%s', (_case, mapping, problems) => {
    expect(check_import_mapping(products, 'products', mapping)).toEqual(problems);
  });
});

describe('is_import_quantity', () => {
  it.each([
    ['0', true],
    ['12', true],
    ['12.3', true],
    ['12.345', true],
    ['007', true],
    ['1000000', true],
    ['1000000.000', true],
    ['999999.999', true],
    ['1000000.001', false],
    ['1000001', false],
    ['12.3456', false],
    ['1,200', false],
    ['$5', false],
    ['-1', false],
    ['1.', false],
    ['.5', false],
    ['1e3', false],
    ['', false],
    [' 1', false],
  ])('%s: %s', (text, valid) => {
    expect(is_import_quantity(text)).toBe(valid);
  });
});

describe('check_import_row', () => {
  const product = (fields: Record<string, string>) => ({
    item: 'Bolt',
    sku: 'B-1',
    on_hand: '4',
    price: '2.50',
    ...fields,
  });
  const numeric = (key: string) =>
    `${key} must be a nonnegative number up to 1,000,000 with up to three decimal places (no currency symbols).`;
  it.each<[string, Record<string, string>, string[], Record<string, string>?]>([
    ['a complete product, defaults filled', product({}), [], { unit: 'each', cost: '0', reorder_point: '0' }],
    [
      'missing required fields',
      { item: '', sku: ' ', on_hand: '1', price: '1' },
      ['Fill in Product name.', 'Fill in SKU / part number.'],
    ],
    ['a price of 1,200', product({ price: '1,200' }), [numeric('price')]],
    ['a price of $5', product({ price: '$5' }), [numeric('price')]],
    ['a cost of 12.3456', product({ cost: '12.3456' }), [numeric('cost')]],
    ['a price of 1000000', product({ price: '1000000' }), []],
    ['the unit Each', product({ unit: 'Each' }), [UNIT_MESSAGE]],
    ['a fractional quantity without a unit', product({ on_hand: '1.5' }), [WHOLE_QUANTITY_MESSAGE], { unit: 'each' }],
    ['a fractional quantity in kg', product({ on_hand: '1.5', unit: 'kg' }), []],
    ['a whole quantity written with decimals', product({ on_hand: '2.000' }), []],
    [
      'a field over 1,000 characters, said once',
      product({ size: 'x'.repeat(1001), color: 'y'.repeat(1001) }),
      [FIELD_TOO_LONG_MESSAGE],
    ],
    ['a customer without a name', { name: '', email: 'a@b.c' }, ['Fill in Customer name.']],
  ])('%s', (_case, data, errors, filled) => {
    const kind = 'name' in data ? 'customers' : 'products';
    expect(check_import_row(data, kind)).toEqual(errors);
    if (filled) expect(data).toMatchObject(filled);
  });
});

describe('build_import_review', () => {
  const products_mapping = { item: 0, sku: 1, on_hand: 2, price: 3, barcode: 4 };
  const headers = ['Item', 'SKU', 'Qty', 'Price', 'Barcode'];
  const record = (id: string, data: Record<string, string>) => ({ id, data_json: JSON.stringify(data) });

  it("finds rows of the file that share a SKU, and skipping one clears the other's match", () => {
    const sheet = table(
      headers,
      ['Bolt', 'B-1', '1', '1', ''],
      ['Nut', 'b-1 ', '1', '1', ''],
      ['Pin', 'P-1', '1', '1', ''],
    );
    const review = build_import_review(sheet, 'products', products_mapping, [], [], []);
    expect(review.map((row) => row.matches)).toEqual([['SKU matches file row 3.'], ['SKU matches file row 2.'], []]);
    const after_skip = build_import_review(sheet, 'products', products_mapping, [], ['row3'], []);
    expect(after_skip.map((row) => [row.skipped, row.matches])).toEqual([
      [false, []],
      [true, ['SKU matches file row 2.']],
      [false, []],
    ]);
    expect(after_skip.map((row) => is_importable(row, 'products'))).toEqual([true, false, true]);
  });

  it('matches existing records, a barcode against a SKU too, each record once', () => {
    const existing = [
      record('r1', { item: 'Old bolt', sku: 'B-1', barcode: '0042' }),
      record('r2', { name: 'Named only', sku: '0042' }),
    ];
    const sheet = table(headers, ['Bolt', 'B-1', '1', '1', '0042']);
    const [row] = build_import_review(sheet, 'products', products_mapping, existing, [], []);
    expect(row.matches).toEqual([
      'SKU matches an existing product: Old bolt.',
      'barcode matches an existing product: Named only.',
    ]);
    expect(is_importable({ ...row, confirmedSeparate: true }, 'products')).toBe(false);
  });

  it('asks a customer matching only by name to be confirmed as separate', () => {
    const existing = [record('c1', { name: 'Ada Lovelace', email: 'ada@old.example' })];
    const sheet = table(
      ['Name', 'Email', 'Phone'],
      ['ada  lovelace', 'ada@new.example', '555-12'],
      ['Bo', 'BO@x.example', '+1 (555) 123-4567'],
      ['Cy', 'bo@x.example', '5551234567'],
    );
    const review = build_import_review(sheet, 'customers', { name: 0, email: 1, phone: 2 }, existing, [], ['row2']);
    expect(review.map((row) => row.matches)).toEqual([
      ['name only (identity is uncertain) matches an existing customer: Ada Lovelace.'],
      ['email matches file row 4.'],
      ['email matches file row 3.'],
    ]);
    expect(review.map((row) => is_importable(row, 'customers'))).toEqual([true, false, false]);
    expect(import_identity_keys({ name: 'x', phone: '12-34-56' }, 'customers').map((key) => key.key)).toEqual([
      'name:x',
    ]);
  });

  it('shows the first 20 matches and says that more exist', () => {
    const existing = Array.from({ length: 25 }, (_, i) => record(`r${i}`, { item: `Item ${i}`, sku: 'SAME' }));
    const [row] = build_import_review(
      table(headers, ['New', 'same', '1', '1', '']),
      'products',
      products_mapping,
      existing,
      [],
      [],
    );
    expect(row.matches).toHaveLength(21);
    expect(row.matches[19]).toBe('SKU matches an existing product: Item 19.');
    expect(row.matches[20]).toBe(MORE_MATCHES_MESSAGE);
  });

  it('flags a row whose column count differs, before its own errors', () => {
    const [row] = build_import_review(table(headers, ['Bolt', 'B-1', '1.5']), 'products', products_mapping, [], [], []);
    expect(row.data).toEqual({
      item: 'Bolt',
      sku: 'B-1',
      on_hand: '1.5',
      price: '',
      barcode: '',
      unit: 'each',
      cost: '0',
      reorder_point: '0',
    });
    expect(row.errors).toEqual([COLUMN_COUNT_MESSAGE, 'Fill in Selling price.', WHOLE_QUANTITY_MESSAGE]);
  });

  it.each([
    [
      'a mapping with problems',
      { item: 0 },
      [],
      'Choose a column for SKU / part number. Choose a column for Opening quantity. ' +
        'Choose a column for Selling price.',
    ],
    [
      'an existing record that does not parse',
      products_mapping,
      [{ id: 'bad', data_json: '{' }],
      EXISTING_UNREADABLE_MESSAGE,
    ],
    [
      'an existing record that is not an object',
      products_mapping,
      [{ id: 'bad', data_json: '[]' }],
      EXISTING_UNREADABLE_MESSAGE,
    ],
  ])('fails on %s', (_case, mapping, existing, message) => {
    expect(() =>
      build_import_review(table(headers, ['a', 'b', '1', '1', '']), 'products', mapping, existing, [], []),
    ).toThrow(new Error(message));
  });
});

describe('split_import_batches', () => {
  const rows = (count: number, size = 10): ImportRow[] =>
    Array.from({ length: count }, (_, i) => ({ id: `rec_${i}`, data: { item: 'x'.repeat(size), note: 'é' } }));
  let counter = 0;
  const ids = () => `00000000-0000-4000-8000-${String((counter += 1)).padStart(12, '0')}`;

  it.each([
    ['201 small rows', rows(201), [200, 1]],
    ['rows of 70,000 bytes', rows(3, 70_000), [1, 1, 1]],
    ['rows of 40,000 bytes', rows(7, 40_000), [2, 2, 2, 1]],
    ['one row', rows(1), [1]],
  ])('%s', (_case, list, sizes) => {
    const batches = split_import_batches(list, ids);
    expect(batches.map((batch) => batch.rows.length)).toEqual(sizes);
    expect(new Set(batches.map((batch) => batch.id)).size).toBe(batches.length);
    expect(batches.flatMap((batch) => batch.rows)).toEqual(list);
  });

  it('counts a batch exactly as its JSON text, up to the last byte allowed', () => {
    // Find the row size at which two rows just fit in 120,000 bytes, then one byte more.
    const two = (size: number) => batch_bytes({ id: ids(), rows: rows(2, size) });
    const fitting = 60_000 - Math.ceil((two(60_000) - 120_000) / 2);
    let size = fitting;
    while (two(size) > 120_000) size -= 1;
    while (two(size + 1) <= 120_000) size += 1;
    expect(split_import_batches(rows(2, size), ids).map((batch) => batch.rows.length)).toEqual([2]);
    expect(split_import_batches(rows(2, size + 1), ids).map((batch) => batch.rows.length)).toEqual([1, 1]);
  });

  it.each([
    ['no rows', [], BATCH_ROW_COUNT_MESSAGE],
    ['10,001 rows', rows(10_001, 1), BATCH_ROW_COUNT_MESSAGE],
    ['a repeated id', [...rows(2), rows(1)[0]], BATCH_ROW_COUNT_MESSAGE],
    ['a row over 120,000 bytes', rows(1, 120_000), ROW_TOO_LARGE_MESSAGE],
  ])('refuses %s', (_case, list, message) => {
    expect(() => split_import_batches(list, ids)).toThrow(new Error(message));
  });
});

describe('import_report_csv', () => {
  const report: ImportReport = {
    source: 'Spreadsheet',
    filename: 'stock.xlsx · Shop',
    kind: 'products',
    importId: 'imp-1',
    completedAt: '2024-05-01T10:00:00.000Z',
    ignoredColumns: ['Notes', 'Old "code"'],
    rows: [
      { line: 2, status: 'imported', id: 'rec_1', name: '=HYPERLINK("x")', reason: 'Confirmed by server.' },
      {
        line: 3,
        status: 'rejected',
        id: '',
        name: ' -5 bolts',
        reason: 'Fill in SKU / part number. Excluded during review.',
      },
    ],
  };

  it('quotes every cell, guards formulas after leading white space, and ends every line with CRLF', () => {
    expect(import_report_csv(report)).toBe(
      '"source","file","kind","import_id","completed_at","source_row","status","record_id","name","reason","excluded_columns"\r\n' +
        '"Spreadsheet","stock.xlsx · Shop","products","imp-1","2024-05-01T10:00:00.000Z","2","imported","rec_1","\'=HYPERLINK(""x"")",' +
        '"Confirmed by server.","Notes; Old ""code"""\r\n' +
        '"Spreadsheet","stock.xlsx · Shop","products","imp-1","2024-05-01T10:00:00.000Z","3","rejected","","\' -5 bolts",' +
        '"Fill in SKU / part number. Excluded during review.","Notes; Old ""code"""\r\n',
    );
  });

  it.each(FORMULA_GUARD_CASES)('guards $text: $report', ({ text, report: guarded }) => {
    expect(guard_formula_text(text)).toBe(guarded ? `'${text}` : text);
  });
});
