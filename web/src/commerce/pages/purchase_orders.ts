// Purchase orders as the purchasing page reads them: which are open, what each line still
// waits for, the page's figures and rows.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { line_number, parse_purchase_lines, type PurchaseLine } from '../inventory_lines';
import { number_cents, number_thousandths, product_sum_amount, thousandths_number } from './stock_figures';

const CLOSED_STATUSES = ['received', 'closed', 'cancelled', 'canceled'];

function closed_status(data: RecordData): boolean {
  return CLOSED_STATUSES.includes(record_text(data, 'status').trim().toLowerCase());
}

/** An order still waiting for goods: not received and not received, closed or cancelled by status. */
export function is_open_purchase_order(data: RecordData): boolean {
  return !record_text(data, 'received_at') && !closed_status(data);
}

function non_negative(value: unknown): number {
  const number = line_number(value);
  return number > 0 ? number : 0;
}

// `remaining` per line id from the hosted receiving state; null when it is not readable.
function receiving_remaining(data: RecordData): Map<string, unknown> | null {
  const text = record_text(data, 'receiving_json');
  if (!text) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const entries: unknown[] = Array.isArray(parsed)
    ? parsed
    : parsed !== null && typeof parsed === 'object' && Array.isArray((parsed as { lines?: unknown }).lines)
      ? (parsed as { lines: unknown[] }).lines
      : [];
  const remaining = new Map<string, unknown>();
  for (const entry of entries) {
    if (entry === null || typeof entry !== 'object') continue;
    const { line_id, remaining: left } = entry as { line_id?: unknown; remaining?: unknown };
    if (typeof line_id === 'string' && !remaining.has(line_id)) remaining.set(line_id, left);
  }
  return remaining;
}

/**
 * What a line still waits for: 0 once the order is received or closed; else the line's
 * `remaining` in the hosted receiving state, or its quantity where there is none.
 */
export function outstanding_line_quantity(
  data: RecordData,
  line: PurchaseLine,
  remaining: Map<string, unknown> | null = receiving_remaining(data),
): number {
  if (record_text(data, 'received_at') || closed_status(data)) return 0;
  const id = typeof line.id === 'string' ? line.id : '';
  if (remaining?.has(id)) return non_negative(remaining.get(id));
  return non_negative(line.quantity);
}

/** An order's lines, none when they are not readable (the page still lists the order). */
function readable_lines(data: RecordData): PurchaseLine[] {
  try {
    return parse_purchase_lines(record_text(data, 'line_items_json'));
  } catch {
    return [];
  }
}

/** The items an order's lines name. */
export function order_item_ids(data: RecordData): string[] {
  return readable_lines(data)
    .map((line) => (typeof line.inventory_id === 'string' ? line.inventory_id : ''))
    .filter((id) => id !== '');
}

/** Each line of an open order with what it still waits for, in thousandths of a unit. */
export function outstanding_lines(data: RecordData): { line: PurchaseLine; units: bigint }[] {
  if (!is_open_purchase_order(data)) return [];
  const remaining = receiving_remaining(data);
  return readable_lines(data).map((line) => ({
    line,
    units: number_thousandths(outstanding_line_quantity(data, line, remaining)),
  }));
}

/** One order as the table shows it. */
export interface PurchaseOrderRow {
  record: ModuleRecord;
  data: RecordData;
  search: string;
  open: boolean;
  number: string;
  vendor: string;
  status: string;
  received: boolean;
  outstanding: number;
  ordered: number;
  /** The stored total, else the lines' cost. */
  total: number;
  /** Sum of outstanding quantity x unit cost, in 10^-5 units (thousandths x cents). */
  openValue: bigint;
}

export function to_purchase_order_row(record: ModuleRecord): PurchaseOrderRow {
  const data = parse_record_data(record.data_json);
  const lines = readable_lines(data);
  const open = is_open_purchase_order(data);
  const remaining = receiving_remaining(data);
  let outstanding = 0n;
  let ordered = 0n;
  let cost = 0n;
  let openValue = 0n;
  for (const line of lines) {
    const quantity = number_thousandths(non_negative(line.quantity));
    const unitCost = number_cents(non_negative(line.unit_cost));
    const left = number_thousandths(outstanding_line_quantity(data, line, remaining));
    ordered += quantity;
    outstanding += left;
    cost += quantity * unitCost;
    if (open) openValue += left * unitCost;
  }
  const storedTotal = record_text(data, 'total').trim();
  const total =
    storedTotal !== '' && Number.isFinite(Number(storedTotal)) ? Number(storedTotal) : product_sum_amount(cost);
  const number = record_text(data, 'number');
  const vendor = record_text(data, 'vendor');
  const status = record_text(data, 'status') || 'Ordered';
  return {
    record,
    data,
    search: [number, vendor, status].map((text) => text.toLowerCase()).join('\u0000'),
    open,
    number,
    vendor,
    status,
    received: record_text(data, 'received_at') !== '',
    outstanding: thousandths_number(outstanding),
    ordered: thousandths_number(ordered),
    total,
    openValue,
  };
}

/** The orders whose number, vendor or status contains the text, ignoring case. */
export function filter_purchase_order_rows(
  rows: readonly PurchaseOrderRow[],
  text: string,
): readonly PurchaseOrderRow[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return rows;
  return rows.filter((row) => row.search.includes(needle));
}

export interface PurchaseOrderFigures {
  orders: number;
  open: number;
  /** Outstanding quantity x unit cost over the open orders, rounded to the cent once. */
  openValue: number;
}

export function purchase_order_figures(rows: readonly PurchaseOrderRow[]): PurchaseOrderFigures {
  let open = 0;
  let value = 0n;
  for (const row of rows) {
    if (!row.open) continue;
    open += 1;
    value += row.openValue;
  }
  return { orders: rows.length, open, openValue: product_sum_amount(value) };
}

/** Whether an order may be deleted: only before any receiving. */
export function can_delete_purchase_order(data: RecordData): boolean {
  return !record_text(data, 'received_at') && !record_text(data, 'receiving_version');
}

export const DELETE_ORDER_QUESTION = 'Delete this unreceived purchase order?';
export const RECEIVE_LOCAL_QUESTION =
  'Receive the full order into stock? Partial delivery and protected recovery require signing in to the website.';

/** "PO-" + local date YYYYMMDD + "-" + local time HHMMSS. */
export function new_purchase_order_number(at: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return (
    `PO-${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}` +
    `-${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}`
  );
}
