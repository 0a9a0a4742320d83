// The rules of the work-orders page: numbers, parts lines and their totals, the inventory
// state of a work order, which actions a row offers, the figures and the search.
import {
  lines_cost_total,
  lines_price_total,
  line_number,
  parse_inventory_lines,
  type InventoryLine,
} from '../../commerce/inventory_lines';
import { quantity_text, round_money } from '../../commerce/stock_math';
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';

export const WORK_ORDERS_MODULE = 'work-orders';

export const WORK_ORDER_STATUSES = [
  'Draft',
  'Scheduled',
  'Dispatched',
  'En Route',
  'Arrived',
  'Inspected',
  'Diagnosed',
  'Repaired',
  'Tested',
  'Customer Sign-Off',
  'Waiting on Parts',
  'Completed',
  'Closed',
  'Cancelled',
] as const;

export const WORK_ORDER_PRIORITIES = ['Low', 'Normal', 'High', 'Emergency'] as const;

export const DELETE_LOCKED_HINT =
  'Release reservations first. Completed work orders are retained for inventory history.';
export const LINKED_WORK_ORDER_DELETE_MESSAGE =
  'This work order has a linked invoice or appointment. Keep it so Ostrabel can preserve the service history.';
export const PHOTO_REPORT_HINT = 'Open job photo reports';
export const PHOTO_REPORT_NEEDS_JOB_HINT = 'Edit this work order and select its job to link photo reports.';
export const INVENTORY_UPDATE_FAILED_MESSAGE = 'Could not update work order inventory.';

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

/** "WO-YYYYMMDD-HHMMSS" from the local clock. */
export function manual_work_order_number(now: Date): string {
  const date = `${pad(now.getFullYear(), 4)}${pad(now.getMonth() + 1, 2)}${pad(now.getDate(), 2)}`;
  const time = `${pad(now.getHours(), 2)}${pad(now.getMinutes(), 2)}${pad(now.getSeconds(), 2)}`;
  return `WO-${date}-${time}`;
}

export type InventoryState = 'Consumed' | 'Reserved' | 'Unreserved' | 'No parts';

function text(data: Readonly<Record<string, unknown>>, key: string): string {
  return record_text(data, key).trim();
}

export function work_order_lines(data: Readonly<Record<string, unknown>>): InventoryLine[] {
  return parse_inventory_lines(record_text(data, 'inventory_lines_json'));
}

export function inventory_state(data: Readonly<Record<string, unknown>>): InventoryState {
  if (text(data, 'inventory_consumed_at') !== '') return 'Consumed';
  if (text(data, 'inventory_reserved_at') !== '') return 'Reserved';
  return work_order_lines(data).length > 0 ? 'Unreserved' : 'No parts';
}

/** Whether the parts lines are fixed: stock was reserved or consumed for them. */
export function lines_locked(data: Readonly<Record<string, unknown>>): boolean {
  const state = inventory_state(data);
  return state === 'Reserved' || state === 'Consumed';
}

/** One parts line as the form edits it. */
export type PartsFormLine = {
  id: string;
  inventory_id: string;
  sku: string;
  item: string;
  quantity: number;
  unit_cost: number;
  unit_price: number;
};

/** The lines the form stores: those with an item and a quantity above 0. */
export function stored_parts_lines(lines: readonly PartsFormLine[]): PartsFormLine[] {
  return lines.filter((line) => line.inventory_id.trim() !== '' && line_number(line.quantity) > 0);
}

function amount_text(value: number): string {
  return round_money(value).toFixed(2);
}

export interface PartsTotals {
  /** Texts with two decimals. */
  parts_cost: string;
  parts_price: string;
  /** Sell total less cost total, never below 0. */
  margin: string;
}

export function parts_totals(lines: readonly Record<string, unknown>[]): PartsTotals {
  const cost = round_money(lines_cost_total(lines));
  const price = round_money(lines_price_total(lines));
  return {
    parts_cost: amount_text(cost),
    parts_price: amount_text(price),
    margin: amount_text(Math.max(0, price - cost)),
  };
}

/** A line's cost: quantity x unit cost, two decimals. */
export function line_cost_text(line: PartsFormLine): string {
  return parts_totals([line]).parts_cost;
}

/** The form's data with its kept lines and their totals. */
export function form_data_with_lines(data: Readonly<RecordData>, lines: readonly PartsFormLine[]): RecordData {
  const kept = stored_parts_lines(lines);
  const totals = parts_totals(kept);
  return {
    ...data,
    inventory_lines_json: JSON.stringify(kept),
    parts_cost: totals.parts_cost,
    parts_price: totals.parts_price,
  };
}

/** The data a save stores: trimmed or manual number, a status, totals from the stored lines. */
export function complete_work_order_data(data: Readonly<RecordData>, now: Date): RecordData {
  const totals = parts_totals(work_order_lines(data));
  return {
    ...data,
    number: text(data, 'number') || manual_work_order_number(now),
    status: text(data, 'status') || 'Scheduled',
    parts_cost: totals.parts_cost,
    parts_price: totals.parts_price,
  };
}

/** The job a work order checks for a checkout receipt: its source job, else its job. */
export function work_order_job_id(data: Readonly<Record<string, unknown>>): string {
  return text(data, 'source_job_id') || text(data, 'job_id');
}

export interface RowActions {
  reserve: boolean;
  release: boolean;
  /** Empty when the work order may be deleted, else why not. */
  delete_blocked_hint: string;
  photo_report: boolean;
  photo_report_hint: string;
}

export function row_actions(data: Readonly<Record<string, unknown>>): RowActions {
  const state = inventory_state(data);
  const hasJob = text(data, 'job_id') !== '';
  return {
    reserve: state === 'Unreserved',
    release: state === 'Reserved',
    delete_blocked_hint: state === 'Reserved' || state === 'Consumed' ? DELETE_LOCKED_HINT : '',
    photo_report: hasJob,
    photo_report_hint: hasJob ? PHOTO_REPORT_HINT : PHOTO_REPORT_NEEDS_JOB_HINT,
  };
}

/** "<total quantity> · <n> item(s)" of a work order's lines. */
export function parts_summary(data: Readonly<Record<string, unknown>>): string {
  const lines = work_order_lines(data);
  const quantity = lines.reduce((sum, line) => sum + line.quantity, 0);
  return `${quantity_text(quantity)} · ${lines.length} item(s)`;
}

/** The stored parts cost and sell totals, else those computed from the lines. */
export function row_totals(data: Readonly<Record<string, unknown>>): { cost: number; price: number } {
  const stored = (key: string): number => line_number(text(data, key));
  const lines = work_order_lines(data);
  const cost = stored('parts_cost');
  const price = stored('parts_price');
  return {
    cost: Number.isNaN(cost) ? round_money(lines_cost_total(lines)) : cost,
    price: Number.isNaN(price) ? round_money(lines_price_total(lines)) : price,
  };
}

function is_finished(data: Readonly<Record<string, unknown>>): boolean {
  const status = text(data, 'status').toLowerCase();
  // Closed is the technician's last stage, after Completed: it counts as finished too.
  return inventory_state(data) === 'Consumed' || status === 'completed' || status === 'closed';
}

export interface WorkOrderFigures {
  total: number;
  reserved: number;
  completed: number;
  consumed_cost: number;
  consumed_price: number;
}

export function work_order_figures(rows: readonly Readonly<Record<string, unknown>>[]): WorkOrderFigures {
  const figures: WorkOrderFigures = {
    total: rows.length,
    reserved: 0,
    completed: 0,
    consumed_cost: 0,
    consumed_price: 0,
  };
  for (const data of rows) {
    const state = inventory_state(data);
    if (state === 'Reserved') figures.reserved += 1;
    if (is_finished(data)) figures.completed += 1;
    if (state === 'Consumed') {
      const totals = row_totals(data);
      figures.consumed_cost += totals.cost;
      figures.consumed_price += totals.price;
    }
  }
  figures.consumed_cost = round_money(figures.consumed_cost);
  figures.consumed_price = round_money(figures.consumed_price);
  return figures;
}

/** The search text of a row: number, job, technician, status and notes, in lower case. */
export function work_order_search_text(data: Readonly<Record<string, unknown>>): string {
  return ['number', 'job', 'technician', 'status', 'notes']
    .map((key) => record_text(data, key))
    .join('\n')
    .toLowerCase();
}

export function matches_work_order_search(searchText: string, query: string): boolean {
  const needle = query.trim().toLowerCase();
  return needle === '' || searchText.includes(needle);
}

/** Whether another record links this work order, so deleting it would leave a dangling link. */
export function links_work_order(data: Readonly<Record<string, unknown>>, workOrderId: string): boolean {
  return record_text(data, 'work_order_id') === workOrderId;
}
