// The totals of a quote or invoice, computed in whole cents: the line items (or, without any,
// the entered subtotal) make the subtotal; the tax is the subtotal times the rate, rounded
// half-up to the cent once; the total is their sum. Invoices also get paid, balance and the
// status those imply.
import { exact_decimal, multiply_exact, round_exact_to_units } from '../../money/decimal';
import type { RecordData } from '../../data/types';
import { cents_text, line_total_cents, to_cents } from '../../money/cents';
import { line_item_number, parse_line_items } from '../line_items';
import { read_document_money } from '../money_readers';
import { is_document_module } from './financial_modules';

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

/** The first of the texts that holds more than white space, else empty. */
function first_filled(...values: string[]): string {
  return values.find((value) => value.trim() !== '') ?? '';
}

/** The tax rate in percent as entered; 0 when empty or not a number. */
export function tax_rate_number(value: string): number {
  if (value.trim() === '') return 0;
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

/** The subtotal in cents: the sum of the items' amounts, else the entered subtotal, else the amount. */
function subtotal_cents(data: RecordData): bigint {
  const items = parse_line_items(data.line_items);
  if (items.length === 0) {
    return to_cents(read_document_money(first_filled(text(data, 'subtotal'), text(data, 'amount'))));
  }
  return items.reduce(
    (sum, item) => sum + line_total_cents(line_item_number(item.quantity), line_item_number(item.rate)),
    0n,
  );
}

/** Subtotal x rate percent, rounded half-up to the cent. */
export function tax_cents(subtotal: bigint, rate: number): bigint {
  const product = multiply_exact({ digits: subtotal, scale: 2 }, exact_decimal(rate));
  // Dividing by 100 moves the point two places.
  return round_exact_to_units({ digits: product.digits, scale: product.scale + 2 }, 2);
}

/**
 * An invoice's status after its totals changed: paid in full (with a total above 0) is "Paid";
 * a "Paid" invoice with a balance left is "Partial" when something was paid, else "Sent";
 * any other status stays.
 */
function invoice_status(status: string, total: bigint, paid: bigint): string {
  if (total > 0n && paid >= total) return 'Paid';
  const balance_left = total - paid > 0n;
  if (balance_left && status.trim().toLowerCase() === 'paid') return paid > 0n ? 'Partial' : 'Sent';
  return status;
}

/** The data with its totals recomputed; data of modules other than quotes and invoices as it is. */
export function recompute_document_totals(module_id: string, data: RecordData): RecordData {
  if (!is_document_module(module_id)) return data;
  const subtotal = subtotal_cents(data);
  const rate = tax_rate_number(text(data, 'tax_rate'));
  const tax = tax_cents(subtotal, rate);
  const total = subtotal + tax;
  const next: RecordData = {
    ...data,
    amount: cents_text(subtotal),
    subtotal: cents_text(subtotal),
    tax_rate: rate === 0 ? '' : String(rate),
    tax: cents_text(tax),
    total: cents_text(total),
    status: text(data, 'status'),
  };
  if (module_id === 'invoices') {
    const paid = to_cents(read_document_money(text(data, 'paid')));
    const balance = total - paid > 0n ? total - paid : 0n;
    next.paid = cents_text(paid);
    next.balance = cents_text(balance);
    next.status = invoice_status(text(data, 'status'), total, paid);
  }
  return next;
}
