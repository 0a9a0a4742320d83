// What the supplier-bills dialog says about bills, their suppliers and a saved request: the
// lines of the list and of the open bill, in the bill's own currency.
import { record_text, parse_record_data } from '../data/catalogue/record_data';
import type { ModuleRecord } from '../data/types';
import { format_minor_money } from '../money/money_format';
import {
  supplier_bill_due_minor,
  supplier_bill_status,
  supplier_credit_owed_minor,
  type SupplierBill,
  type SupplierBillRequest,
} from './supplier_bills';

/** A bill as the list and the detail answer it. */
export interface ShownBill extends SupplierBill {
  supplier_name?: string;
  order_number?: string;
  invoice_date?: string;
  notes?: string;
  void_reason?: string;
}

export const BILL_FILTERS = [
  ['open', 'Unpaid / partly paid'],
  ['paid', 'Paid / settled with credit'],
  ['credit_due', 'Credit owed by supplier'],
  ['void', 'Voided'],
  ['all', 'All bills'],
] as const;

export const PAYMENT_METHODS = [
  ['bank', 'Bank transfer'],
  ['cash', 'Cash'],
  ['card', 'Card'],
  ['check', 'Check'],
  ['other', 'Other'],
] as const;

/** A supplier in the create form: its name (or "Unnamed supplier"), account number and e-mail. */
export function vendor_label(vendor: ModuleRecord): string {
  const data = parse_record_data(vendor.data_json);
  return [
    record_text(data, 'name').trim() || 'Unnamed supplier',
    record_text(data, 'account_number').trim(),
    record_text(data, 'email').trim(),
  ]
    .filter((part) => part !== '')
    .join(' · ');
}

/** What a saved request is about: the new bill's invoice number, else its action in words. */
export function saved_bill_request_title(request: SupplierBillRequest): string {
  const subject =
    request.action === 'create'
      ? `Bill ${typeof request.invoice_number === 'string' ? request.invoice_number : ''}`
      : request.action.replaceAll('_', ' ');
  return `${subject} · reference ${request.id}`;
}

/** The money lines of a bill in the list. */
export function bill_list_lines(
  bill: ShownBill,
  today: string,
): { status: string; due: string; total: string; owed: string } {
  const money = (minor: number) => format_minor_money(minor, bill.currency);
  const owed = supplier_credit_owed_minor(bill);
  return {
    status: supplier_bill_status(bill, today),
    due: `${money(supplier_bill_due_minor(bill))} due`,
    total: `${money(bill.total_minor)} total`,
    owed: owed > 0 ? `${money(owed)} owed back by supplier` : '',
  };
}

/** The figures line of the open bill. */
export function bill_figures_line(bill: ShownBill, today: string): string {
  const money = (minor: number | undefined) => format_minor_money(minor ?? 0, bill.currency);
  return (
    `${supplier_bill_status(bill, today)} · total ${money(bill.total_minor)} · recorded payments ${money(bill.paid_minor)}` +
    ` · credits ${money(bill.credited_minor)} · refunds received ${money(bill.refunded_minor)}` +
    ` · credit from other bills ${money(bill.credit_in_minor)} · credit applied elsewhere ${money(bill.credit_out_minor)}` +
    ` · remaining ${money(supplier_bill_due_minor(bill))}`
  );
}

/** Whether a bill may be voided: nothing paid, credited, refunded or moved between bills. */
export function bill_can_void(bill: SupplierBill): boolean {
  return [bill.paid_minor, bill.credited_minor, bill.refunded_minor, bill.credit_in_minor, bill.credit_out_minor].every(
    (minor) => (minor ?? 0) === 0,
  );
}

/** The paging text of a list: "26–50 of 60", or "0 bills". */
export function paging_text(offset: number, shown: number, total: number): string {
  if (total === 0 || shown === 0) return '0 bills';
  return `${offset + 1}–${offset + shown} of ${total}`;
}
