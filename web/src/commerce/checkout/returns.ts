// What a return gives back: how much of each sale line already came back, what remains, and
// the refund of a return request as exact shares of the lines' totals.
import { round_quantity } from '../stock_math';
import { return_line_refund } from './checkout_money';
import type { ReturnLine } from './cart_draft';

export interface SaleLine {
  inventory_id: string;
  item: string;
  size: string;
  color: string;
  sku: string;
  barcode: string;
  unit: string;
  quantity: number;
  subtotal_minor: number;
  total_minor: number;
}

export interface SaleReturn {
  id: string;
  sale_id: string;
  status: string;
  amount_minor: number;
  lines: { inventory_id: string; quantity: number }[];
}

/** The quantity of a product that the sale's returns, other than failed ones, took back. */
export function already_returned(returns: readonly SaleReturn[], inventory_id: string, except_id = ''): number {
  let total = 0;
  for (const entry of returns) {
    if (entry.status === 'failed' || entry.id === except_id) continue;
    for (const line of entry.lines) if (line.inventory_id === inventory_id) total += Number(line.quantity) || 0;
  }
  return round_quantity(total);
}

/** What may still be returned of a line, never below 0. */
export function remaining_quantity(line: SaleLine, returns: readonly SaleReturn[]): number {
  return Math.max(0, round_quantity(line.quantity - already_returned(returns, line.inventory_id)));
}

/** The refund of the request's lines, each the exact share of its sale line's total. */
export function return_refund_minor(
  sale_lines: readonly SaleLine[],
  returns: readonly SaleReturn[],
  lines: readonly ReturnLine[],
): number {
  let refund = 0;
  for (const line of lines) {
    const sold = sale_lines.find((candidate) => candidate.inventory_id === line.inventory_id);
    if (!sold) continue;
    const before = already_returned(returns, line.inventory_id);
    refund += return_line_refund(sold.total_minor, sold.quantity, before, line.quantity);
  }
  return refund;
}
