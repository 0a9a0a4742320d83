// Creating a purchase order from its dialog. The order's id is fixed when the dialog opens and
// its number at the first attempt, so a retry after a failure or a lost answer makes no second
// order.
import { create_module_record, to_json_text, update_module_record } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { purchase_order_data, type PurchaseOrderForm } from './purchase_order_form';

export const PURCHASE_ORDERS_MODULE = 'purchase-orders';

/** One opening of the purchase-order dialog. */
export interface PurchaseOrderAttempt {
  readonly uuid: string;
  /** When the first save was tried: the order's number comes from it. */
  at: Date | null;
  created: ModuleRecord | null;
}

export function start_purchase_order(): PurchaseOrderAttempt {
  return { uuid: crypto.randomUUID(), at: null, created: null };
}

export async function create_purchase_order(
  workspaceId: string,
  attempt: PurchaseOrderAttempt,
  form: PurchaseOrderForm,
): Promise<ModuleRecord> {
  attempt.at ??= new Date();
  const data = purchase_order_data(form, attempt.at);
  const text = to_json_text(data);
  let record =
    attempt.created ??
    (await create_module_record(workspaceId, PURCHASE_ORDERS_MODULE, data, `rec_recovery_${attempt.uuid}`));
  if (record.data_json !== text) {
    // The entries changed between attempts: the order is still this dialog's own.
    await update_module_record(record.id, data, record.data_json);
    record = { ...record, data_json: text };
  }
  attempt.created = record;
  return record;
}
