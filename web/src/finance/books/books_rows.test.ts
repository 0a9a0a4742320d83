import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  ALL_MONTHS,
  bookkeeping_months,
  bookkeeping_source_key,
  bookkeeping_totals,
  month_of_date,
  new_bookkeeping_row,
  normalize_bookkeeping_row,
  shown_bookkeeping_rows,
  stale_bookkeeping_rows,
} from './books_rows';

describe('normalize_bookkeeping_row', () => {
  it.each<[RecordData, RecordData]>([
    [
      { type: 'Income', amount: '250', tax: '$1,000.5', cleared: 'Yes' },
      { type: 'Income', amount: '250.00', tax: '1000.50', cleared: 'Yes' },
    ],
    [
      { type: 'income', amount: '-50', tax: '0', cleared: 'yes' },
      { type: 'Expense', amount: '-50', tax: '0', cleared: 'No' },
    ],
    [
      { amount: 'lots', tax: '' },
      { type: 'Expense', amount: 'lots', tax: '', cleared: 'No' },
    ],
    [{ amount: '0.005' }, { amount: '0.01' }],
  ])('%j', (data, expected) => {
    expect(normalize_bookkeeping_row(data)).toMatchObject(expected);
  });

  it('keeps the other fields', () => {
    expect(normalize_bookkeeping_row({ memo: 'x', source_id: 'rec_1' })).toMatchObject({
      memo: 'x',
      source_id: 'rec_1',
    });
  });
});

describe('source keys and stale rows', () => {
  const row = (id: string, data: RecordData): ModuleRecord => ({
    id,
    workspace_id: 'ws',
    module_id: 'bookkeeping',
    data_json: JSON.stringify(data),
    created_at: '',
    updated_at: '',
  });

  it.each<[RecordData, string]>([
    [{ source_module: ' invoices ', source_id: ' rec_1 ' }, 'invoices:rec_1'],
    [{ source_module: 'invoices', source_id: ' ' }, ''],
    [{ source_id: 'rec_1' }, ''],
  ])('%j -> %j', (data, key) => {
    expect(bookkeeping_source_key(data)).toBe(key);
  });

  it('names mirrored rows whose source is not live', () => {
    const rows = [
      row('a', { source_module: 'invoices', source_id: 'rec_1' }),
      row('b', { source_module: 'expenses', source_id: 'rec_2' }),
      row('c', { source_module: 'quotes', source_id: 'rec_3' }),
      row('d', { amount: '5' }),
      { ...row('e', {}), data_json: '[1]' },
    ];
    expect(stale_bookkeeping_rows(rows, new Set(['invoices:rec_1']))).toEqual(['b']);
  });
});

describe('months, filters and totals', () => {
  it.each([
    ['2026-03-02', '2026-03'],
    ['2026-3-02', ''],
    ['March', ''],
    ['2026-12', '2026-12'],
  ])('month_of_date(%j) = %j', (text, month) => {
    expect(month_of_date(text)).toBe(month);
  });

  const rows: RecordData[] = [
    { date: '2026-02-10', type: 'Income', amount: '100.00', tax: '5', description: 'Cut' },
    { date: '2026-03-01', type: 'Expense', amount: '40.10', tax: '', party: 'Acme Supply' },
    { date: '2026-03-05', type: 'Expense', amount: '-50', tax: 'x' },
    { date: '', type: 'Income', amount: '0.20', tax: '0.10' },
  ];

  it('offers the distinct months newest first', () => {
    expect(bookkeeping_months(rows)).toEqual(['2026-03', '2026-02']);
  });

  it.each([
    [ALL_MONTHS, '', 4],
    ['2026-03', '', 2],
    [ALL_MONTHS, '  ACME ', 1],
    ['2026-02', 'acme', 0],
  ])('month %s, search %j shows %i', (month, search, shown) => {
    const searchable = rows.map((data) => ({ data, search_text: Object.values(data).join('\u0000').toLowerCase() }));
    expect(shown_bookkeeping_rows(searchable, month, search)).toHaveLength(shown);
  });

  it('sums in cents; a negative amount counts 0', () => {
    expect(bookkeeping_totals(rows)).toEqual({ income: 100.2, expenses: 40.1, net: 60.1, tax: 5.1 });
  });

  it('starts new rows with their type defaults', () => {
    expect(new_bookkeeping_row('Income', '2026-03-01')).toMatchObject({
      date: '2026-03-01',
      category: 'Sales',
      cleared: 'No',
    });
    expect(new_bookkeeping_row('Expense', '2026-03-01')).toMatchObject({
      category: 'Uncategorized',
      account: 'Business Checking',
    });
  });
});
