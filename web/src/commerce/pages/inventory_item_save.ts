// Saving an item from the item dialog. A new item's id is fixed when the dialog opens, so a
// retry after a failure makes no second item and posts its opening movement once. A local
// count edit writes on hand directly; in shared mode the hosted service keeps the product and
// a changed count is posted as a correction movement.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { create_module_record, to_json_text, update_module_record } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { get_module_record } from '../../workflows/store_step';
import { INVENTORY_MODULE, adjust_stock } from '../adjust_stock';
import { shared_inventory_service } from '../inventory_mode';
import { OPENING_STOCK_REFERENCE } from '../stock_movements';
import { parse_stock_number, quantity_text } from '../stock_math';
import { number_thousandths, stock_thousandths, thousandths_number } from './stock_figures';

export const STOCK_UNITS = ['each', 'quart', 'liter', 'gallon', 'meter', 'kg'] as const;
export const OPENING_STOCK_NOTES = 'Initial inventory quantity';
export const COUNT_CORRECTION_REFERENCE = 'Inventory count correction';

/** What the dialog of a new item starts with; other fields stay absent until the user fills them. */
export const NEW_ITEM_FORM: Readonly<RecordData> = {
  sku: '',
  item: '',
  category: '',
  supplier: '',
  location: '',
  on_hand: '0',
  reserved: '0',
  reorder_point: '0',
  cost: '0',
  price: '0',
};

/** An entered figure: the number typed, at least 0; 0 when it is not a number. */
function entered(value: unknown): number {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  return Number.isFinite(number) && number > 0 ? number : 0;
}

/**
 * The item's data to store: the stored data (none for a new item) overlaid with the form,
 * then on hand, reorder point, cost and price as non-negative number texts, and reserved 0
 * for a new item, else the stored reserved capped at the new on hand.
 */
export function inventory_item_data(stored: RecordData | null, form: RecordData): RecordData {
  const onHand = number_thousandths(entered(form.on_hand));
  let reserved = 0n;
  if (stored) {
    const storedReserved = stock_thousandths(stored.reserved);
    reserved = storedReserved < onHand ? storedReserved : onHand;
  }
  return {
    ...(stored ?? {}),
    ...form,
    on_hand: quantity_text(thousandths_number(onHand)),
    reserved: quantity_text(thousandths_number(reserved)),
    reorder_point: String(entered(form.reorder_point)),
    cost: String(entered(form.cost)),
    price: String(entered(form.price)),
  };
}

/** One opening of the item dialog. */
export interface ItemSaveSession {
  /** The item as read when the dialog opened; null for a new item. */
  readonly original: ModuleRecord | null;
  /** Fixed when the dialog opens: the new item's id comes from it. */
  readonly uuid: string;
  /** The new item once a save created it. */
  created: ModuleRecord | null;
}

export function start_new_item(): ItemSaveSession {
  return { original: null, uuid: crypto.randomUUID(), created: null };
}

export function start_item_edit(record: ModuleRecord): ItemSaveSession {
  return { original: record, uuid: crypto.randomUUID(), created: null };
}

/** Saves the dialog's form; answers the item as now stored. Failures keep the session for a retry. */
export async function save_inventory_item(
  workspaceId: string,
  session: ItemSaveSession,
  form: RecordData,
): Promise<ModuleRecord> {
  const stored = session.original ? parse_record_data(session.original.data_json) : null;
  const data = inventory_item_data(stored, form);
  const shared = await shared_inventory_service();
  if (shared) {
    const id = session.original?.id ?? `rec_${session.uuid}`;
    const row = await shared.product({ workspaceId, id, data });
    if (!stored) return row;
    return (await post_count_correction(workspaceId, id, stored, data)) ?? row;
  }
  if (session.original) {
    await update_module_record(session.original.id, data, session.original.data_json);
    return { ...session.original, data_json: to_json_text(data) };
  }
  return create_local_item(workspaceId, session, data);
}

// A changed count of a shared item, posted as a correction against the version the dialog saw.
async function post_count_correction(
  workspaceId: string,
  id: string,
  stored: RecordData,
  data: RecordData,
): Promise<ModuleRecord | null> {
  const before = stock_thousandths(stored.on_hand);
  const after = stock_thousandths(data.on_hand);
  if (before === after) return null;
  const version = record_text(stored, 'stock_version') || '0';
  const result = await adjust_stock({
    workspaceId,
    inventoryRecordId: id,
    type: after > before ? 'Correction +' : 'Correction -',
    quantity: thousandths_number(after > before ? after - before : before - after),
    reference: COUNT_CORRECTION_REFERENCE,
    sourceId: `edit-stock:${id}:${version}:${data.on_hand}`,
    expectedVersion: version,
  });
  return result ? { ...result.row, data_json: to_json_text(result.data) } : null;
}

async function create_local_item(
  workspaceId: string,
  session: ItemSaveSession,
  data: RecordData,
): Promise<ModuleRecord> {
  const text = to_json_text(data);
  // A repeated create with the dialog's id answers the item made by the first attempt.
  let record =
    session.created ??
    (await create_module_record(workspaceId, INVENTORY_MODULE, data, `rec_recovery_${session.uuid}`));
  if (record.data_json !== text) {
    // The form changed between attempts: the item is still this dialog's own.
    await update_module_record(record.id, data, record.data_json);
    record = { ...record, data_json: text };
  }
  session.created = record;
  const opening = parse_stock_number(data.on_hand);
  if (opening > 0) {
    await adjust_stock({
      workspaceId,
      inventoryRecordId: record.id,
      type: 'Correction +',
      quantity: opening,
      reference: OPENING_STOCK_REFERENCE,
      notes: OPENING_STOCK_NOTES,
      sourceId: `opening-stock:${record.id}`,
    });
  }
  return (await get_module_record(workspaceId, INVENTORY_MODULE, record.id)) ?? record;
}
