// Writing work orders from their page: the save of the form (checkout guard, completed data,
// compare-and-swap edit or a create made once, each followed by the workflow engine through
// the records page's save path), stock reservations, and the delete that keeps history.
import { assert_job_not_billed_by_checkout } from '../../commerce/job_billing';
import { release_work_order_stock, reserve_work_order_stock } from '../../commerce/work_order_stock';
import { delete_module_record, find_linked_work_orders } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  run_new_record_follow_up,
  run_record_edit_follow_up,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
  type CreateAttempt,
  type EditSession,
} from '../../shell/records/record_saves';
import { find_linked_record } from '../../workflows/store_step';
import {
  LINKED_WORK_ORDER_DELETE_MESSAGE,
  WORK_ORDERS_MODULE,
  complete_work_order_data,
  work_order_job_id,
} from './work_order_rules';

let attempts = 0;

/** One opening of the form: the record it edits (with its listed text), or a create made once. */
export type WorkOrderFormSession =
  { kind: 'edit'; record: ModuleRecord; edit: EditSession } | { kind: 'new'; attempt: CreateAttempt };

export function start_work_order_form(record: ModuleRecord | null): WorkOrderFormSession {
  if (record) return { kind: 'edit', record, edit: start_edit_session(record) };
  attempts += 1;
  return { kind: 'new', attempt: { id: attempts, record: null } };
}

/**
 * Saves the form's data: refused for a job billed through checkout; the number, status and
 * totals completed; an edit must find the record as it was listed. Answers the saved id.
 */
export async function save_work_order(
  workspace_id: string,
  form: Readonly<RecordData>,
  session: WorkOrderFormSession,
  now: Date = new Date(),
): Promise<string> {
  const stored = await store_work_order(workspace_id, form, session, now);
  await stored.follow_up();
  return stored.id;
}

/** A stored work order: its id and the follow-up of its save (the workflow engine), still to run. */
export interface StoredWorkOrder {
  id: string;
  follow_up: () => Promise<void>;
}

/** `save_work_order` up to the stored record, answering the follow-up for the caller to run. */
export async function store_work_order(
  workspace_id: string,
  form: Readonly<RecordData>,
  session: WorkOrderFormSession,
  now: Date = new Date(),
): Promise<StoredWorkOrder> {
  await assert_job_not_billed_by_checkout(workspace_id, work_order_job_id(form));
  const values = complete_work_order_data(form, now);
  if (session.kind === 'edit') {
    await store_record_edit(session.edit, values);
    return { id: session.record.id, follow_up: () => run_record_edit_follow_up(session.edit, values) };
  }
  const record = await store_new_record_of_form(workspace_id, WORK_ORDERS_MODULE, session.attempt, values);
  return {
    id: record.id,
    follow_up: () => run_new_record_follow_up(workspace_id, WORK_ORDERS_MODULE, session.attempt),
  };
}

export function reserve_parts(workspace_id: string, record: ModuleRecord): Promise<string> {
  return reserve_work_order_stock(workspace_id, record);
}

export function release_parts(workspace_id: string, record: ModuleRecord): Promise<string> {
  return release_work_order_stock(workspace_id, record);
}

/** The refusal to delete a work order that an invoice or appointment links, else null. */
export async function work_order_delete_refusal(workspace_id: string, id: string): Promise<string | null> {
  const invoice = await find_linked_record(workspace_id, 'invoices', [{ source_work_order_id: id }]);
  if (invoice) return LINKED_WORK_ORDER_DELETE_MESSAGE;
  const booked = await find_linked_work_orders(workspace_id, [id]);
  return booked.has(id) ? LINKED_WORK_ORDER_DELETE_MESSAGE : null;
}

/** Deletes a work order unless a record links it; answers the refusal, or null once deleted. */
export async function delete_work_order(workspace_id: string, id: string): Promise<string | null> {
  const refusal = await work_order_delete_refusal(workspace_id, id);
  if (refusal) return refusal;
  await delete_module_record(id);
  return null;
}
