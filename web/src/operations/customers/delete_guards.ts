// Records that carry history are kept: a job with a work order or invoice, and a customer
// with any linked activity. The job's links are looked up by the store; a customer's
// history is matched on names too, so its fourteen modules are listed.
import type { ModuleRecord } from '../../data/types';
import { parse_record_data } from '../../data/catalogue/record_data';
import { find_linked_record, type LinkMatch } from '../../workflows/store_step';
import { customer_history_rows, list_activity_records } from './customer_history';

export const JOB_HAS_HISTORY_MESSAGE =
  'This job has a linked work order or invoice. Keep the job so Ostrabel can preserve the operational history.';
export const CONTACT_HAS_HISTORY_MESSAGE =
  'This contact has linked business history. Keep the contact so Ostrabel can preserve the customer record.';

/** The refusal for deleting this record, or null when it may be deleted. */
export async function delete_refusal(
  workspace_id: string,
  module_id: string,
  record: ModuleRecord,
): Promise<string | null> {
  if (module_id === 'jobs') {
    const links: LinkMatch[] = [{ source_job_id: record.id }, { job_id: record.id }];
    for (const linked of ['work-orders', 'invoices']) {
      if (await find_linked_record(workspace_id, linked, links)) return JOB_HAS_HISTORY_MESSAGE;
    }
    return null;
  }
  if (module_id === 'contacts') {
    const records = await list_activity_records(workspace_id);
    const rows = customer_history_rows(record.id, parse_record_data(record.data_json), records);
    return rows.length > 0 ? CONTACT_HAS_HISTORY_MESSAGE : null;
  }
  return null;
}
