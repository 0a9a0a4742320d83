// Supplier bills in shared mode: amounts in whole minor units of the bill's currency (parsed from
// the digits as typed), the derived balances and status of a bill, the request of each of the ten
// actions built from the dialog's entries, the saved request read back, and whether the hosted
// answer confirms it.
import { currency_minor_units } from '../money/currency';
import { is_request_id, new_request_id } from './saved_request';

export const AMOUNT_LIMIT = 'Enter a positive amount within the supported limit.';
export const AMOUNT_DECIMALS = 'Enter an amount with no more than two decimal places.';
export const AMOUNT_WHOLE_YEN = 'Enter a whole-yen amount.';
export const DATE_INVALID = 'Enter a valid date.';
export const SAVED_BILL_UNREADABLE = 'This saved request could not be read. Keep browser data and contact support.';
export const SAVED_TRANSFER_UNREADABLE =
  'The saved credit application could not be read. Keep browser data and contact support.';
export const BILL_NOT_CONFIRMED = 'The result was not confirmed. Retry the saved request.';
export const TRANSFER_NOT_CONFIRMED = 'The credit application was not confirmed. Retry the saved request.';

const MAX_MINOR = 1_000_000_000;

export interface SupplierBill {
  id: string;
  status: string;
  version: number;
  invoice_number: string;
  due_date: string;
  currency: string;
  total_minor: number;
  paid_minor: number;
  credited_minor?: number;
  refunded_minor?: number;
  credit_out_minor?: number;
  credit_in_minor?: number;
}

export const BILL_ACTIONS = [
  'create',
  'record_payment',
  'record_credit',
  'record_refund',
  'transfer_credit',
  'reverse_payment',
  'reverse_credit',
  'reverse_refund',
  'reverse_transfer',
  'void_bill',
] as const;
export type BillAction = (typeof BILL_ACTIONS)[number];

export interface SupplierBillRequest {
  id: string;
  action: BillAction;
  [field: string]: unknown;
}

/** The browser key of the saved supplier-bill request of a user in a business. */
export function supplier_bill_key(user_id: string, workspace_id: string): string {
  return `ostrabel.supplier-bills.${user_id}.${workspace_id}.v1`;
}

/** An amount typed in major units, as whole minor units of the currency. */
export function parse_money_minor(text: string, currency: string): number {
  const units = currency_minor_units(currency);
  const pattern = units === 1 ? /^(\d+)()$/ : /^(\d+)(?:\.(\d{1,2}))?$/;
  const match = pattern.exec(text.trim());
  if (!match) throw new Error(currency.toUpperCase() === 'JPY' ? AMOUNT_WHOLE_YEN : AMOUNT_DECIMALS);
  const major = match[1].replace(/^0+(?=\d)/, '');
  // More digits than the limit allows never reach a number.
  if (major.length > 10) throw new Error(AMOUNT_LIMIT);
  const minor = Number(major) * units + (units === 1 ? 0 : Number((match[2] || '').padEnd(2, '0')));
  if (!Number.isSafeInteger(minor) || minor < 1 || minor > MAX_MINOR) throw new Error(AMOUNT_LIMIT);
  return minor;
}

/** A YYYY-MM-DD date that exists in the calendar. */
export function check_date(text: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) throw new Error(DATE_INVALID);
  const date = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3])));
  if (Number.isNaN(date.getTime()) || date.toISOString().slice(0, 10) !== text) throw new Error(DATE_INVALID);
  return text;
}

const amount = (value: number | undefined) => value ?? 0;

/** total - paid - credited + refunded + credit out - credit in; 0 for a voided bill. */
export function supplier_bill_balance_minor(bill: SupplierBill): number {
  if (bill.status === 'void') return 0;
  return (
    bill.total_minor -
    bill.paid_minor -
    amount(bill.credited_minor) +
    amount(bill.refunded_minor) +
    amount(bill.credit_out_minor) -
    amount(bill.credit_in_minor)
  );
}

export const supplier_bill_due_minor = (bill: SupplierBill) => Math.max(0, supplier_bill_balance_minor(bill));
export const supplier_credit_owed_minor = (bill: SupplierBill) => Math.max(0, -supplier_bill_balance_minor(bill));

/** The status label of a bill on a day (YYYY-MM-DD). */
export function supplier_bill_status(bill: SupplierBill, today: string): string {
  const due = supplier_bill_due_minor(bill);
  const overdue = bill.due_date < today;
  if (bill.status === 'void') return 'Voided';
  if (supplier_credit_owed_minor(bill) > 0) return 'Credit owed by supplier';
  if (due === 0 && amount(bill.refunded_minor) > 0) return 'Settled · refund recorded';
  if (due === 0 && [bill.credited_minor, bill.credit_in_minor, bill.credit_out_minor].some((v) => amount(v) > 0)) {
    return 'Settled with credit';
  }
  if (bill.paid_minor === bill.total_minor) return 'Paid (recorded)';
  if (amount(bill.credited_minor) > 0) return overdue ? 'Overdue · credit applied' : 'Credit applied · balance due';
  if (overdue) return bill.paid_minor > 0 ? 'Overdue · partially paid' : 'Overdue';
  return bill.paid_minor > 0 ? 'Partially paid' : 'Unpaid';
}

/** What the dialog holds when an action is confirmed. */
export interface BillEntries {
  action: BillAction | '';
  /** The order of a new bill, as answered by `order`. */
  order?: { order: { id: string; updated_at: string }; currency: string } | null;
  /** The open bill. */
  bill?: SupplierBill | null;
  supplier_id?: string;
  invoice_number?: string;
  invoice_date?: string;
  due_date?: string;
  notes?: string;
  amount?: string;
  date?: string;
  method?: string;
  reference?: string;
  reason?: string;
  confirmed?: boolean;
  /** The chosen bill to apply credit to, from the eligible bills loaded. */
  target?: SupplierBill | null;
  /** The entry being reversed. */
  entry_id?: string;
  /** The transfer being reversed: its target and that bill's version. */
  transfer?: { id: string; target_bill_id: string; target_version: number } | null;
}

const trimmed = (text: string | undefined) => (text ?? '').trim();

function require_reason(entries: BillEntries): string {
  const reason = trimmed(entries.reason);
  if (reason.length < 3) throw new Error('Explain why this record needs correcting.');
  return reason;
}

/** The request of the chosen action, checked in the dialog's order. */
export function build_supplier_bill_request(entries: BillEntries): SupplierBillRequest {
  const id = new_request_id();
  if (entries.action === 'create') {
    const order = entries.order;
    const invoice_number = trimmed(entries.invoice_number);
    if (!order || !entries.supplier_id || !invoice_number) {
      throw new Error('Choose the supplier and enter their invoice number.');
    }
    const invoice_date = check_date(entries.invoice_date ?? '');
    const due_date = check_date(entries.due_date ?? '');
    if (due_date < invoice_date) throw new Error('The due date cannot precede the invoice date.');
    return {
      id,
      action: 'create',
      purchase_order_id: order.order.id,
      expected_order_updated_at: order.order.updated_at,
      supplier_id: entries.supplier_id,
      invoice_number,
      invoice_date,
      due_date,
      currency: order.currency,
      total_minor: parse_money_minor(entries.amount ?? '', order.currency),
      notes: entries.notes ?? '',
    };
  }
  if (!entries.action) throw new Error('Choose an action first.');
  const bill = entries.bill;
  if (!bill) throw new Error('Open a bill before recording a change.');
  const base = { id, action: entries.action, bill_id: bill.id, expected_version: bill.version };
  const reference = trimmed(entries.reference);
  switch (entries.action) {
    case 'record_payment': {
      if (!entries.confirmed) throw new Error('Confirm that this payment was already made outside Ostrabel.');
      if (!reference) throw new Error('Enter a payment reference.');
      const amount_minor = parse_money_minor(entries.amount ?? '', bill.currency);
      if (amount_minor > supplier_bill_due_minor(bill)) throw new Error('The payment exceeds the outstanding balance.');
      const payment_date = check_date(entries.date ?? '');
      return { ...base, amount_minor, method: entries.method || 'bank', reference, payment_date, confirmed: true };
    }
    case 'record_credit': {
      if (!entries.confirmed) throw new Error('Confirm the supplier has issued this credit note.');
      const reason = trimmed(entries.reason);
      if (!reference || reason.length < 3) throw new Error('Enter the credit note number and reason.');
      const amount_minor = parse_money_minor(entries.amount ?? '', bill.currency);
      if (amount_minor > bill.total_minor - amount(bill.credited_minor)) {
        throw new Error('Total credits cannot exceed this invoice total.');
      }
      const credit_date = check_date(entries.date ?? '');
      return { ...base, amount_minor, credit_date, reference, reason, confirmed: true };
    }
    case 'record_refund':
    case 'transfer_credit': {
      if (!entries.confirmed || !reference) {
        throw new Error('Enter a reference and confirm the refund receipt or supplier-approved application.');
      }
      const amount_minor = parse_money_minor(entries.amount ?? '', bill.currency);
      if (amount_minor > supplier_credit_owed_minor(bill)) {
        throw new Error('The amount exceeds the credit still owed back by this supplier.');
      }
      const settlement_date = check_date(entries.date ?? '');
      const fields = { ...base, amount_minor, settlement_date, reference, confirmed: true };
      if (entries.action === 'record_refund') return { ...fields, method: entries.method || 'bank' };
      const target = entries.target;
      if (!target) throw new Error('Choose a bill for this supplier.');
      if (amount_minor > supplier_bill_due_minor(target))
        throw new Error('The credit exceeds the target bill balance.');
      return { ...fields, target_bill_id: target.id, expected_target_version: target.version };
    }
    case 'reverse_payment':
    case 'reverse_credit':
    case 'reverse_refund': {
      const reason = require_reason(entries);
      const key = `${entries.action.slice('reverse_'.length)}_id`;
      return { ...base, [key]: entries.entry_id ?? '', reason };
    }
    case 'reverse_transfer': {
      const reason = require_reason(entries);
      const transfer = entries.transfer;
      if (!transfer) throw new Error('Choose an action first.');
      return {
        ...base,
        transfer_id: transfer.id,
        target_bill_id: transfer.target_bill_id,
        expected_target_version: transfer.target_version,
        reason,
      };
    }
    case 'void_bill':
      return { ...base, reason: require_reason(entries) };
  }
}

/** The saved request read back: a request id, a known action and its bill and versions. */
export function parse_saved_bill_request(text: string): SupplierBillRequest {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(SAVED_BILL_UNREADABLE);
  }
  const request = parsed as Record<string, unknown> | null;
  if (
    !request ||
    typeof request !== 'object' ||
    !is_request_id(request.id) ||
    !BILL_ACTIONS.includes(request.action as BillAction) ||
    (request.action !== 'create' &&
      (typeof request.bill_id !== 'string' || !Number.isInteger(request.expected_version)))
  ) {
    throw new Error(SAVED_BILL_UNREADABLE);
  }
  if (
    (request.action === 'transfer_credit' || request.action === 'reverse_transfer') &&
    (typeof request.target_bill_id !== 'string' || !Number.isInteger(request.expected_target_version))
  ) {
    throw new Error(SAVED_TRANSFER_UNREADABLE);
  }
  return request as SupplierBillRequest;
}

interface BillAnswer {
  operation?: { id?: unknown; action?: unknown; status?: unknown; bill_id?: unknown };
  bill?: { id?: unknown };
  transfers?: { id?: unknown; status?: unknown; source_bill_id?: unknown; target_bill_id?: unknown }[];
}

/**
 * Checks that an answer confirms the request (its id and action, posted or cancelled, and when
 * posted the bill it names); fails with the not-confirmed sentence otherwise.
 */
export function confirm_bill_answer(answer: unknown, request: SupplierBillRequest): void {
  const reply = (answer ?? {}) as BillAnswer;
  const operation = reply.operation;
  const status = operation?.status;
  if (
    operation?.id !== request.id ||
    operation.action !== request.action ||
    (status !== 'posted' && status !== 'cancelled')
  ) {
    throw new Error(BILL_NOT_CONFIRMED);
  }
  if (status !== 'posted') return;
  if (
    !reply.bill ||
    reply.bill.id !== operation.bill_id ||
    (typeof request.bill_id === 'string' && reply.bill.id !== request.bill_id)
  ) {
    throw new Error(BILL_NOT_CONFIRMED);
  }
  if (request.action !== 'transfer_credit' && request.action !== 'reverse_transfer') return;
  const transfer_id = request.action === 'transfer_credit' ? request.id : request.transfer_id;
  const found = (reply.transfers ?? []).some(
    (t) =>
      t.id === transfer_id &&
      t.source_bill_id === request.bill_id &&
      t.target_bill_id === request.target_bill_id &&
      (request.action === 'transfer_credit' || t.status === 'reversed'),
  );
  if (!found) throw new Error(TRANSFER_NOT_CONFIRMED);
}

const OUTCOMES: Record<BillAction, string> = {
  create: 'Supplier bill saved. Stock is unchanged.',
  record_payment: 'Payment record saved. Ostrabel did not send money.',
  record_credit: 'Supplier credit recorded. Stock and recorded payments are unchanged.',
  reverse_credit: 'Credit record reversed. Stock and recorded payments are unchanged.',
  record_refund: 'Supplier refund receipt recorded. Ostrabel did not move money.',
  reverse_refund: 'Refund record corrected. The supplier credit balance is restored.',
  transfer_credit: 'Supplier credit applied. Both bill balances are updated.',
  reverse_transfer: 'Credit application corrected. Both bill balances are updated.',
  reverse_payment: 'Payment record reversed. No money was refunded.',
  void_bill: 'Bill voided. Its history remains available.',
};

/** The status line after a confirmed answer. */
export function bill_outcome_message(request: SupplierBillRequest, answer: unknown): string {
  if ((answer as BillAnswer).operation?.status === 'cancelled') {
    return 'The pending request was cancelled before it posted. You can review the current records and try again.';
  }
  return OUTCOMES[request.action];
}
