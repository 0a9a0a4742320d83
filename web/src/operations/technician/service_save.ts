// Saving the technician's work on a work order: notes, a marked stage, and at completion the
// use of its parts; at close the billing draft must exist. The write goes through the records
// page's save path (compare-and-swap, crash-safe note, workflow engine), against the stored
// text the workflow last read or wrote, so a change made elsewhere is never overwritten.
import { assert_job_not_billed_by_checkout } from '../../commerce/job_billing';
import { consume_work_order_stock } from '../../commerce/work_order_stock';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { run_record_edit_follow_up, start_edit_session, store_record_edit } from '../../shell/records/record_saves';
import { get_module_record } from '../../workflows/store_step';
import { WORK_ORDERS_MODULE, work_order_job_id } from '../work_orders/work_order_rules';
import { has_unconsumed_parts } from './stages';

export const WORK_ORDER_GONE_MESSAGE = 'This work order is no longer available. Your notes remain on screen.';
export const WORK_ORDER_CHANGED_MESSAGE =
  'This work order changed on another page. Your notes remain on screen; reopen the job before saving to avoid overwriting those changes.';
export const NOT_RELOADED_BEFORE_STOCK_MESSAGE =
  'The work order was saved but could not be reloaded. Reopen it before using inventory.';
export const NOT_RELOADED_AFTER_STOCK_MESSAGE = 'Inventory was updated but the work order could not be reloaded.';
export const NOT_RELOADED_AFTER_CLOSE_MESSAGE =
  'The work order was completed but could not be reloaded. Check Work Orders before retrying.';
export const BILLING_DRAFT_UNCONFIRMED_MESSAGE =
  'The service record was saved, but the billing draft could not be confirmed. Retry this step before sending an invoice.';
export const NOT_RELOADED_MESSAGE = 'The work order was saved but could not be reloaded. Reopen it before continuing.';

/** The work order the workflow holds: the stored record as last read or written. */
export interface HeldWorkOrder {
  workspace_id: string;
  /** The stored record; its `data_json` is the baseline the next write must find. */
  record: ModuleRecord;
}

/** A failure after the write: the stored work order (when it still exists) goes with it. */
export class ServiceSaveError extends Error {
  constructor(
    message: string,
    readonly reloaded: ModuleRecord | null,
  ) {
    super(message);
    this.name = 'ServiceSaveError';
  }
}

function load_work_order(workspace_id: string, id: string): Promise<ModuleRecord | null> {
  return get_module_record(workspace_id, WORK_ORDERS_MODULE, id);
}

async function reload_or_fail(workspace_id: string, id: string, message: string): Promise<ModuleRecord> {
  const record = await load_work_order(workspace_id, id);
  if (!record) throw new Error(message);
  return record;
}

/**
 * Saves the held data, marked with `stage_id` or (for notes) none, and answers the stored
 * work order afterwards. Nothing is written when the checkout guard refuses, the work
 * order is gone, or its stored text is no longer the baseline.
 */
export async function save_service_step(
  held: HeldWorkOrder,
  data: RecordData,
  stage_id: string | null,
): Promise<ModuleRecord> {
  const { workspace_id, record } = held;
  await assert_job_not_billed_by_checkout(workspace_id, work_order_job_id(data));

  const stored = await load_work_order(workspace_id, record.id);
  if (!stored) throw new Error(WORK_ORDER_GONE_MESSAGE);
  if (stored.data_json !== record.data_json) throw new Error(WORK_ORDER_CHANGED_MESSAGE);

  const session = start_edit_session(stored);
  await store_record_edit(session, data);

  try {
    let latest: RecordData = data;
    if (stage_id === 'completed' && has_unconsumed_parts(data)) {
      const saved = await reload_or_fail(workspace_id, record.id, NOT_RELOADED_BEFORE_STOCK_MESSAGE);
      await consume_work_order_stock(workspace_id, saved);
      const consumed = await reload_or_fail(workspace_id, record.id, NOT_RELOADED_AFTER_STOCK_MESSAGE);
      latest = parse_record_data(consumed.data_json);
    }
    await run_record_edit_follow_up(session, latest);
    if (stage_id === 'closed') {
      const closed = await reload_or_fail(workspace_id, record.id, NOT_RELOADED_AFTER_CLOSE_MESSAGE);
      if (record_text(parse_record_data(closed.data_json), 'invoice_id').trim() === '') {
        throw new Error(BILLING_DRAFT_UNCONFIRMED_MESSAGE);
      }
    }
    return await reload_or_fail(workspace_id, record.id, NOT_RELOADED_MESSAGE);
  } catch (error) {
    // The next attempt compares against what is stored now.
    const reloaded = await load_work_order(workspace_id, record.id).catch(() => null);
    throw new ServiceSaveError(error instanceof Error ? error.message : String(error), reloaded);
  }
}
