// Supplier bills: amounts in minor units, balances and status labels, the request of each action
// and the answers that confirm it.
import { describe, expect, it } from 'vitest';
import {
  bill_outcome_message,
  build_supplier_bill_request,
  check_date,
  confirm_bill_answer,
  parse_money_minor,
  parse_saved_bill_request,
  supplier_bill_balance_minor,
  supplier_bill_key,
  supplier_bill_status,
  supplier_credit_owed_minor,
  type BillEntries,
  type SupplierBill,
} from './supplier_bills';

const bill = (changes: Partial<SupplierBill> = {}): SupplierBill => ({
  id: 'bill-1',
  status: 'open',
  version: 4,
  invoice_number: 'INV-1',
  due_date: '2026-03-10',
  currency: 'USD',
  total_minor: 10_000,
  paid_minor: 0,
  ...changes,
});

describe('parse_money_minor', () => {
  it.each([
    ['12.34', 'USD', 1234],
    [' 12.3 ', 'EUR', 1230],
    ['0.01', 'USD', 1],
    ['10000000', 'GBP', 1_000_000_000],
    ['1200', 'JPY', 1200],
    ['0.29', 'USD', 29],
    ['1.15', 'USD', 115],
  ])('reads %j in %s as %d', (text, currency, minor) => {
    expect(parse_money_minor(text, currency)).toBe(minor);
  });

  it.each([
    ['12.345', 'USD', 'Enter an amount with no more than two decimal places.'],
    ['1,000', 'USD', 'Enter an amount with no more than two decimal places.'],
    ['-5', 'USD', 'Enter an amount with no more than two decimal places.'],
    ['12.5', 'JPY', 'Enter a whole-yen amount.'],
    ['0', 'USD', 'Enter a positive amount within the supported limit.'],
    ['10000000.01', 'USD', 'Enter a positive amount within the supported limit.'],
    ['1000000001', 'JPY', 'Enter a positive amount within the supported limit.'],
    ['99999999999999999999', 'USD', 'Enter a positive amount within the supported limit.'],
  ])('refuses %j in %s: %s', (text, currency, message) => {
    expect(() => parse_money_minor(text, currency)).toThrow(message);
  });
});

describe('check_date', () => {
  it.each(['2026-02-29', '2026-2-01', '2026-13-01', '26-01-01', ''])('refuses %j', (text) => {
    expect(() => check_date(text)).toThrow('Enter a valid date.');
  });
  it('takes a real date', () => expect(check_date('2028-02-29')).toBe('2028-02-29'));
});

describe('balances and status', () => {
  const today = '2026-03-10';
  it.each([
    [{ status: 'void', paid_minor: 500 }, 0, 'Voided'],
    [{ paid_minor: 10_000, credited_minor: 2_000 }, -2_000, 'Credit owed by supplier'],
    [{ paid_minor: 10_000, credited_minor: 2_000, refunded_minor: 2_000 }, 0, 'Settled · refund recorded'],
    [{ paid_minor: 8_000, credited_minor: 2_000 }, 0, 'Settled with credit'],
    [{ paid_minor: 7_000, credit_in_minor: 3_000 }, 0, 'Settled with credit'],
    [{ paid_minor: 10_000 }, 0, 'Paid (recorded)'],
    [{ credited_minor: 1_000, due_date: '2026-03-09' }, 9_000, 'Overdue · credit applied'],
    [{ credited_minor: 1_000 }, 9_000, 'Credit applied · balance due'],
    [{ paid_minor: 1, due_date: '2026-03-09' }, 9_999, 'Overdue · partially paid'],
    [{ due_date: '2026-03-09' }, 10_000, 'Overdue'],
    [{ paid_minor: 4_000 }, 6_000, 'Partially paid'],
    [{}, 10_000, 'Unpaid'],
    [
      { paid_minor: 10_000, credit_out_minor: 1_000, refunded_minor: 500, credited_minor: 3_000 },
      -1_500,
      'Credit owed by supplier',
    ],
  ])('%j has balance %d and reads %s', (changes, balance, label) => {
    expect(supplier_bill_balance_minor(bill(changes))).toBe(balance);
    expect(supplier_bill_status(bill(changes), today)).toBe(label);
  });
});

describe('build_supplier_bill_request', () => {
  const order = { order: { id: 'po_1', updated_at: '2026-03-01T00:00:00.000Z' }, currency: 'USD' };
  const create: BillEntries = {
    action: 'create',
    order,
    supplier_id: 'vendor-1',
    invoice_number: ' INV-9 ',
    invoice_date: '2026-03-01',
    due_date: '2026-03-31',
    amount: '150.50',
    notes: 'Net 30',
  };

  it('builds a new bill in the order currency', () => {
    expect(build_supplier_bill_request(create)).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      action: 'create',
      purchase_order_id: 'po_1',
      expected_order_updated_at: '2026-03-01T00:00:00.000Z',
      supplier_id: 'vendor-1',
      invoice_number: 'INV-9',
      invoice_date: '2026-03-01',
      due_date: '2026-03-31',
      currency: 'USD',
      total_minor: 15_050,
      notes: 'Net 30',
    });
  });

  const on_bill = (entries: Partial<BillEntries>, open: SupplierBill = bill({ paid_minor: 4_000 })): BillEntries => ({
    bill: open,
    amount: '10',
    date: '2026-03-05',
    reference: 'Ref 1',
    reason: 'Because',
    confirmed: true,
    action: '',
    ...entries,
  });
  const owed = bill({ paid_minor: 10_000, credited_minor: 3_000 });

  it.each([
    [{ ...create, invoice_number: '  ' }, 'Choose the supplier and enter their invoice number.'],
    [{ ...create, due_date: '2026-02-28' }, 'The due date cannot precede the invoice date.'],
    [{ ...create, amount: '0' }, 'Enter a positive amount within the supported limit.'],
    [on_bill({ action: '' }), 'Choose an action first.'],
    [{ action: 'record_payment' as const }, 'Open a bill before recording a change.'],
    [
      on_bill({ action: 'record_payment', confirmed: false }),
      'Confirm that this payment was already made outside Ostrabel.',
    ],
    [on_bill({ action: 'record_payment', reference: ' ' }), 'Enter a payment reference.'],
    [on_bill({ action: 'record_payment', amount: '60.01' }), 'The payment exceeds the outstanding balance.'],
    [on_bill({ action: 'record_payment', date: '2026-02-30' }), 'Enter a valid date.'],
    [on_bill({ action: 'record_credit', confirmed: false }), 'Confirm the supplier has issued this credit note.'],
    [on_bill({ action: 'record_credit', reason: 'ab' }), 'Enter the credit note number and reason.'],
    [on_bill({ action: 'record_credit', amount: '100.01' }), 'Total credits cannot exceed this invoice total.'],
    [
      on_bill({ action: 'record_refund', reference: '' }, owed),
      'Enter a reference and confirm the refund receipt or supplier-approved application.',
    ],
    [
      on_bill({ action: 'record_refund', amount: '30.01' }, owed),
      'The amount exceeds the credit still owed back by this supplier.',
    ],
    [on_bill({ action: 'transfer_credit', target: null }, owed), 'Choose a bill for this supplier.'],
    [
      on_bill({ action: 'transfer_credit', target: bill({ id: 'bill-2', total_minor: 999 }) }, owed),
      'The credit exceeds the target bill balance.',
    ],
    [on_bill({ action: 'reverse_payment', reason: ' no ' }), 'Explain why this record needs correcting.'],
    [on_bill({ action: 'void_bill', reason: '' }), 'Explain why this record needs correcting.'],
  ])('refuses %#: %s', (entries, message) => {
    expect(() => build_supplier_bill_request(entries)).toThrow(message);
  });

  it('pays exactly the balance due and applies credit to another bill of the supplier', () => {
    expect(build_supplier_bill_request(on_bill({ action: 'record_payment', amount: '60' }))).toMatchObject({
      action: 'record_payment',
      bill_id: 'bill-1',
      expected_version: 4,
      amount_minor: 6_000,
      method: 'bank',
      payment_date: '2026-03-05',
      confirmed: true,
    });
    const target = bill({ id: 'bill-2', version: 2 });
    expect(
      build_supplier_bill_request(on_bill({ action: 'transfer_credit', amount: '30', target }, owed)),
    ).toMatchObject({
      amount_minor: 3_000,
      settlement_date: '2026-03-05',
      target_bill_id: 'bill-2',
      expected_target_version: 2,
    });
    expect(supplier_credit_owed_minor(owed)).toBe(3_000);
  });

  it('names the entry or transfer a correction reverses', () => {
    expect(build_supplier_bill_request(on_bill({ action: 'reverse_refund', entry_id: 'r-1' }))).toMatchObject({
      refund_id: 'r-1',
      reason: 'Because',
    });
    const transfer = { id: 't-1', target_bill_id: 'bill-2', target_version: 5 };
    expect(build_supplier_bill_request(on_bill({ action: 'reverse_transfer', transfer }))).toMatchObject({
      transfer_id: 't-1',
      target_bill_id: 'bill-2',
      expected_target_version: 5,
    });
  });
});

describe('the saved request', () => {
  const id = '6f1c2a4e-8d0b-4c7a-9e35-1b2c3d4e5f60';
  it('is kept under the user and the business', () => {
    expect(supplier_bill_key('user-a', 'ws_1')).toBe('ostrabel.supplier-bills.user-a.ws_1.v1');
  });

  it.each([
    ['{', 'This saved request could not be read. Keep browser data and contact support.'],
    [
      JSON.stringify({ id: 'short', action: 'create' }),
      'This saved request could not be read. Keep browser data and contact support.',
    ],
    [
      JSON.stringify({ id, action: 'refund_all' }),
      'This saved request could not be read. Keep browser data and contact support.',
    ],
    [
      JSON.stringify({ id, action: 'record_payment', bill_id: 'b', expected_version: 1.5 }),
      'This saved request could not be read. Keep browser data and contact support.',
    ],
    [
      JSON.stringify({ id, action: 'transfer_credit', bill_id: 'b', expected_version: 1 }),
      'The saved credit application could not be read. Keep browser data and contact support.',
    ],
  ])('refuses %s', (text, message) => {
    expect(() => parse_saved_bill_request(text)).toThrow(message);
  });

  it('reads back a saved transfer', () => {
    const saved = {
      id,
      action: 'transfer_credit',
      bill_id: 'b',
      expected_version: 1,
      target_bill_id: 'c',
      expected_target_version: 2,
    };
    expect(parse_saved_bill_request(JSON.stringify(saved))).toEqual(saved);
  });
});

describe('confirm_bill_answer', () => {
  const payment = { id: 'p-1', action: 'record_payment' as const, bill_id: 'bill-1', expected_version: 4 };
  const transfer = {
    id: 't-1',
    action: 'transfer_credit' as const,
    bill_id: 'bill-1',
    expected_version: 4,
    target_bill_id: 'bill-2',
  };
  const operation = (id: string, action: string, status: string, bill_id = 'bill-1') => ({
    id,
    action,
    status,
    bill_id,
  });

  it.each([
    [
      'a posted payment',
      payment,
      { operation: operation('p-1', 'record_payment', 'posted'), bill: { id: 'bill-1' } },
      '',
    ],
    ['a cancelled payment', payment, { operation: operation('p-1', 'record_payment', 'cancelled') }, ''],
    [
      'a pending status',
      payment,
      { operation: operation('p-1', 'record_payment', 'pending'), bill: { id: 'bill-1' } },
      'The result was not confirmed. Retry the saved request.',
    ],
    [
      'another request',
      payment,
      { operation: operation('p-2', 'record_payment', 'posted'), bill: { id: 'bill-1' } },
      'The result was not confirmed. Retry the saved request.',
    ],
    [
      'another bill',
      payment,
      { operation: operation('p-1', 'record_payment', 'posted', 'bill-9'), bill: { id: 'bill-9' } },
      'The result was not confirmed. Retry the saved request.',
    ],
    [
      'a posted answer without its bill',
      payment,
      { operation: operation('p-1', 'record_payment', 'posted') },
      'The result was not confirmed. Retry the saved request.',
    ],
    [
      'a transfer with its entry',
      transfer,
      {
        operation: operation('t-1', 'transfer_credit', 'posted'),
        bill: { id: 'bill-1' },
        transfers: [{ id: 't-1', source_bill_id: 'bill-1', target_bill_id: 'bill-2', status: 'recorded' }],
      },
      '',
    ],
    [
      'a transfer without its entry',
      transfer,
      { operation: operation('t-1', 'transfer_credit', 'posted'), bill: { id: 'bill-1' }, transfers: [] },
      'The credit application was not confirmed. Retry the saved request.',
    ],
  ])('%s', (_case, request, answer, message) => {
    if (message) expect(() => confirm_bill_answer(answer, request)).toThrow(message);
    else expect(() => confirm_bill_answer(answer, request)).not.toThrow();
  });

  it('says what the answer did', () => {
    expect(bill_outcome_message(payment, { operation: { status: 'posted' } })).toBe(
      'Payment record saved. Ostrabel did not send money.',
    );
    expect(bill_outcome_message(payment, { operation: { status: 'cancelled' } })).toBe(
      'The pending request was cancelled before it posted. You can review the current records and try again.',
    );
  });
});
