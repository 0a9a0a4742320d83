// Posting one stock movement: the item's new figures and the movement record are written
// together, and an operation with a source id is recorded at most once.
import { parse_record_data, record_text } from '../data/catalogue/record_data';
import {
  MOVEMENT_DIFFERENT_MESSAGE,
  apply_inventory_adjustment,
  find_stock_movements,
  get_module_record,
  now_iso,
} from '../data/store';
import type { ModuleRecord, RecordData } from '../data/types';
import { line_number } from './inventory_lines';
import { shared_inventory_service, type SharedInventoryService } from './inventory_mode';
import { OPENING_STOCK_REFERENCE, apply_movement, signed_quantity } from './stock_movements';
import type { StockMovement } from './stock_types';
import { parse_stock_number, round_quantity, thousandths_text, to_thousandths } from './stock_math';

/** The request of one movement. */
export interface StockAdjustment {
  workspaceId: string;
  inventoryRecordId: string;
  type: string;
  /** Units; its sign is ignored in local mode. */
  quantity: number;
  reference?: string;
  notes?: string;
  /** The operation's idempotency key ("manual:<uuid>", "purchase-order:<order>:<line>", ...). */
  sourceId?: string;
  /** The `stock_version` the caller last saw (shared mode). */
  expectedVersion?: string;
}

/** The item's record as read before the movement and its new data. */
export interface StockAdjustmentResult {
  row: ModuleRecord;
  data: RecordData;
}

export const ITEM_NOT_FOUND_MESSAGE = 'Inventory item was not found.';
export const INVENTORY_CHANGED_MESSAGE = 'Inventory changed. Reload the item before retrying.';
export const QUANTITY_NOT_POSITIVE_MESSAGE = 'Quantity must be greater than zero.';

export const STOCK_MOVEMENTS_MODULE = 'stock-movements';
export const INVENTORY_MODULE = 'inventory';

/**
 * The data of the business's stock movements recorded under these source ids: the few an
 * operation needs, found through an index on the desktop, however long the movement history.
 */
export async function movement_data_by_source(
  workspaceId: string,
  sourceIds: readonly string[],
): Promise<RecordData[]> {
  const rows = await find_stock_movements(workspaceId, sourceIds);
  return rows.map((row) => parse_record_data(row.data_json));
}

/** Recorded movements by source id (movements without one are left out). */
export type RecordedMovements = ReadonlyMap<string, RecordData>;

export function movements_by_source(movements: readonly RecordData[]): RecordedMovements {
  const bySource = new Map<string, RecordData>();
  for (const movement of movements) {
    const sourceId = record_text(movement, 'source_id');
    if (sourceId && !bySource.has(sourceId)) bySource.set(sourceId, movement);
  }
  return bySource;
}

/**
 * Posts one movement. Answers the item as read and its new data, or null when the same
 * operation (same source id and details) was already recorded.
 *
 * Operations that post several movements read the movements of their source ids once and
 * pass them as `recorded`; each of their movements has a source id of its own, and one recorded by
 * someone else meanwhile is still caught when the movement is written.
 */
export async function adjust_stock(
  request: StockAdjustment,
  recorded?: RecordedMovements,
): Promise<StockAdjustmentResult | null> {
  const shared = await shared_inventory_service();
  return shared ? adjust_shared_stock(shared, request) : adjust_local_stock(request, recorded);
}

async function adjust_shared_stock(
  shared: SharedInventoryService,
  request: StockAdjustment,
): Promise<StockAdjustmentResult> {
  const reference = request.reference ?? '';
  const answer = await shared.stock_adjust({
    workspaceId: request.workspaceId,
    inventory_id: request.inventoryRecordId,
    type: request.type === 'Correction +' && reference === OPENING_STOCK_REFERENCE ? 'Opening' : request.type,
    quantity: request.quantity,
    source_id: request.sourceId || `manual:${crypto.randomUUID()}`,
    reference,
    notes: request.notes ?? '',
    ...(request.expectedVersion !== undefined ? { expected_version: request.expectedVersion } : {}),
  });
  return { row: answer.row, data: answer.data };
}

/** Whether a recorded movement is the same operation as the one requested. */
function same_recorded_operation(recorded: RecordData, request: StockAdjustment): boolean {
  const expected = round_quantity(signed_quantity(request.type, Math.abs(request.quantity)));
  return (
    record_text(recorded, 'inventory_id') === request.inventoryRecordId &&
    record_text(recorded, 'type') === request.type &&
    line_number(recorded.quantity) === expected
  );
}

async function adjust_local_stock(
  request: StockAdjustment,
  recorded?: RecordedMovements,
): Promise<StockAdjustmentResult | null> {
  const { workspaceId, inventoryRecordId, type } = request;
  const sourceId = request.sourceId ?? '';
  if (sourceId) {
    const earlier = recorded
      ? recorded.get(sourceId)
      : (await movement_data_by_source(workspaceId, [sourceId])).find((data) => data.source_id === sourceId);
    if (earlier) {
      if (!same_recorded_operation(earlier, request)) throw new Error(MOVEMENT_DIFFERENT_MESSAGE);
      return null;
    }
  }

  const row = await get_module_record(workspaceId, INVENTORY_MODULE, inventoryRecordId);
  if (!row) throw new Error(ITEM_NOT_FOUND_MESSAGE);
  const item = parse_record_data(row.data_json);
  if (
    request.expectedVersion !== undefined &&
    (record_text(item, 'stock_version') || '0') !== request.expectedVersion
  ) {
    throw new Error(INVENTORY_CHANGED_MESSAGE);
  }

  const requested = Math.abs(request.quantity);
  const quantity = Number.isFinite(requested) ? to_thousandths(requested) : 0;
  // A quantity that rounds to nothing would record an empty movement.
  if (!(quantity > 0)) throw new Error(QUANTITY_NOT_POSITIVE_MESSAGE);

  const before = {
    on_hand: Math.max(0, to_thousandths(parse_stock_number(item.on_hand))),
    reserved: Math.max(0, to_thousandths(parse_stock_number(item.reserved))),
  };
  const reference = request.reference ?? '';
  const after = apply_movement(type, quantity, before, reference);

  const data: RecordData = {
    ...item,
    on_hand: thousandths_text(after.on_hand),
    reserved: thousandths_text(after.reserved),
  };
  const movement: StockMovement = {
    date: now_iso(),
    inventory_id: inventoryRecordId,
    source_id: sourceId,
    sku: record_text(item, 'sku'),
    item: record_text(item, 'item'),
    type,
    quantity: thousandths_text(signed_quantity(type, quantity)),
    balance_after: thousandths_text(after.on_hand),
    reserved_after: thousandths_text(after.reserved),
    location: record_text(item, 'location'),
    reference,
    notes: request.notes ?? '',
  };
  const written = await apply_inventory_adjustment(row, data, { ...movement });
  return written ? { row, data } : null;
}
