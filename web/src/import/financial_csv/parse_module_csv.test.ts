import { describe, expect, it } from 'vitest';
import { duplicate_document_numbers, duplicate_numbers_message } from './duplicate_document_numbers';
import { parse_module_csv } from './parse_module_csv';
import { read_financial_csv } from './read_financial_csv';

const INVOICE_HEADERS = [
  'number',
  'customer',
  'amount',
  'due_date',
  'status',
  'paid',
  'contact_id',
  'subtotal',
  'tax_rate',
  'tax',
  'total',
  'balance',
  'line_items',
];
const parse = (text: string, maximumRows?: number) =>
  parse_module_csv(text, { allowedHeaders: INVOICE_HEADERS, ...(maximumRows ? { maximumRows } : {}) });
const csv_items = (items: unknown) => `"${JSON.stringify(items).replace(/"/g, '""')}"`;

describe('read_financial_csv', () => {
  it.each([
    [
      'a quoted comma is one cell',
      'a,"b,c"\n1,2',
      [
        ['a', 'b,c'],
        ['1', '2'],
      ],
    ],
    ['doubled quotes and line breaks inside quotes', '"say ""hi""","x\r\ny"', [['say "hi"', 'x\r\ny']]],
    ['text after a closing quote joins the cell', '"ab"cd,e', [['abcd', 'e']]],
    ['CR, LF and CRLF end rows; no row after the final break', 'a\rb\nc\r\nd\r\n', [['a'], ['b'], ['c'], ['d']]],
    [
      'a last row without a line break',
      'a,b\n1,',
      [
        ['a', 'b'],
        ['1', ''],
      ],
    ],
    ['a byte-order mark is dropped', '\uFEFFnumber\nQ-1', [['number'], ['Q-1']]],
  ])('%s', (_, text, rows) => {
    expect(read_financial_csv(text)).toEqual(rows);
  });
});

describe('parse_module_csv', () => {
  const header = 'number,customer,amount,due_date,tax_rate';
  it.each([
    ['header only', 'number,amount\n', 'CSV has no data rows.'],
    ['header and blank lines only', 'number,amount\n\n , \n', 'CSV has no non-empty data rows.'],
    ['a quote in the middle of a value', 'number\nQ"1', 'CSV contains a quote in the middle of an unquoted value.'],
    ['an unterminated quote', 'number\n"Q-1', 'CSV contains an unterminated quoted value.'],
    [
      '"Due Date" beside "due_date"',
      'Due Date,due_date\n2025-01-01,',
      'CSV contains duplicate column header: due_date.',
    ],
    ['a blank header', 'number,,amount\nQ,1,2', 'CSV contains a blank column header.'],
    ['a column the module lacks', 'number,Vendor,notes\nQ,x,y', 'Unsupported CSV column: vendor.'],
    ['more values than headers', 'number,amount\nQ-1,5,extra', 'Row 2 has more values than headers.'],
    ['a negative amount', `${header}\nQ-1,Ann,-5,,`, 'Row 2 amount must be a non-negative number.'],
    ['an amount that is not a number', `${header}\nQ-1,Ann,12abc,,`, 'Row 2 amount must be a non-negative number.'],
    ['a rate above 100 %', `${header}\nQ-1,Ann,5,,100.5`, 'Row 2 tax_rate cannot exceed 100%.'],
    ['a negative rate', `${header}\nQ-1,Ann,5,,-1`, 'Row 2 tax_rate must be a non-negative number.'],
    ['29 February of a common year', `${header}\nQ-1,Ann,5,2025-02-29,`, 'Row 2 due_date must use YYYY-MM-DD.'],
    ['a date written otherwise', `${header}\nQ-1,Ann,5,03/01/2025,`, 'Row 2 due_date must use YYYY-MM-DD.'],
    [
      'a blank line before the faulty row does not count',
      `${header}\nQ-1,Ann,5,,\n\n,,\nQ-2,Bo,-1,,`,
      'Row 3 amount must be a non-negative number.',
    ],
    ['line items that are not JSON', 'number,line_items\nQ-1,[oops', 'Row 2 has invalid line_items JSON.'],
    [
      'line items that are not a list',
      `number,line_items\nQ-1,${csv_items({})}`,
      'Row 2 line_items must be a JSON array.',
    ],
    [
      'a line item that is not an object',
      `number,line_items\nQ-1,${csv_items([1])}`,
      'Row 2, line item 1 must be an object.',
    ],
    [
      'a line item without quantity',
      `number,line_items\nQ-1,${csv_items([{ description: 'Cut', rate: '30' }])}`,
      'Row 2, line item 1 quantity must be a non-negative number.',
    ],
    [
      'a line item with a negative rate',
      `number,line_items\nQ-1,${csv_items([{ description: 'Cut', quantity: 1, rate: -3 }])}`,
      'Row 2, line item 1 rate must be a non-negative number.',
    ],
    [
      'a line item without a description',
      `number,line_items\nQ-1,${csv_items([{ description: ' ', quantity: 1, rate: 3 }])}`,
      'Row 2, line item 1 needs a description.',
    ],
    [
      'too many line items',
      `number,line_items\nQ-1,${csv_items(Array.from({ length: 201 }, () => ({ description: 'x', quantity: 1, rate: 1 })))}`,
      'Row 2 has more than 200 line items.',
    ],
    [
      'a NUL byte in a value',
      `${header}\nQ-1,Ann,5,,\nQ-2,A\u0000nn,5,,`,
      'Row 3 customer contains a NUL character. Save this file as UTF-8 CSV before importing.',
    ],
    [
      'a value of 10,001 characters',
      `${header}\nQ-1,${'x'.repeat(10_001)},5,,`,
      'Row 2 customer has more than 10,000 characters. Shorten it before importing.',
    ],
    [
      'a value of 4,194,304 characters',
      `number,customer\nQ-1,"${'y'.repeat(4_194_304)}"`,
      'Row 2 customer has more than 10,000 characters. Shorten it before importing.',
    ],
    [
      'line items of 200,001 characters',
      `number,line_items\nQ-1,"[${' '.repeat(200_000)}]"`,
      'Row 2 line_items has more than 200,000 characters. Shorten it before importing.',
    ],
    [
      '5,001 data rows',
      `number\n${Array.from({ length: 5001 }, (_, i) => `Q-${i}`).join('\n')}`,
      'CSV contains more than 5000 data rows.',
    ],
  ])('refuses %s', (_, text, message) => {
    expect(() => parse(text)).toThrow(new Error(message));
  });

  it('keeps money as written, stores plain rates and trimmed values, and fills missing cells', () => {
    const { headers, rows } = parse(
      `Number, Customer ,Amount,Due-Date,TAX RATE\n INV-7 ,"Ann, Co","$1,250.00",2024-02-29,100%\nINV-8,Bo`,
    );
    expect(headers).toEqual(['number', 'customer', 'amount', 'due_date', 'tax_rate']);
    expect(rows).toEqual([
      { number: 'INV-7', customer: 'Ann, Co', amount: '$1,250.00', due_date: '2024-02-29', tax_rate: '100' },
      { number: 'INV-8', customer: 'Bo', amount: '', due_date: '', tax_rate: '' },
    ]);
    expect(parse('number,tax_rate\nQ,8.5%').rows[0].tax_rate).toBe('8.5');
  });

  it('rewrites line items as texts, keeping ids and giving new ones', () => {
    const items = [
      { id: ' keep-me ', description: ' Cut ', quantity: 2, rate: '30.50' },
      { description: 'Color', quantity: '1', rate: 80 },
    ];
    const { rows } = parse(`number,line_items\nQ-1,${csv_items(items)}\nQ-2,`);
    const parsed = JSON.parse(rows[0].line_items) as Record<string, string>[];
    expect(parsed[0]).toEqual({ id: 'keep-me', description: 'Cut', quantity: '2', rate: '30.5' });
    expect(parsed[1]).toMatchObject({ description: 'Color', quantity: '1', rate: '80' });
    expect(parsed[1].id).toMatch(/^[0-9a-f-]{36}$/);
    expect(rows[1].line_items).toBe('[]');
  });

  it('accepts a value of exactly 10,000 characters and long line items', () => {
    const items = Array.from({ length: 200 }, (_, i) => ({
      description: `${i} ${'d'.repeat(500)}`,
      quantity: 1,
      rate: 2,
    }));
    const text = `number,customer,line_items\nQ-1,${'x'.repeat(10_000)},${csv_items(items)}`;
    const [row] = parse(text).rows;
    expect(row.customer).toHaveLength(10_000);
    expect(JSON.parse(row.line_items)).toHaveLength(200);
  });

  it('accepts exactly 5,000 data rows', () => {
    const text = `number\n${Array.from({ length: 5000 }, (_, i) => `Q-${i}`).join('\n')}`;
    expect(parse(text).rows).toHaveLength(5000);
  });
});

describe('duplicate_document_numbers', () => {
  it('finds a stored number in another letter case', () => {
    expect(duplicate_document_numbers([{ number: ' INV-1 ' }], [{ number: 'inv-1' }])).toEqual(['INV-1']);
  });

  it('lists each repeat once, in order of first repetition, ignoring blanks', () => {
    const rows = ['A', 'b', 'B', '', 'a', 'c', 'A', ' ', 'c'].map((number) => ({ number }));
    expect(duplicate_document_numbers(rows, [])).toEqual(['B', 'a', 'c']);
  });

  it.each([
    [['INV-1'], 'Duplicate document number: INV-1. No records were imported.'],
    [['1', '2', '3', '4', '5'], 'Duplicate document numbers: 1, 2, 3, 4, 5. No records were imported.'],
    [['1', '2', '3', '4', '5', '6'], 'Duplicate document numbers: 1, 2, 3, 4, 5 and 1 more. No records were imported.'],
  ])('says %j as %j', (duplicates, message) => {
    expect(duplicate_numbers_message(duplicates)).toBe(message);
  });
});
