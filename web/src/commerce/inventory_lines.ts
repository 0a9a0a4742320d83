// Material lines of work orders and order lines of purchase orders: parsing and totals.
import { add_exact, exact_decimal, multiply_exact, scaled_number, type ExactDecimal } from '../money/decimal';

/** One material line of a work order (an element of `inventory_lines_json`). */
export interface InventoryLine {
  id: string;
  inventory_id: string;
  sku?: string;
  item?: string;
  /** Stock units, above 0 in every line that `parse_inventory_lines` returns. */
  quantity: number;
  unit_cost?: unknown;
  unit_price?: unknown;
  [key: string]: unknown;
}

/** One line of a purchase order (an element of `line_items_json`), as stored. */
export interface PurchaseLine {
  id?: unknown;
  inventory_id?: unknown;
  sku?: unknown;
  item?: unknown;
  quantity?: unknown;
  unit_cost?: unknown;
  supplier_code?: unknown;
  purchase_unit?: unknown;
  pack_size?: unknown;
  [key: string]: unknown;
}

export const PURCHASE_LINES_INVALID_MESSAGE = 'Purchase order line items are invalid.';

/**
 * A number held in a line: a finite number as it is, a text that reads wholly as a
 * finite number ("2.5"), else NaN.
 */
export function line_number(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : Number.NaN;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value.trim());
    return Number.isFinite(parsed) ? parsed : Number.NaN;
  }
  return Number.NaN;
}

function is_plain_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function line_text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

/**
 * The material lines of a work order: the entries of the JSON array that have an
 * `inventory_id` and a quantity above 0, with `id` and `inventory_id` as texts and
 * `quantity` as a number. Empty, invalid or non-array text gives an empty list.
 */
export function parse_inventory_lines(linesJson: string | null | undefined): InventoryLine[] {
  if (typeof linesJson !== 'string' || linesJson.trim() === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(linesJson);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const lines: InventoryLine[] = [];
  for (const entry of parsed) {
    if (!is_plain_object(entry)) continue;
    const inventoryId = line_text(entry.inventory_id);
    const quantity = line_number(entry.quantity);
    if (inventoryId === '' || !(quantity > 0)) continue;
    lines.push({ ...entry, id: line_text(entry.id), inventory_id: inventoryId, quantity });
  }
  return lines;
}

/**
 * The lines of a purchase order: the objects of the JSON array, as stored. Empty or
 * non-array text gives an empty list; text that is not JSON at all is an error.
 */
export function parse_purchase_lines(linesJson: string | null | undefined): PurchaseLine[] {
  if (typeof linesJson !== 'string' || linesJson.trim() === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(linesJson);
  } catch {
    throw new Error(PURCHASE_LINES_INVALID_MESSAGE);
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(is_plain_object);
}

function non_negative_exact(value: unknown): ExactDecimal {
  const number = line_number(value);
  return exact_decimal(number > 0 ? number : 0);
}

/** Sum of max(0, quantity) x max(0, the price field) over the lines, exact to the cent. */
function lines_total(lines: readonly Record<string, unknown>[], field: 'unit_cost' | 'unit_price'): number {
  let total: ExactDecimal = { digits: 0n, scale: 0 };
  for (const line of lines) {
    total = add_exact(total, multiply_exact(non_negative_exact(line.quantity), non_negative_exact(line[field])));
  }
  // The exact sum, unrounded: callers round it once, to the cent. Rounding here first
  // would round twice (0.333 x 0.015 = 0.004995 would become 0.005 and then 0.01).
  return scaled_number(total.digits, total.scale);
}

/** Sum over the lines of max(0, quantity) x max(0, unit_cost); non-numbers count as 0. */
export function lines_cost_total(lines: readonly Record<string, unknown>[]): number {
  return lines_total(lines, 'unit_cost');
}

/** Sum over the lines of max(0, quantity) x max(0, unit_price); non-numbers count as 0. */
export function lines_price_total(lines: readonly Record<string, unknown>[]): number {
  return lines_total(lines, 'unit_price');
}

/** Cost of a purchase order's lines: max(0, quantity) x max(0, unit_cost), summed. */
export function purchase_lines_cost(lines: readonly Record<string, unknown>[]): number {
  return lines_total(lines, 'unit_cost');
}
