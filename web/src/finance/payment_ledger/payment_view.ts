// What the payment dialog and the customer statement show of an invoice's ledger, apart from
// how they draw it: the history newest first, its counts, the statement's rows (never a note
// or a reason) and the paid amount recorded before the ledger existed.
import type { RecordData } from '../../data/types';
import { cents_number, to_cents } from '../../money/cents';
import { read_ledger_money } from '../money_readers';
import { reversed_payment } from './ledger_steps';
import { invoice_payment_state } from './payment_state';
import { active_payments, parse_payment_history, type PaymentHistoryEntry } from './payment_history';

export const NO_ENTRIES_TEXT =
  'No detailed payment entries have been recorded yet. Existing Paid amounts are preserved as the opening balance.';

/** One line of the dialog's history. */
export interface HistoryLine {
  entry: PaymentHistoryEntry;
  /** "Cash", or "Reversal of Cash" for a reversal. */
  activity: string;
  /** The amount, negative for a reversal. */
  amount: number;
  /** "Reference: …" when the entry has one. */
  reference: string;
  /** The note, or "Reason: …" for a reversal. */
  detail: string;
  /** For payments: whether a reversal points to it. */
  reversed: boolean;
}

/** An entry's amount as money, to the cent: stored "$60" reads 60. */
export function entry_amount(entry: PaymentHistoryEntry): number {
  return cents_number(to_cents(read_ledger_money(entry.amount)));
}

/** The dialog's history, newest first. */
export function history_lines(entries: readonly PaymentHistoryEntry[]): HistoryLine[] {
  const payments = new Map<string, PaymentHistoryEntry>();
  const reversed = new Set<string>();
  for (const entry of entries) {
    if (entry.kind === 'payment' && !payments.has(entry.id)) payments.set(entry.id, entry);
    if (entry.kind === 'reversal') reversed.add(entry.reverses_payment_id ?? '');
  }
  return entries
    .map((entry): HistoryLine => {
      const is_reversal = entry.kind === 'reversal';
      const original = is_reversal ? payments.get(entry.reverses_payment_id ?? '') : undefined;
      return {
        entry,
        activity: is_reversal ? `Reversal${original ? ` of ${original.method}` : ''}` : entry.method,
        amount: is_reversal ? -entry_amount(entry) : entry_amount(entry),
        reference: entry.reference.trim() ? `Reference: ${entry.reference}` : '',
        detail: is_reversal ? `Reason: ${entry.reversal_reason ?? ''}` : entry.note,
        reversed: !is_reversal && reversed.has(entry.id),
      };
    })
    .reverse();
}

/** "<a> active payments · <e> ledger entries", singular for a count of one. */
export function history_counts(entries: readonly PaymentHistoryEntry[]): string {
  const active = active_payments(entries).length;
  return `${active} active ${active === 1 ? 'payment' : 'payments'} · ${entries.length} ledger ${
    entries.length === 1 ? 'entry' : 'entries'
  }`;
}

/** A business date shown as a local date (at midday of that day); other text as it is; "—" when empty. */
export function shown_entry_date(date: string, locale?: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  if (!match) return date.trim() || '—';
  const day = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
  return Number.isNaN(day.getTime()) ? date : day.toLocaleDateString(locale);
}

/** One row of the customer statement. */
export interface StatementRow {
  key: string;
  date: string;
  activity: string;
  reference: string;
  amount: number;
}

/** Paid amounts recorded before the ledger existed: what `paid` holds beyond the active entries. */
export function prior_recorded_payments(data: RecordData, entries: readonly PaymentHistoryEntry[]): number {
  let net = 0n;
  for (const entry of entries) {
    const cents = to_cents(read_ledger_money(entry.amount));
    net += entry.kind === 'reversal' ? -cents : cents;
  }
  const prior = to_cents(read_ledger_money(data.paid)) - net;
  return prior > 0n ? cents_number(prior) : 0;
}

/** The statement's rows: the prior amount first (when any), then every entry in list order. */
export function statement_rows(data: RecordData): StatementRow[] {
  const entries = parse_payment_history(data.payment_history);
  const rows: StatementRow[] = [];
  const prior = prior_recorded_payments(data, entries);
  if (prior > 0) {
    rows.push({ key: 'prior', date: 'Prior', activity: 'Prior recorded payments', reference: '—', amount: prior });
  }
  for (const entry of entries) {
    const is_reversal = entry.kind === 'reversal';
    const original = reversed_payment(entries, entry);
    rows.push({
      key: entry.id,
      date: entry.date,
      activity: is_reversal
        ? original
          ? `Payment reversal · ${original.method}`
          : 'Payment reversal'
        : entry.method || 'Payment',
      reference: entry.reference.trim() || '—',
      amount: is_reversal ? -entry_amount(entry) : entry_amount(entry),
    });
  }
  return rows;
}

function number_of(data: RecordData): string {
  const value = data.number;
  return (typeof value === 'string' ? value.trim() : '') || 'Invoice';
}

/** The page's notice after a payment was recorded. */
export function payment_notice(data: RecordData, completed_tasks: number, money: (amount: number) => string): string {
  const state = invoice_payment_state(data);
  const tasks =
    completed_tasks > 0
      ? ` ${completed_tasks} linked collection ${completed_tasks === 1 ? 'task' : 'tasks'} completed.`
      : '';
  return `${number_of(data)} updated: ${money(state.paid)} paid, ${money(state.balance)} remaining.${tasks}`;
}

/** The page's notice after a payment was reversed. */
export function reversal_notice(data: RecordData, reopened_tasks: number, money: (amount: number) => string): string {
  const state = invoice_payment_state(data);
  const tasks =
    reopened_tasks > 0 ? ` ${reopened_tasks} collection ${reopened_tasks === 1 ? 'task' : 'tasks'} reopened.` : '';
  return (
    `${number_of(data)} payment reversed: ${money(state.paid)} remains recorded as paid and ${money(state.balance)} is due.` +
    `${tasks} The original payment remains in the audit trail.`
  );
}
