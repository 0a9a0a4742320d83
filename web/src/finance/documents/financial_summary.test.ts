import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import { financial_summary, top_customer_activity } from './financial_summary';

const invoices: RecordData[] = [
  { customer: 'Ana', contact_id: 'c1', total: '100.00', paid: '40.00', balance: '60.00', status: 'Partial' },
  { customer: 'Bo', total: '250.50', paid: '0.00', balance: '250.50', status: 'Sent' },
  { customer: 'Ana', contact_id: 'c1', amount: '20', paid: '20', balance: '0', status: 'Paid' },
  { customer: 'Cy', total: '80.00', paid: '10.00', balance: '70.00', status: 'Void' },
];

describe('the figures over every record', () => {
  it('adds up invoices, leaving void ones out of what is billed and owed', () => {
    expect(financial_summary('invoices', invoices)).toEqual({
      amount: 370.5,
      paid: 70,
      outstanding: 310.5,
      acceptedValue: 0,
      records: 4,
    });
    expect(
      financial_summary('quotes', [
        { total: '5', status: 'Accepted' },
        { total: '7', status: 'Draft' },
      ]),
    ).toEqual({ amount: 12, paid: 0, outstanding: 0, acceptedValue: 5, records: 2 });
  });

  it('groups the top customers by linked contact, largest first', () => {
    expect(
      top_customer_activity(invoices).map(({ key, count, amount, paid, balance }) => [
        key,
        count,
        amount,
        paid,
        balance,
      ]),
    ).toEqual([
      ['Bo', 1, 250.5, 0, 250.5],
      ['c1', 2, 120, 60, 60],
      ['Cy', 1, 80, 10, 70],
    ]);
  });

  it('follows a saved record: its new row is read, the other rows as read before', () => {
    expect(financial_summary('invoices', invoices).paid).toBe(70);
    const saved = [{ ...invoices[0], paid: '100.00', balance: '0.00', status: 'Paid' }, ...invoices.slice(1)];
    expect(financial_summary('invoices', saved)).toMatchObject({ paid: 130, outstanding: 250.5 });
    expect(top_customer_activity(saved).find((group) => group.key === 'c1')).toMatchObject({ paid: 120, balance: 0 });
    expect(financial_summary('invoices', invoices).paid).toBe(70);
  });
});
