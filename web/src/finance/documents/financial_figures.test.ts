import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import {
  book_summary,
  book_top_customers,
  figure_book,
  follow_rows,
  follow_rows_in_turns,
  type FigureRow,
} from './financial_figures';
import { financial_summary, top_customer_activity } from './financial_summary';

const row = (id: string, data: RecordData): FigureRow => ({ record: { id }, data });

// Eight customers, so that the six shown are chosen; two of them with equal sums.
const listed: FigureRow[] = [
  row('i1', { customer: 'Ana', contact_id: 'c1', total: '100.00', paid: '40.00', balance: '60.00', status: 'Partial' }),
  row('i2', { customer: 'Bo', total: '250.50', paid: '0.00', balance: '250.50', status: 'Sent' }),
  row('i3', { customer: 'Ana Ruiz', contact_id: 'c1', amount: '$1,020', paid: '20', balance: '1000', status: 'Sent' }),
  row('i4', { customer: 'Cy', total: '80.00', paid: '10.00', balance: '70.00', status: 'Void' }),
  row('i5', { customer: 'Di', total: '80.00', paid: '0.00', balance: '80.00', status: 'Sent' }),
  row('i6', { customer: 'Ed', total: '30.00', paid: '0.00', balance: '30.00', status: 'Draft' }),
  row('i7', { customer: 'Flo', total: '20.00', paid: '0.00', balance: '20.00', status: 'Draft' }),
  row('i8', { customer: '', total: '10.00', paid: '0.00', balance: '10.00', status: 'Draft' }),
  row('i9', { customer: 'Gus', total: '5.00', paid: '5.00', balance: '0.00', status: 'Paid' }),
];

// The list with one record's data changed where it stands (a saved edit).
const edit = (rows: FigureRow[], id: string, patch: RecordData) =>
  rows.map((r) => (r.record.id === id ? row(id, { ...r.data, ...patch }) : r));

// Each case: the list after one save or delete, as the page holds it.
const cases: [string, (rows: FigureRow[]) => FigureRow[]][] = [
  [
    'a new invoice, listed first',
    (rows) => [row('n1', { customer: 'Hal', total: '500', paid: '0', status: 'Sent' }), ...rows],
  ],
  [
    'a new invoice of a customer already listed',
    (rows) => [row('n2', { customer: 'Zed', contact_id: 'c1', total: '1', status: 'Draft' }), ...rows],
  ],
  ['an edited amount', (rows) => edit(rows, 'i2', { total: '12.00', balance: '12.00' })],
  ['an edited customer', (rows) => edit(rows, 'i1', { contact_id: '', customer: 'Bo' })],
  ['a deleted invoice', (rows) => rows.filter((r) => r.record.id !== 'i3')],
  ['the last invoice of a customer deleted', (rows) => rows.filter((r) => r.record.id !== 'i5')],
  ['a status changed to void', (rows) => edit(rows, 'i2', { status: 'Void' })],
  ['a void invoice sent again', (rows) => edit(rows, 'i4', { status: 'Sent' })],
  ['a payment recorded', (rows) => edit(rows, 'i5', { paid: '80.00', balance: '0.00', status: 'Paid' })],
  ['two customers brought level', (rows) => edit(rows, 'i6', { total: '80.00' })],
];

function recount(module_id: string, rows: FigureRow[]) {
  const data = rows.map((r) => r.data);
  return { summary: financial_summary(module_id, data), customers: top_customer_activity(data) };
}

function kept(book: ReturnType<typeof figure_book>, rows: FigureRow[]) {
  follow_rows(book, rows);
  return { summary: book_summary(book), customers: book_top_customers(book, rows) };
}

describe('the figures kept with the list', () => {
  it('start as a full count of the listed invoices', () => {
    const book = figure_book('invoices');
    expect(kept(book, listed)).toEqual(recount('invoices', listed));
    expect(book_summary(book)).toMatchObject({ records: 9, paid: 75 });
  });

  it.each(cases)('after %s equal a full recount', (_case, change) => {
    const book = figure_book('invoices');
    follow_rows(book, listed);
    const after = change(listed);
    expect(kept(book, after)).toEqual(recount('invoices', after));
    // And back again, the book undoes the change exactly.
    expect(kept(book, listed)).toEqual(recount('invoices', listed));
  });

  it('follow one change after another', () => {
    const book = figure_book('invoices');
    let rows = listed;
    follow_rows(book, rows);
    for (const [, change] of cases) {
      rows = change(rows);
      expect(kept(book, rows)).toEqual(recount('invoices', rows));
    }
  });

  it('count quotes as quotes: accepted value, no paid or outstanding', () => {
    const quotes = [
      row('q1', { customer: 'Ana', total: '5', status: 'Accepted' }),
      row('q2', { customer: 'Bo', total: '7', status: 'Draft' }),
    ];
    const book = figure_book('quotes');
    follow_rows(book, quotes);
    const accepted = edit(quotes, 'q2', { status: 'Accepted' });
    expect(kept(book, accepted).summary).toEqual(
      financial_summary(
        'quotes',
        accepted.map((r) => r.data),
      ),
    );
    expect(book_summary(book)).toEqual({ amount: 12, paid: 0, outstanding: 0, acceptedValue: 12, records: 2 });
  });

  it('count nothing for an empty list', () => {
    const book = figure_book('invoices');
    follow_rows(book, listed);
    expect(kept(book, [])).toEqual({
      summary: { amount: 0, paid: 0, outstanding: 0, acceptedValue: 0, records: 0 },
      customers: [],
    });
  });

  it('count a long list a slice at a time, and a count stopped half-way leaves the next one exact', async () => {
    const long = Array.from({ length: 5_000 }, (_, i) =>
      row(`l${i}`, {
        customer: `C${i % 40}`,
        total: `${(i % 90) + 1}.25`,
        paid: i % 3 === 0 ? '1' : '0',
        status: i % 7 === 0 ? 'Void' : 'Sent',
      }),
    );
    const book = figure_book('invoices');
    let turns = 0;
    expect(await follow_rows_in_turns(book, long, () => (turns += 1) > 1)).toBe(false);
    const read_again = long.slice(100).map((r) => row(r.record.id, { ...r.data }));
    expect(await follow_rows_in_turns(book, read_again, () => false)).toBe(true);
    expect({ summary: book_summary(book), customers: book_top_customers(book, read_again) }).toEqual(
      recount('invoices', read_again),
    );
  });
});
