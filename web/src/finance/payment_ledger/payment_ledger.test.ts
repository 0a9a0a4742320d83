import { describe, expect, it } from 'vitest';
import { active_payments, is_payment_reversed, parse_payment_history } from './payment_history';
import {
  DELETE_WITH_HISTORY_REASON,
  DRAFT_PAYMENT_REASON,
  NO_BALANCE_REASON,
  STATUS_WITH_HISTORY_REASON,
  VOID_PAYMENT_REASON,
  ZERO_TOTAL_REASON,
  invoice_delete_guard,
  invoice_edit_guard,
  invoice_payment_state,
  payment_button_label,
} from './payment_state';

const history = (...entries: unknown[]) => JSON.stringify(entries);
const payment = { id: 'p1', kind: 'payment', amount: '40.00', date: '2026-01-05', method: 'Cash' };

describe('parse_payment_history', () => {
  it.each([
    ['blank', ''],
    ['not JSON', '{oops'],
    ['an object, not a list', '{"amount":"5"}'],
  ])('reads %s as no entries', (_, text) => {
    expect(parse_payment_history(text)).toEqual([]);
  });

  it('skips non-objects and amounts not above zero, and names entries without an id by place', () => {
    const entries = parse_payment_history(
      history('x', { amount: '0' }, { amount: '12.50' }, { kind: 'reversal', amount: '12.50', note: 'typo' }, payment),
    );
    expect(entries.map((entry) => [entry.id, entry.kind, entry.method])).toEqual([
      ['payment-3', 'payment', 'Other'],
      ['reversal-4', 'reversal', 'Reversal'],
      ['p1', 'payment', 'Cash'],
    ]);
    expect(entries[1].reversal_reason).toBe('typo');
  });

  it('tells active payments from reversed ones', () => {
    const entries = parse_payment_history(
      history(
        payment,
        { id: 'p2', amount: '5' },
        { id: 'r1', kind: 'reversal', amount: '40', reverses_payment_id: 'p1' },
      ),
    );
    expect(is_payment_reversed(entries, 'p1')).toBe(true);
    expect(active_payments(entries).map((entry) => entry.id)).toEqual(['p2']);
  });
});

describe('invoice_payment_state', () => {
  it.each([
    [{ status: 'Draft', total: '100' }, false, DRAFT_PAYMENT_REASON],
    [{ status: ' void ', total: '100' }, false, VOID_PAYMENT_REASON],
    [{ status: 'Canceled', total: '100' }, false, VOID_PAYMENT_REASON],
    [{ status: 'Sent', total: '0' }, false, ZERO_TOTAL_REASON],
    [{ status: 'Sent', total: '100', paid: '100' }, false, NO_BALANCE_REASON],
    [{ status: 'Sent', total: '100', paid: '40' }, true, ''],
  ])('%j allowed %s', (data, allowed, reason) => {
    expect(invoice_payment_state(data)).toMatchObject({ allowed, reason });
  });

  it('reads the first non-empty total, caps paid at it and rounds to cents', () => {
    expect(invoice_payment_state({ total: '', amount: 'USD 1,200.005', paid: '1300', status: 'Sent' })).toMatchObject({
      total: 1200.01,
      paid: 1200.01,
      balance: 0,
    });
    expect(invoice_payment_state({ subtotal: '-5', paid: '3' })).toMatchObject({ total: 0, paid: 3, balance: 0 });
  });
});

describe('invoice guards', () => {
  it.each([
    [{}, true],
    [{ paid: '0.00', payment_history: '[]' }, true],
    [{ paid: '0.01' }, false],
    [{ payment_history: history(payment) }, false],
    [{ payment_history: 'garbled' }, false],
    [{ payment_history: '   ' }, true],
    [{ last_payment_method: 'Cash' }, false],
  ])('delete of %j allowed %s', (data, allowed) => {
    expect(invoice_delete_guard(data)).toEqual(allowed ? { allowed } : { allowed, reason: DELETE_WITH_HISTORY_REASON });
  });

  it.each([
    ['USD', '$1,200.00'],
    ['EUR', '€1,200.00'],
    ['JPY', '¥1,200'],
  ] as const)('refuses a total below the recorded paid amount, named in %s', (currency, shown) => {
    expect(invoice_edit_guard({ paid: '1200' }, { total: '1199.99', status: 'Sent' }, currency)).toEqual({
      allowed: false,
      reason: `Invoice total cannot be reduced below the ${shown} already recorded as paid. Keep the total at least ${shown} or correct the payment history first.`,
    });
    expect(invoice_edit_guard({ paid: '100' }, { total: '99.996', status: 'Sent' }, currency)).toEqual({
      allowed: true,
    });
  });

  it.each([
    ['Draft', false],
    ['Void', false],
    [' partial ', true],
    ['Overdue', true],
  ])('an invoice with history may move to %j: %s', (status, allowed) => {
    const stored = { paid: '10', total: '50', status: 'Partial' };
    expect(invoice_edit_guard(stored, { total: '50', status }, 'USD')).toEqual(
      allowed ? { allowed } : { allowed, reason: STATUS_WITH_HISTORY_REASON },
    );
  });
});

describe('payment_button_label', () => {
  it.each([
    [{ status: 'Sent', total: '100' }, 'Record payment'],
    [{ status: 'Partial', total: '100', paid: '40', payment_history: history(payment) }, 'Record / history'],
    [{ status: 'Paid', total: '40', paid: '40', payment_history: history(payment) }, 'Payment history'],
    [{ status: 'Draft', total: '100' }, null],
  ])('%j -> %j', (data, label) => {
    expect(payment_button_label(data)).toBe(label);
  });
});
