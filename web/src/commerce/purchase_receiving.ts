// Receiving a purchase order whole into stock (local mode): one "Receive" movement per line,
// each with its own source id, then the order is marked received.
import { parse_record_data, record_text } from '../data/catalogue/record_data';
import { get_module_record, now_iso, update_module_record } from '../data/store';
import type { ModuleRecord } from '../data/types';
import {
  INVENTORY_MODULE,
  ITEM_NOT_FOUND_MESSAGE,
  adjust_stock,
  movement_data_by_source,
  movements_by_source,
} from './adjust_stock';
import { line_number, parse_purchase_lines } from './inventory_lines';
import { money_text } from './stock_math';

export const ALREADY_RECEIVED_MESSAGE = 'This purchase order has already been received.';
export const NO_PURCHASE_LINES_MESSAGE = 'Add at least one inventory item before receiving this purchase order.';

/** The reference written on the order's movements: its number, else "PO " and the start of its id. */
export function purchase_order_reference(order: Pick<ModuleRecord, 'id'>, data: Record<string, unknown>): string {
  return record_text(data, 'number') || `PO ${order.id.slice(0, 8)}`;
}

export function purchase_line_source_id(orderId: string, lineId: string): string {
  return `purchase-order:${orderId}:${lineId}`;
}

// Sets the item's unit cost, on the data just read.
async function update_item_cost(workspaceId: string, inventoryId: string, unitCost: number): Promise<void> {
  const row = await get_module_record(workspaceId, INVENTORY_MODULE, inventoryId);
  if (!row) throw new Error(ITEM_NOT_FOUND_MESSAGE);
  await update_module_record(
    row.id,
    { ...parse_record_data(row.data_json), cost: money_text(unitCost) },
    row.data_json,
  );
}

/**
 * Receives every line of the order in full and marks it "Received". Answers the time written
 * to `received_at`. A retry after a failure posts only the lines not yet received.
 */
export async function receive_purchase_order(workspaceId: string, order: ModuleRecord): Promise<string> {
  const data = parse_record_data(order.data_json);
  if (record_text(data, 'received_at')) throw new Error(ALREADY_RECEIVED_MESSAGE);
  const lines = parse_purchase_lines(record_text(data, 'line_items_json'));
  if (lines.length === 0) throw new Error(NO_PURCHASE_LINES_MESSAGE);

  const reference = purchase_order_reference(order, data);
  const notes = `Received from ${record_text(data, 'vendor') || 'vendor'}`;
  const recorded = movements_by_source(
    await movement_data_by_source(
      workspaceId,
      lines.map((line) => purchase_line_source_id(order.id, record_text(line, 'id'))),
    ),
  );
  for (const line of lines) {
    const inventoryId = record_text(line, 'inventory_id');
    const quantity = line_number(line.quantity);
    if (!inventoryId || !(quantity > 0)) continue;
    await adjust_stock(
      {
        workspaceId,
        inventoryRecordId: inventoryId,
        type: 'Receive',
        quantity,
        reference,
        notes,
        sourceId: purchase_line_source_id(order.id, record_text(line, 'id')),
      },
      recorded,
    );
    const unitCost = line_number(line.unit_cost);
    if (unitCost > 0) await update_item_cost(workspaceId, inventoryId, unitCost);
  }

  const receivedAt = now_iso();
  await update_module_record(order.id, { ...data, status: 'Received', received_at: receivedAt }, order.data_json);
  return receivedAt;
}
