// Shared stock in web mode: the inventory engine's stock movements, product saves and job
// billing look-ups go to the hosted commerce procedure, and the rows it answers are merged into
// the browser record store before the caller sees them. On the desktop and in the guest preview
// `uses_shared_inventory` is false and the engine stays local.
import type { ModuleRecord } from '../../data/types';
import type { SharedInventoryService } from '../../commerce/inventory_mode';
import { current_session } from '../session/operations';
import { SIGN_IN_MESSAGE, call_commerce_command, merge_cloud_rows, uses_shared_inventory } from './hosted_commands';

export const STOCK_NOT_CONFIRMED =
  'The stock change could not be confirmed. Refresh and check the item before retrying.';

function is_record(value: unknown): value is ModuleRecord {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof (value as ModuleRecord).id === 'string' &&
    typeof (value as ModuleRecord).data_json === 'string'
  );
}

async function signed_in_user_id(): Promise<string> {
  const session = await current_session();
  if (!session) throw new Error(SIGN_IN_MESSAGE);
  return session.user.id;
}

/** The hosted back end of the inventory engine in shared mode. */
export const hosted_inventory_service: SharedInventoryService = {
  uses_shared_inventory,

  async stock_adjust(request) {
    const { workspaceId, ...payload } = request;
    const answer = await call_commerce_command(workspaceId, 'stock_adjust', { ...payload }, await signed_in_user_id());
    const { row, movement, data } = answer;
    if (!is_record(row) || !is_record(movement) || !data || typeof data !== 'object') {
      throw new Error(STOCK_NOT_CONFIRMED);
    }
    await merge_cloud_rows([row, movement]);
    return { row, movement, data: data as Record<string, string> };
  },

  async product({ workspaceId, id, data }) {
    const answer = await call_commerce_command(workspaceId, 'product', { id, data }, await signed_in_user_id());
    const { row } = answer;
    if (!is_record(row) || row.id !== id) throw new Error(STOCK_NOT_CONFIRMED);
    const records = Array.isArray(answer.records) ? answer.records.filter(is_record) : [row];
    await merge_cloud_rows(records);
    return row;
  },

  async job_billing(workspaceId, jobId) {
    return call_commerce_command(workspaceId, 'job_billing', { job_id: jobId }, await signed_in_user_id());
  },
};
