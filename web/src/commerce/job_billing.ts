// The guard that stops a job already billed through checkout from being billed again.
import { parse_record_data, record_text } from '../data/catalogue/record_data';
import { find_module_records } from '../data/store';
import { shared_inventory_service } from './inventory_mode';

export const JOB_BILLED_BY_SHARED_CHECKOUT_MESSAGE =
  'This job is billed through checkout. Open its existing receipt in Sales or customer history; do not create another invoice or work order.';
export const JOB_HAS_CHECKOUT_RECEIPT_MESSAGE =
  'This job already has a checkout receipt. Open Sales to review it instead of preparing another invoice.';

/**
 * Fails when the job already has a checkout sale. Without a job id there is nothing
 * to check. Locally, any sale of the business linked to the job that is not
 * cancelled counts.
 */
export async function assert_job_not_billed_by_checkout(
  workspaceId: string,
  jobId: string | null | undefined,
): Promise<void> {
  if (!jobId) return;
  const shared = await shared_inventory_service();
  if (shared) {
    const answer = await shared.job_billing(workspaceId, jobId);
    if (answer?.path === 'checkout') throw new Error(JOB_BILLED_BY_SHARED_CHECKOUT_MESSAGE);
    return;
  }
  const sales = await find_module_records(workspaceId, 'retail-sales', [{ job_id: jobId }]);
  for (const sale of sales) {
    const data = parse_record_data(sale.data_json);
    if (record_text(data, 'job_id') === jobId && record_text(data, 'status') !== 'cancelled') {
      throw new Error(JOB_HAS_CHECKOUT_RECEIPT_MESSAGE);
    }
  }
}
