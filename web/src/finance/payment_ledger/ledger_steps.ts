// The pure steps of the payment ledger: recording a payment and reversing one each answer the
// invoice's new data, with `paid`, `balance`, `status` and the history moved together. All
// amounts are counted in whole cents, so sums and balances are exact.
import { local_date_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { is_calendar_date } from '../../import/financial_csv/parse_module_csv';
import { cents_text, to_cents } from '../../money/cents';
import { DEFAULT_CURRENCY, type CurrencyCode } from '../../money/currency';
import { read_ledger_money } from '../money_readers';
import {
  active_payments,
  is_payment_reversed,
  parse_payment_history,
  type PaymentHistoryEntry,
} from './payment_history';
import { invoice_payment_state, ledger_amount } from './payment_state';

export const AMOUNT_NOT_POSITIVE = 'Payment amount must be greater than zero.';
export const METHOD_MISSING = 'Choose a payment method.';
export const PAYMENT_DATE_INVALID = 'Enter a valid payment date.';
export const PAYMENT_NOT_FOUND = 'The payment entry could not be found in this invoice history.';
export const PAYMENT_ALREADY_REVERSED = 'This payment has already been reversed.';
export const REVERSAL_DATE_INVALID = 'Enter a valid reversal date.';
export const REVERSAL_REASON_MISSING = 'Enter a reason for the payment reversal.';
export const REVERSAL_ABOVE_PAID =
  'This payment cannot be reversed because the invoice paid total is already lower than the payment entry. Review the invoice history before making another correction.';

/** The methods a payment may be recorded with, in the order the dialog offers them. */
export const invoice_payment_methods = [
  'Cash',
  'Check',
  'ACH / bank transfer',
  'Zelle',
  'Venmo',
  'Cash App',
  'External card payment',
  'PayPal (record only)',
  'Square (record only)',
  'Other / manual payment',
] as const;

export const DEFAULT_PAYMENT_METHOD = invoice_payment_methods[2];

/** A payment as the dialog enters it. */
export interface PaymentInput {
  amount: string;
  date: string;
  method: string;
  reference?: string;
  note?: string;
}

/** A reversal as the dialog enters it. */
export interface ReversalInput {
  date: string;
  reason: string;
}

/**
 * The id and time of a ledger write, new ones made when absent, and the business's currency its
 * refusals name amounts in (US dollars for an invoice outside any business).
 */
export interface EntryOptions {
  id?: string;
  at?: string;
  currency?: CurrencyCode;
}

const CLOSED_STATUSES = new Set(['draft', 'void', 'cancelled', 'canceled']);

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

/** The first ten characters of a date text when they form `YYYY-MM-DD`, else empty. */
function date_part(value: string): string {
  const head = value.slice(0, 10);
  return /^\d{4}-\d{2}-\d{2}$/.test(head) ? head : '';
}

function money_cents(value: unknown): bigint {
  return to_cents(read_ledger_money(value));
}

function non_negative(cents: bigint): bigint {
  return cents > 0n ? cents : 0n;
}

/** The stored history as a list to append to: its raw items, so nothing stored is rewritten. */
function stored_items(data: RecordData): unknown[] {
  try {
    const parsed: unknown = JSON.parse(text(data, 'payment_history'));
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** Whether a payment may still be recorded and the due date lies before today's local date. */
export function is_invoice_overdue(data: RecordData, now: Date = new Date()): boolean {
  if (!invoice_payment_state(data).allowed) return false;
  const due = date_part(text(data, 'due_date'));
  return due !== '' && due < local_date_text(now);
}

/** The invoice with one more payment entry, its paid total, balance and status moved with it. */
export function apply_payment_entry(data: RecordData, payment: PaymentInput, options: EntryOptions = {}): RecordData {
  const state = invoice_payment_state(data);
  if (!state.allowed) throw new Error(state.reason);
  const amount = money_cents(payment.amount);
  if (amount <= 0n) throw new Error(AMOUNT_NOT_POSITIVE);
  const total = to_cents(state.total);
  const paid = to_cents(state.paid);
  const balance = to_cents(state.balance);
  if (amount > balance)
    throw new Error(
      `Payment cannot exceed the remaining balance of ${ledger_amount(state.balance, options.currency ?? DEFAULT_CURRENCY)}.`,
    );
  const method = (payment.method ?? '').trim();
  if (method === '') throw new Error(METHOD_MISSING);
  const date = (payment.date ?? '').trim();
  if (!is_calendar_date(date)) throw new Error(PAYMENT_DATE_INVALID);

  const entry = {
    id: options.id || crypto.randomUUID(),
    kind: 'payment',
    amount: cents_text(amount),
    date,
    method,
    reference: (payment.reference ?? '').trim(),
    note: (payment.note ?? '').trim(),
    recorded_at: options.at || new Date().toISOString(),
  };
  const new_paid = paid + amount < total ? paid + amount : total;
  const new_balance = non_negative(total - new_paid);
  return {
    ...data,
    paid: cents_text(new_paid),
    balance: cents_text(new_balance),
    status: new_balance <= 0n ? 'Paid' : 'Partial',
    payment_history: JSON.stringify([...stored_items(data), entry]),
    last_payment_at: entry.recorded_at,
    last_payment_date: entry.date,
    last_payment_method: entry.method,
  };
}

/**
 * The status after a reversal: draft, void and cancelled invoices keep theirs; otherwise Paid,
 * Partial, Overdue (due before the reversal date) or Sent, from what remains paid.
 */
export function status_after_reversal(
  data: RecordData,
  new_paid: number,
  new_balance: number,
  reversal_date: string,
): string {
  const stored = text(data, 'status');
  if (CLOSED_STATUSES.has(stored.trim().toLowerCase())) return stored;
  if (new_balance <= 0) return 'Paid';
  if (new_paid > 0) return 'Partial';
  const due = date_part(text(data, 'due_date'));
  return due !== '' && due < reversal_date ? 'Overdue' : 'Sent';
}

/** The payment an entry of the history reverses, when it is a reversal and the payment is found. */
export function reversed_payment(
  entries: readonly PaymentHistoryEntry[],
  reversal: PaymentHistoryEntry,
): PaymentHistoryEntry | undefined {
  if (reversal.kind !== 'reversal') return undefined;
  return entries.find((entry) => entry.kind === 'payment' && entry.id === reversal.reverses_payment_id);
}

/**
 * The invoice with a reversal entry pointing to one of its payments. The payment stays in the
 * history; the paid total drops by its amount. It works whatever the invoice's status.
 */
export function apply_payment_reversal(
  data: RecordData,
  payment_id: string,
  reversal: ReversalInput,
  options: EntryOptions = {},
): RecordData {
  const entries = parse_payment_history(data.payment_history);
  const payment = entries.find((entry) => entry.kind === 'payment' && entry.id === payment_id);
  if (!payment) throw new Error(PAYMENT_NOT_FOUND);
  if (is_payment_reversed(entries, payment_id)) throw new Error(PAYMENT_ALREADY_REVERSED);
  const date = (reversal.date ?? '').trim();
  if (!is_calendar_date(date)) throw new Error(REVERSAL_DATE_INVALID);
  const reason = (reversal.reason ?? '').trim();
  if (reason === '') throw new Error(REVERSAL_REASON_MISSING);
  const state = invoice_payment_state(data);
  const amount = money_cents(payment.amount);
  const paid = to_cents(state.paid);
  if (amount > paid) throw new Error(REVERSAL_ABOVE_PAID);

  const entry = {
    id: options.id || crypto.randomUUID(),
    kind: 'reversal',
    amount: cents_text(amount),
    date,
    method: 'Reversal',
    reference: payment.reference,
    note: reason,
    recorded_at: options.at || new Date().toISOString(),
    reverses_payment_id: payment.id,
    reversal_reason: reason,
  };
  const history = JSON.stringify([...stored_items(data), entry]);
  const new_paid = non_negative(paid - amount);
  const new_balance = non_negative(to_cents(state.total) - new_paid);
  const last = active_payments(history).at(-1);
  return {
    ...data,
    paid: cents_text(new_paid),
    balance: cents_text(new_balance),
    status: status_after_reversal(data, Number(cents_text(new_paid)), Number(cents_text(new_balance)), date),
    payment_history: history,
    last_payment_at: last?.recorded_at ?? '',
    last_payment_date: last?.date ?? '',
    last_payment_method: last?.method ?? '',
    last_payment_adjustment_at: entry.recorded_at,
    last_payment_adjustment_date: date,
    last_payment_adjustment_reason: reason,
  };
}
