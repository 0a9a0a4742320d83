import { describe, expect, it } from 'vitest';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  customer_history_rows,
  customer_history_totals,
  history_row_action,
  history_row_amount,
  history_row_detail,
  history_row_title,
} from './customer_history';
import { read_view, read_visible_columns, toggle_column } from './page_settings';
import { values_to_save, with_chosen_customer, without_chosen_customer } from './customer_editor';

function record(module_id: string, id: string, data: RecordData | string, updated_at = ''): ModuleRecord {
  return {
    id,
    workspace_id: 'ws',
    module_id,
    data_json: typeof data === 'string' ? data : JSON.stringify(data),
    created_at: '2025-01-01T00:00:00.000Z',
    updated_at,
  };
}

const customer: RecordData = { name: 'Ada Byron', email: 'ada@example.org' };

describe('customer_history_rows', () => {
  const records = new Map<string, ModuleRecord[]>([
    [
      'quotes',
      [
        record('quotes', 'q1', { number: 'Q-1', customer: 'Ada Byron', total: '$1,000' }, '2025-03-01T10:00:00Z'),
        record('quotes', 'q2', { number: 'Q-2', contact_id: 'other', customer: 'Ada Byron', total: '5' }),
      ],
    ],
    [
      'invoices',
      [
        record(
          'invoices',
          'i1',
          { number: 'INV-1', contact_id: 'c1', total: '400', balance: '-50', status: 'Sent' },
          '2025-03-05T10:00:00Z',
        ),
      ],
    ],
    [
      'jobs',
      [record('jobs', 'j1', '{broken', '2025-03-09T00:00:00Z'), record('jobs', 'j2', { customer_id: 'c1' }, 'bad')],
    ],
    [
      'retail-sales',
      [
        record(
          'retail-sales',
          's1',
          {
            sale_id: 'sale-1',
            customer_id: 'c1',
            status: 'Paid',
            lines_json: JSON.stringify([{ quantity: '2', item: 'Shirt', size: 'M', color: '' }]),
          },
          '2025-03-04T00:00:00Z',
        ),
      ],
    ],
  ]);

  it('keeps what belongs to the customer, skips unreadable data, newest first and unreadable times last', () => {
    const rows = customer_history_rows('c1', customer, records);
    expect(rows.map((row) => row.record.id)).toEqual(['i1', 's1', 'q1', 'j2']);
    expect(customer_history_totals(rows)).toEqual({ activity: 4, quoted: 1000, invoiced: 400, outstanding: -50 });
  });

  it('gives each row its title, detail, amount and button', () => {
    const rows = customer_history_rows('c1', customer, records);
    const by_id = new Map(rows.map((row) => [row.record.id, row]));
    const day = (date: Date) => date.toISOString().slice(0, 10);
    const modules = new Set(['jobs']);
    expect(history_row_title(by_id.get('q1')!)).toBe('Q-1');
    expect(history_row_title(by_id.get('j2')!)).toBe('Linked activity');
    expect(history_row_detail(by_id.get('i1')!, day)).toBe('Sent · 2025-03-05');
    expect(history_row_detail(by_id.get('s1')!, day)).toBe('Paid · 2 × Shirt / M');
    expect(history_row_amount(by_id.get('q1')!, 'USD')).toEqual({ amount: 1000, currency: 'USD' });
    expect(history_row_amount(by_id.get('q1')!, 'EUR')).toEqual({ amount: 1000, currency: 'EUR' });
    expect(history_row_amount(by_id.get('j2')!, 'EUR')).toBeNull();
    expect(history_row_action(by_id.get('s1')!, modules)).toMatchObject({ kind: 'receipt', saleId: 'sale-1' });
    expect(history_row_action(by_id.get('j2')!, modules)).toMatchObject({ label: 'Open original job' });
    expect(history_row_action(by_id.get('i1')!, modules)).toBeNull();
  });
});

const module: ModuleDefinition = {
  id: 'pipeline',
  label: 'Pipeline',
  description: '',
  columns: [
    { key: 'record', label: 'Record', width: 100 },
    { key: 'stage', label: 'Stage', width: 100 },
  ],
};

describe('saved view and columns', () => {
  it('keeps the last visible column on', () => {
    expect(toggle_column(module, ['record', 'stage'], 'stage')).toEqual(['record']);
    expect(toggle_column(module, ['record'], 'record')).toEqual(['record']);
    expect(toggle_column(module, ['record'], 'stage')).toEqual(['record', 'stage']);
  });

  it.each([
    [null, ['record', 'stage']],
    ['[]', ['record', 'stage']],
    ['not json', ['record', 'stage']],
    ['["stage"]', ['stage']],
  ])('reads saved columns %j', (saved, columns) => {
    expect(read_visible_columns(module, saved)).toEqual(columns);
  });

  it('defaults to the board for pipeline and leads, the table otherwise', () => {
    expect(read_view('pipeline', null)).toBe('board');
    expect(read_view('leads', 'table')).toBe('table');
    expect(read_view('contacts', 'board')).toBe('table');
  });
});

describe('the editor values', () => {
  const customers = [record('contacts', 'c1', { name: 'Ada Byron', address: '1 Main St' })];
  it('fills in the chosen customer and takes it away', () => {
    const chosen = with_chosen_customer({ customer: '', address: '' }, customers[0]);
    expect(chosen).toMatchObject({ customer_id: 'c1', contact_id: 'c1', customer: 'Ada Byron', address: '1 Main St' });
    expect(with_chosen_customer({ address: '9 Elm' }, customers[0]).address).toBe('9 Elm');
    expect(without_chosen_customer(chosen)).toEqual({
      customer_id: '',
      contact_id: '',
      customer: '',
      address: '1 Main St',
    });
  });

  const needs_customer = 'Choose the customer for this job so its service history stays connected.';
  it.each([
    ['a stored customer', { customer_id: 'c1', customer: 'Ada Byron' }, true, null],
    ['no customer chosen', { customer: 'Ada' }, true, needs_customer],
    ['a customer no longer stored', { customer_id: 'c9', customer: 'Gone' }, false, needs_customer],
    [
      'customers that could not be read',
      { customer_id: 'c1' },
      null,
      'Customers could not load. Close this form and try again.',
    ],
  ])('a job with %s', (_case, job: Record<string, string>, stored: boolean | null, refusal: string | null) => {
    expect(values_to_save('jobs', 'Plumber', job, stored)).toEqual(refusal === null ? { values: job } : { refusal });
  });

  it('normalises the stage of a deal', () => {
    expect(values_to_save('pipeline', 'Plumber', { stage: 'closed' }, true)).toEqual({ values: { stage: 'Won' } });
  });
});
