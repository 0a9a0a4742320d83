import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import {
  collection_task_for_invoice,
  complete_collection_task,
  find_collection_task,
  reopen_collection_task,
  REOPEN_NEEDS_OVERDUE_INVOICE,
  TASK_NEEDS_OVERDUE_INVOICE,
} from './collection_tasks';
import {
  AMOUNT_NOT_POSITIVE,
  apply_payment_entry,
  apply_payment_reversal,
  is_invoice_overdue,
  METHOD_MISSING,
  PAYMENT_ALREADY_REVERSED,
  PAYMENT_DATE_INVALID,
  PAYMENT_NOT_FOUND,
  REVERSAL_ABOVE_PAID,
  REVERSAL_DATE_INVALID,
  REVERSAL_REASON_MISSING,
  status_after_reversal,
} from './ledger_steps';
import { parse_payment_history } from './payment_history';
import { DRAFT_PAYMENT_REASON, ZERO_TOTAL_REASON } from './payment_state';

const AT = '2026-03-10T12:00:00.000Z';
const NOW = new Date(2026, 2, 10, 12);
const sent = (extra: RecordData = {}): RecordData => ({ number: 'INV-7', status: 'Sent', total: '100.00', ...extra });
const cash = (amount: string) => ({ amount, date: '2026-03-09', method: 'Cash' });

describe('apply_payment_entry', () => {
  it.each([
    ['100.004 pays the balance in full', sent(), '100.004', { paid: '100.00', balance: '0.00', status: 'Paid' }],
    ['40 leaves a partial balance', sent(), '40', { paid: '40.00', balance: '60.00', status: 'Partial' }],
    ['1.005 rounds half-up to the cent', sent({ total: '2' }), '1.005', { paid: '1.01', balance: '0.99' }],
    ['0.1 + 0.2 stay exact', sent({ total: '0.3', paid: '0.1' }), '0.2', { paid: '0.30', status: 'Paid' }],
  ])('%s', (_, invoice, amount, expected) => {
    expect(apply_payment_entry(invoice, cash(amount), { id: 'op-1', at: AT })).toMatchObject(expected);
  });

  it.each([
    ['above the balance', sent(), cash('100.01'), 'Payment cannot exceed the remaining balance of $100.00.'],
    ['on a total of 0', sent({ total: '0' }), cash('1'), ZERO_TOTAL_REASON],
    ['on a draft', sent({ status: 'Draft' }), cash('1'), DRAFT_PAYMENT_REASON],
    ['of zero', sent(), cash('0.004'), AMOUNT_NOT_POSITIVE],
    ['without a method', sent(), { ...cash('5'), method: '  ' }, METHOD_MISSING],
    ['on 31 February', sent(), { ...cash('5'), date: '2026-02-31' }, PAYMENT_DATE_INVALID],
  ])('refuses a payment %s', (_, invoice, payment, message) => {
    expect(() => apply_payment_entry(invoice, payment)).toThrow(message);
  });

  it.each([
    [undefined, 'Payment cannot exceed the remaining balance of $1,234.50.'],
    ['EUR', 'Payment cannot exceed the remaining balance of €1,234.50.'],
    ['JPY', 'Payment cannot exceed the remaining balance of ¥1,235.'],
  ] as const)('names the balance of a refusal in the business currency (%s)', (currency, message) => {
    expect(() => apply_payment_entry(sent({ total: '1234.5' }), cash('2000'), { currency })).toThrow(message);
  });

  it('appends the entry to the stored list as it is and notes the last payment', () => {
    const stored = JSON.stringify([{ amount: '10', note: 'opening', extra: 'kept' }]);
    const next = apply_payment_entry(
      sent({ paid: '10', payment_history: stored }),
      {
        ...cash('5'),
        reference: ' chk 12 ',
        note: ' thanks ',
      },
      { id: 'op-1', at: AT },
    );
    const list = JSON.parse(next.payment_history) as Record<string, string>[];
    expect(list[0]).toEqual({ amount: '10', note: 'opening', extra: 'kept' });
    expect(list[1]).toEqual({
      id: 'op-1',
      kind: 'payment',
      amount: '5.00',
      date: '2026-03-09',
      method: 'Cash',
      reference: 'chk 12',
      note: 'thanks',
      recorded_at: AT,
    });
    expect(next).toMatchObject({ last_payment_at: AT, last_payment_date: '2026-03-09', last_payment_method: 'Cash' });
  });
});

describe('apply_payment_reversal', () => {
  const paid_in_full = (extra: RecordData = {}) =>
    apply_payment_entry(sent(extra), cash('100'), { id: 'p1', at: '2026-03-01T09:00:00.000Z' });
  const undo = { date: '2026-03-10', reason: 'Bounced check' };

  it.each([
    ['a past due date', { due_date: '2026-03-01' }, 'Overdue'],
    ['no due date', {}, 'Sent'],
    ['a due date after the reversal', { due_date: '2026-04-01' }, 'Sent'],
  ])('reversing the only payment with %s gives %s', (_, extra, status) => {
    const next = apply_payment_reversal(paid_in_full(extra), 'p1', undo, { id: 'r1', at: AT });
    expect(next).toMatchObject({
      status,
      paid: '0.00',
      balance: '100.00',
      last_payment_at: '',
      last_payment_method: '',
      last_payment_adjustment_at: AT,
      last_payment_adjustment_date: '2026-03-10',
      last_payment_adjustment_reason: 'Bounced check',
    });
    const entries = parse_payment_history(next.payment_history);
    expect(entries.map((entry) => [entry.id, entry.kind])).toEqual([
      ['p1', 'payment'],
      ['r1', 'reversal'],
    ]);
    expect(entries[1]).toMatchObject({
      method: 'Reversal',
      reverses_payment_id: 'p1',
      reversal_reason: 'Bounced check',
    });
  });

  it.each(['Draft', 'Void', 'cancelled'])('keeps the status %s', (status) => {
    const invoice = { ...paid_in_full(), status };
    expect(apply_payment_reversal(invoice, 'p1', undo).status).toBe(status);
  });

  it('leaves the last active payment as the last payment', () => {
    const twice = apply_payment_entry(paid_in_full({ total: '150' }), cash('30'), { id: 'p2', at: AT });
    const next = apply_payment_reversal(twice, 'p2', undo);
    expect(next).toMatchObject({ status: 'Partial', paid: '100.00', last_payment_at: '2026-03-01T09:00:00.000Z' });
  });

  it('reverses an entry stored without an id by its place in the list', () => {
    const history = JSON.stringify([
      { id: 'a', amount: '10' },
      { id: 'b', amount: '10' },
      { amount: '30', method: 'Check', date: '2026-02-01' },
    ]);
    const invoice = sent({ status: 'Partial', paid: '50', payment_history: history });
    expect(parse_payment_history(history)[2].id).toBe('payment-3');
    const next = apply_payment_reversal(invoice, 'payment-3', undo);
    expect(next).toMatchObject({ paid: '20.00', balance: '80.00', status: 'Partial' });
    expect(parse_payment_history(next.payment_history)[3].reverses_payment_id).toBe('payment-3');
  });

  it.each([
    [
      'a second time',
      (data: RecordData) => apply_payment_reversal(data, 'p1', undo),
      'p1',
      undo,
      PAYMENT_ALREADY_REVERSED,
    ],
    ['of an unknown entry', (data: RecordData) => data, 'nope', undo, PAYMENT_NOT_FOUND],
    ['with a bad date', (data: RecordData) => data, 'p1', { ...undo, date: '10/03/2026' }, REVERSAL_DATE_INVALID],
    ['without a reason', (data: RecordData) => data, 'p1', { ...undo, reason: ' ' }, REVERSAL_REASON_MISSING],
    ['larger than paid', (data: RecordData) => ({ ...data, paid: '60' }), 'p1', undo, REVERSAL_ABOVE_PAID],
  ])('refuses a reversal %s', (_, prepare, id, reversal, message) => {
    expect(() => apply_payment_reversal(prepare(paid_in_full()), id, reversal)).toThrow(message);
  });

  it('status_after_reversal reads only a real date prefix of the due date', () => {
    expect(status_after_reversal({ due_date: '2026-03-01T00:00' }, 0, 100, '2026-03-10')).toBe('Overdue');
    expect(status_after_reversal({ due_date: 'soon' }, 0, 100, '2026-03-10')).toBe('Sent');
  });
});

describe('is_invoice_overdue', () => {
  it.each([
    [sent({ due_date: '2026-03-09' }), true],
    [sent({ due_date: '2026-03-10' }), false],
    [sent({ due_date: '' }), false],
    [sent({ due_date: '2026-03-09', paid: '100' }), false],
    [sent({ due_date: '2026-03-09', status: 'Draft' }), false],
  ])('%j: %s', (invoice, overdue) => {
    expect(is_invoice_overdue(invoice, NOW)).toBe(overdue);
  });
});

describe('collection task builders', () => {
  const overdue = sent({ due_date: '2026-03-01', customer: ' Ada ', paid: '25' });

  it('builds a follow-up for an overdue invoice only', () => {
    expect(collection_task_for_invoice('inv-1', overdue, NOW)).toEqual({
      task: 'Follow up on overdue invoice INV-7',
      related_to: 'Ada · INV-7',
      due_date: '2026-03-10',
      priority: 'High',
      status: 'Open',
      assigned_to: 'Owner',
      source_invoice_id: 'inv-1',
      collection_task: 'true',
      collection_balance: '75.00',
      collection_customer: 'Ada',
      collection_created_at: NOW.toISOString(),
    });
    expect(collection_task_for_invoice('inv-1', { ...overdue, number: '', customer: '' }, NOW)).toMatchObject({
      task: 'Follow up on overdue invoice Invoice',
      related_to: 'Customer · Invoice',
    });
    expect(() => collection_task_for_invoice('inv-1', sent(), NOW)).toThrow(TASK_NEEDS_OVERDUE_INVOICE);
  });

  it('completes a task and reopens it with its earlier resolution kept', () => {
    const task = collection_task_for_invoice('inv-1', overdue, NOW);
    const done = complete_collection_task(task, { ...overdue, paid: '100' }, AT);
    expect(done).toMatchObject({
      status: 'Completed',
      collection_balance: '0.00',
      collection_resolution: 'Invoice paid',
      collection_resolved_at: AT,
    });
    expect(reopen_collection_task(done, overdue, '2026-03-10T08:00:00.000Z', NOW)).toMatchObject({
      status: 'Open',
      priority: 'High',
      collection_balance: '75.00',
      collection_previous_resolution: 'Invoice paid',
      collection_previous_resolved_at: AT,
      collection_resolution: '',
      collection_resolved_at: '',
      collection_reopened_at: '2026-03-10T08:00:00.000Z',
      collection_reopen_reason: 'Payment reversed',
    });
    expect(() => reopen_collection_task(done, { ...overdue, paid: '100' }, AT, NOW)).toThrow(
      REOPEN_NEEDS_OVERDUE_INVOICE,
    );
  });

  it('finds the first open collection task of the invoice', () => {
    const row = (id: string, data: RecordData) => ({
      id,
      workspace_id: 'w',
      module_id: 'tasks',
      data_json: JSON.stringify(data),
      created_at: '',
      updated_at: '',
    });
    const tasks = [
      row('other', { collection_task: 'true', source_invoice_id: 'inv-2', status: 'Open' }),
      row('closed', { collection_task: 'true', source_invoice_id: 'inv-1', status: ' Done ' }),
      row('plain', { source_invoice_id: 'inv-1', status: 'Open' }),
      row('open', { collection_task: 'true', source_invoice_id: 'inv-1', status: 'Waiting' }),
    ];
    expect(find_collection_task(tasks, 'inv-1')?.id).toBe('open');
    expect(find_collection_task(tasks.slice(0, 3), 'inv-1')).toBeNull();
  });
});
