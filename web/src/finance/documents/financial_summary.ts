// The figures above the financial table, over all records of the module (not only those the
// search shows): amounts in whole cents, and the customers with the most activity. The money of
// each record is read once: after a save only the saved record's row is new, so working the
// figures out again over tens of thousands of records adds up what was read before.
import type { RecordData } from '../../data/types';
import { cents_number, to_cents } from '../../money/cents';
import { read_document_money } from '../money_readers';
import type { FinancialModuleId } from './financial_modules';

export interface FinancialSummary {
  /** Sum of total (else amount); invoices leave out void and cancelled ones. */
  amount: number;
  /** Invoices: sum of paid. */
  paid: number;
  /** Invoices: sum of what is left to pay, void and cancelled invoices left out. */
  outstanding: number;
  /** Quotes: sum of the accepted quotes. */
  acceptedValue: number;
  records: number;
}

export interface CustomerActivity {
  key: string;
  label: string;
  count: number;
  amount: number;
  paid: number;
  balance: number;
}

const CLOSED_INVOICE_STATUSES = new Set(['void', 'cancelled', 'canceled']);
const TOP_CUSTOMERS = 6;

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

function cents(value: string): bigint {
  return to_cents(read_document_money(value));
}

/** A document's amount: its total, else its amount, in cents. */
function document_cents(data: RecordData): bigint {
  const total = text(data, 'total');
  return cents(total.trim() !== '' ? total : text(data, 'amount'));
}

/** A void or cancelled invoice bills nothing. */
export function is_closed_invoice(data: RecordData): boolean {
  return CLOSED_INVOICE_STATUSES.has(text(data, 'status').trim().toLowerCase());
}

/** What the figures take from one record, in cents. */
export interface RecordFigures {
  value: bigint;
  paid: bigint;
  balance: bigint;
  closed: boolean;
  accepted: boolean;
}

// By the data of a record as listed: a record's data is never changed in place (a save lists a
// new row), so what was read from it holds as long as the row does.
const read_figures = new WeakMap<RecordData, RecordFigures>();

export function figures_of(data: RecordData): RecordFigures {
  let figures = read_figures.get(data);
  if (!figures) {
    figures = {
      value: document_cents(data),
      paid: cents(text(data, 'paid')),
      balance: cents(text(data, 'balance')),
      closed: is_closed_invoice(data),
      accepted: text(data, 'status') === 'Accepted',
    };
    read_figures.set(data, figures);
  }
  return figures;
}

export function financial_summary(module_id: string, rows: readonly RecordData[]): FinancialSummary {
  let amount = 0n;
  let paid = 0n;
  let outstanding = 0n;
  let accepted = 0n;
  for (const data of rows) {
    const figures = figures_of(data);
    const value = figures.value;
    if (module_id === 'invoices') {
      paid += figures.paid;
      if (figures.closed) continue;
      if (value - figures.paid > 0n) outstanding += value - figures.paid;
    }
    if (module_id === 'quotes' && figures.accepted) accepted += value;
    amount += value;
  }
  return {
    amount: cents_number(amount),
    paid: cents_number(paid),
    outstanding: cents_number(outstanding),
    acceptedValue: cents_number(accepted),
    records: rows.length,
  };
}

interface Group {
  key: string;
  label: string;
  count: number;
  amount: bigint;
  paid: bigint;
  balance: bigint;
}

/** The customer a record's activity counts for: its linked contact, else its customer's name. */
export function customer_group_key(data: RecordData): string {
  return text(data, 'contact_id') || text(data, 'customer') || 'unlinked';
}

/** How a customer's group is labelled: the customer of its first record. */
export function customer_group_label(data: RecordData): string {
  return text(data, 'customer') || 'Unlinked customer';
}

/** How many customers the top customer activity shows. */
export const TOP_CUSTOMERS_SHOWN = TOP_CUSTOMERS;

/** The six customers with the largest sums, largest first (quotes and invoices). */
export function top_customer_activity(rows: readonly RecordData[]): CustomerActivity[] {
  const groups = new Map<string, Group>();
  for (const data of rows) {
    const key = customer_group_key(data);
    let group = groups.get(key);
    if (!group) {
      group = {
        key,
        label: customer_group_label(data),
        count: 0,
        amount: 0n,
        paid: 0n,
        balance: 0n,
      };
      groups.set(key, group);
    }
    const figures = figures_of(data);
    group.count += 1;
    group.amount += figures.value;
    group.paid += figures.paid;
    group.balance += figures.balance;
  }
  return [...groups.values()]
    .sort((a, b) => (a.amount === b.amount ? 0 : a.amount > b.amount ? -1 : 1))
    .slice(0, TOP_CUSTOMERS)
    .map((group) => ({
      key: group.key,
      label: group.label,
      count: group.count,
      amount: cents_number(group.amount),
      paid: cents_number(group.paid),
      balance: cents_number(group.balance),
    }));
}

const AMOUNT_LABEL: Record<FinancialModuleId, string> = {
  expenses: 'Total expenses',
  quotes: 'Total quoted',
  invoices: 'Total invoiced',
};

/**
 * The summary cards of a module, each a label and its figure; every figure reads "…" while the
 * records are still being listed (`summary` null).
 */
export function financial_summary_cards(
  module_id: FinancialModuleId,
  summary: FinancialSummary | null,
  money: (amount: number) => string,
): { label: string; value: string }[] {
  const figure = (value: (summary: FinancialSummary) => number, shown: (value: number) => string = money) =>
    summary ? shown(value(summary)) : '…';
  const cards = [{ label: AMOUNT_LABEL[module_id], value: figure((s) => s.amount) }];
  if (module_id === 'invoices') {
    cards.push({ label: 'Paid', value: figure((s) => s.paid) });
    cards.push({ label: 'Outstanding', value: figure((s) => s.outstanding) });
  }
  if (module_id === 'quotes') cards.push({ label: 'Accepted value', value: figure((s) => s.acceptedValue) });
  cards.push({ label: 'Records', value: figure((s) => s.records, String) });
  return cards;
}
