import { describe, expect, it } from 'vitest';
import { format_minor_money } from '../money/money_format';
import {
  bill_can_void,
  bill_figures_line,
  bill_list_lines,
  paging_text,
  saved_bill_request_title,
  vendor_label,
  type ShownBill,
} from './supplier_bill_texts';

const bill = (overrides: Partial<ShownBill> = {}): ShownBill => ({
  id: 'bill_1',
  status: 'open',
  version: 1,
  invoice_number: 'INV-1',
  due_date: '2026-03-31',
  currency: 'USD',
  total_minor: 10000,
  paid_minor: 0,
  ...overrides,
});

const vendor = (data: Record<string, unknown>) => ({
  id: 'v',
  module_id: 'vendors',
  workspace_id: 'ws',
  data_json: JSON.stringify(data),
  created_at: '',
  updated_at: '',
});

describe('supplier bill texts', () => {
  it('shows minor units in the currency’s own major units', () => {
    expect(format_minor_money(124550, 'USD')).toBe('$1,245.50');
    expect(format_minor_money(1200, 'JPY')).toBe('¥1,200');
    expect(format_minor_money(-500, 'EUR')).toBe('-€5.00');
  });

  it('says what is due, the total and the credit owed back', () => {
    expect(bill_list_lines(bill({ paid_minor: 4000 }), '2026-03-10')).toEqual({
      status: 'Partially paid',
      due: '$60.00 due',
      total: '$100.00 total',
      owed: '',
    });
    expect(bill_list_lines(bill({ paid_minor: 4000, credited_minor: 7000 }), '2026-03-10')).toMatchObject({
      status: 'Credit owed by supplier',
      due: '$0.00 due',
      owed: '$10.00 owed back by supplier',
    });
    expect(bill_figures_line(bill({ currency: 'JPY', total_minor: 1200, paid_minor: 200 }), '2026-04-01')).toBe(
      'Overdue · partially paid · total ¥1,200 · recorded payments ¥200 · credits ¥0 · refunds received ¥0 · ' +
        'credit from other bills ¥0 · credit applied elsewhere ¥0 · remaining ¥1,000',
    );
  });

  it.each([
    [{}, true],
    [{ paid_minor: 1 }, false],
    [{ credited_minor: 1 }, false],
    [{ refunded_minor: 1 }, false],
    [{ credit_in_minor: 1 }, false],
    [{ credit_out_minor: 1 }, false],
  ])('lets a bill with %o be voided: %s', (amounts, allowed) => {
    expect(bill_can_void(bill(amounts))).toBe(allowed);
  });

  it('names suppliers, saved requests and pages', () => {
    expect(vendor_label(vendor({ name: 'Harbor', account_number: 'AC-4', email: 'ap@harbor.test' }))).toBe(
      'Harbor · AC-4 · ap@harbor.test',
    );
    expect(vendor_label(vendor({ name: '  ' }))).toBe('Unnamed supplier');
    const id = '11111111-2222-3333-4444-555555555555';
    expect(saved_bill_request_title({ id, action: 'create', invoice_number: 'INV-9' })).toBe(
      `Bill INV-9 · reference ${id}`,
    );
    expect(saved_bill_request_title({ id, action: 'reverse_transfer' })).toBe(`reverse transfer · reference ${id}`);
    expect(paging_text(25, 25, 60)).toBe('26–50 of 60');
    expect(paging_text(0, 0, 0)).toBe('0 bills');
  });
});
