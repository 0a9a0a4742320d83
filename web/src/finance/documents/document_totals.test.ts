import { describe, expect, it } from 'vitest';
import { recompute_document_totals } from './document_totals';

const items = (...pairs: [string, string][]) =>
  JSON.stringify(pairs.map(([quantity, rate], i) => ({ id: `i${i}`, description: `Item ${i}`, quantity, rate })));

describe('recompute_document_totals', () => {
  it.each([
    ['100 at 8.25', { subtotal: '100', tax_rate: '8.25' }, { subtotal: '100.00', tax: '8.25', total: '108.25' }],
    ['an empty rate', { amount: '$1,200', tax_rate: '' }, { tax_rate: '', tax: '0.00', total: '1200.00' }],
    ['1.00 at 0.5 % (half a cent rounds up)', { subtotal: '1.00', tax_rate: '0.5' }, { tax: '0.01', total: '1.01' }],
    ['a rate written 8.50', { subtotal: '10', tax_rate: '8.50' }, { tax_rate: '8.5', tax: '0.85' }],
    ['a rate that is not a number', { subtotal: '10', tax_rate: 'abc' }, { tax_rate: '', tax: '0.00' }],
    [
      'line items over the entered subtotal',
      { subtotal: '999', line_items: items(['2', '19.99'], ['1.5', '10'], ['-1', '50']) },
      { amount: '54.98', subtotal: '54.98', total: '54.98' },
    ],
    [
      'two items at 8.25 %',
      { tax_rate: '8.25', line_items: items(['1', '45'], ['1', '30']) },
      { subtotal: '75.00', tax: '6.19', total: '81.19' },
    ],
  ])('%s', (_, data, expected) => {
    expect(recompute_document_totals('quotes', data)).toMatchObject(expected);
  });

  it.each([
    [
      'paid equal to the total becomes Paid',
      { total: '', subtotal: '100', paid: '100', status: 'Sent' },
      'Paid',
      '0.00',
    ],
    ['a total of 0 keeps its status', { subtotal: '0', paid: '0', status: 'Overdue' }, 'Overdue', '0.00'],
    [
      'a stale Paid with something paid is Partial',
      { subtotal: '100', paid: '40', status: 'Paid' },
      'Partial',
      '60.00',
    ],
    ['a stale Paid with nothing paid is Sent', { subtotal: '100', paid: '', status: 'paid' }, 'Sent', '100.00'],
    ['overpaid stays Paid with no balance', { subtotal: '50', paid: '$60', status: 'Sent' }, 'Paid', '0.00'],
  ])('invoice: %s', (_, data, status, balance) => {
    expect(recompute_document_totals('invoices', data)).toMatchObject({ status, balance });
  });

  it('writes paid with two decimals on invoices only', () => {
    expect(recompute_document_totals('invoices', { subtotal: '10', paid: '2.5' }).paid).toBe('2.50');
    expect(recompute_document_totals('quotes', { subtotal: '10' })).not.toHaveProperty('paid');
  });

  it('leaves expenses as they are', () => {
    const data = { vendor: 'Acme', amount: '12.3456' };
    expect(recompute_document_totals('expenses', data)).toBe(data);
  });
});
