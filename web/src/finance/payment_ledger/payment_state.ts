// What an invoice's ledger allows: whether a payment may be recorded, and the guards that keep
// edits and deletions of an invoice consistent with the payments recorded on it.
import type { RecordData } from '../../data/types';
import { cents_number, to_cents } from '../../money/cents';
import type { CurrencyCode } from '../../money/currency';
import { format_money } from '../../money/money_format';
import { read_ledger_money } from '../money_readers';
import { has_history_entries, parse_payment_history } from './payment_history';

export interface InvoicePaymentState {
  total: number;
  paid: number;
  balance: number;
  /** Whether a payment may be recorded now. */
  allowed: boolean;
  /** Why not, when not allowed; else empty. */
  reason: string;
}

/** The answer of a guard: allowed, or refused with the sentence to show. */
export type GuardResult = { allowed: true } | { allowed: false; reason: string };

export const DRAFT_PAYMENT_REASON = 'Finalize or send the invoice before recording payment.';
export const VOID_PAYMENT_REASON = 'Payments cannot be recorded on a void or cancelled invoice.';
export const ZERO_TOTAL_REASON = 'Invoice total must be greater than zero.';
export const NO_BALANCE_REASON = 'This invoice has no remaining balance.';
export const DELETE_WITH_HISTORY_REASON =
  'This invoice has recorded payment history. Keep the invoice for the financial audit trail; correct or void it instead of deleting it.';
export const STATUS_WITH_HISTORY_REASON =
  'This invoice has recorded payment history. Keep its status as Sent, Partial, Paid, or Overdue so the invoice and payment ledger stay consistent.';

const CLOSED_STATUSES = new Set(['void', 'cancelled', 'canceled']);
const LEDGER_STATUSES = new Set(['sent', 'partial', 'paid', 'overdue']);
const LAST_PAYMENT_KEYS = ['last_payment_at', 'last_payment_date', 'last_payment_method'];

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

function folded_status(data: RecordData): string {
  return text(data, 'status').trim().toLowerCase();
}

/** The invoice's total in cents: the first non-empty of `total`, `amount`, `subtotal`. */
function total_cents(data: RecordData): bigint {
  const source = ['total', 'amount', 'subtotal'].map((key) => text(data, key)).find((value) => value.trim() !== '');
  return to_cents(read_ledger_money(source ?? ''));
}

/** An amount in a ledger message, in the business's currency: "$1,200.00", "€1,200.00". */
export function ledger_amount(amount: number, currency: CurrencyCode): string {
  return format_money(amount, currency);
}

/** Total, paid and balance of an invoice, to the cent, and whether a payment may be recorded. */
export function invoice_payment_state(data: RecordData): InvoicePaymentState {
  const total = total_cents(data);
  const stored_paid = to_cents(read_ledger_money(text(data, 'paid')));
  const paid = total === 0n || stored_paid < total ? stored_paid : total;
  const balance = total - paid > 0n ? total - paid : 0n;
  const status = folded_status(data);
  let reason = '';
  if (status === 'draft') reason = DRAFT_PAYMENT_REASON;
  else if (CLOSED_STATUSES.has(status)) reason = VOID_PAYMENT_REASON;
  else if (total <= 0n) reason = ZERO_TOTAL_REASON;
  else if (balance <= 0n) reason = NO_BALANCE_REASON;
  return {
    total: cents_number(total),
    paid: cents_number(paid),
    balance: cents_number(balance),
    allowed: reason === '',
    reason,
  };
}

/** Whether the invoice has ledger history: paid above 0, history entries, or a last payment noted. */
function has_ledger_history(data: RecordData): boolean {
  return (
    read_ledger_money(text(data, 'paid')) > 0 ||
    has_history_entries(data.payment_history) ||
    LAST_PAYMENT_KEYS.some((key) => text(data, key).trim() !== '')
  );
}

/** An invoice with ledger history is kept for the audit trail. */
export function invoice_delete_guard(data: RecordData): GuardResult {
  return has_ledger_history(data) ? { allowed: false, reason: DELETE_WITH_HISTORY_REASON } : { allowed: true };
}

/**
 * An edit may not lower the total below what is recorded as paid (named in the business's
 * currency), nor move an invoice with ledger history out of the statuses the ledger works with.
 */
export function invoice_edit_guard(stored: RecordData, next: RecordData, currency: CurrencyCode): GuardResult {
  const paid = to_cents(read_ledger_money(text(stored, 'paid')));
  // Both sides are compared to the cent, so a difference of half a cent or less reads as none.
  if (paid > total_cents(next)) {
    const shown = ledger_amount(cents_number(paid), currency);
    return {
      allowed: false,
      reason: `Invoice total cannot be reduced below the ${shown} already recorded as paid. Keep the total at least ${shown} or correct the payment history first.`,
    };
  }
  if (has_ledger_history(stored) && !LEDGER_STATUSES.has(folded_status(next))) {
    return { allowed: false, reason: STATUS_WITH_HISTORY_REASON };
  }
  return { allowed: true };
}

export type PaymentButtonLabel = 'Record payment' | 'Record / history' | 'Payment history';

/** The payment action of an invoice row, or null when there is nothing to record or show. */
export function payment_button_label(data: RecordData): PaymentButtonLabel | null {
  const allowed = invoice_payment_state(data).allowed;
  const has_entries = parse_payment_history(data.payment_history).length > 0;
  if (allowed) return has_entries ? 'Record / history' : 'Record payment';
  return has_entries ? 'Payment history' : null;
}
