// Open purchase orders and their lines as the owner dashboard reads them.
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { line_number } from '../../commerce/inventory_lines';
import { folded } from './readings';

const DASHBOARD_PO_CLOSED = new Set(['received', 'cancelled', 'canceled']);

/** An order still to arrive: not received and not cancelled. */
export function open_purchase_order(data: RecordData): boolean {
  return record_text(data, 'received_at').trim() === '' && !DASHBOARD_PO_CLOSED.has(folded(data, 'status'));
}

export interface OrderedQuantity {
  inventory_id: string;
  quantity: number;
}

function lines_text(data: RecordData, with_fallbacks: boolean): string {
  const lines = record_text(data, 'line_items_json');
  if (lines.trim() !== '' || !with_fallbacks) return lines;
  const older = record_text(data, 'lines_json');
  return older.trim() !== '' ? older : record_text(data, 'items_json');
}

/**
 * The lines of an order with an item and a positive quantity. The Corrective Action Center
 * also reads `lines_json`, then `items_json`, when `line_items_json` is empty.
 */
export function purchase_order_lines(data: RecordData, with_fallbacks: boolean): OrderedQuantity[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(lines_text(data, with_fallbacks) || '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const lines: OrderedQuantity[] = [];
  for (const entry of parsed as unknown[]) {
    if (entry === null || typeof entry !== 'object') continue;
    const { inventory_id, quantity } = entry as { inventory_id?: unknown; quantity?: unknown };
    const id =
      typeof inventory_id === 'string' ? inventory_id : typeof inventory_id === 'number' ? String(inventory_id) : '';
    const amount = line_number(quantity);
    if (id !== '' && amount > 0) lines.push({ inventory_id: id, quantity: amount });
  }
  return lines;
}
