// The Switch Center's side of the hosted backend: the overview of saved records, the fresh
// records an import is reviewed against, the import batches and the import recovery command,
// each checked against the user the page was opened for.
import {
  call_commerce_command,
  call_commerce_import,
  call_import_recovery_command,
  list_cloud_module_records,
} from '../../account/cloud/hosted_commands';
import { current_session, load_session } from '../../account/session';
import type { ModuleRecord, Workspace } from '../../data/types';
import type { ImportKind } from '../engine/field_specs';
import type { ExistingRecord } from '../engine/review';
import { assert_same_signed_in_user } from '../journal/signed_in_user';
import type { SwitchCenterHosted, SwitchCenterOverview } from './SwitchCenterPage';

export const REVIEW_ACCOUNT_CHANGED_MESSAGE =
  'Your signed-in account changed. Close this page and reopen the Switch Center.';
export const IMPORT_ACCOUNT_CHANGED_MESSAGE = 'Your signed-in account changed. Reopen the Switch Center.';
export const OWNER_OR_ADMIN_ONLY_MESSAGE = 'Only an owner or admin can import records.';

const existing_records = (value: unknown): ExistingRecord[] =>
  Array.isArray(value)
    ? (value as Partial<ModuleRecord>[])
        .filter((row) => typeof row?.id === 'string' && typeof row.data_json === 'string')
        .map((row) => ({ id: row.id as string, data_json: row.data_json as string }))
    : [];

async function expect_user(user_id: string, message: string): Promise<void> {
  const session = await current_session().catch(() => null);
  if (session?.user.id !== user_id) throw new Error(message);
}

async function overview(workspace: Workspace, user_id: string): Promise<SwitchCenterOverview> {
  const answer = await call_commerce_command(workspace.id, 'overview', {}, user_id);
  const count = Number(answer.customer_count);
  return {
    customerCount: Number.isSafeInteger(count) && count > 0 ? count : 0,
    catalogue: existing_records(answer.inventory),
    canManage: answer.canManage === true,
  };
}

/** The hosted side of the page, for the signed-in user of this tab. */
export const hosted_switch_center: SwitchCenterHosted = {
  userId: () => load_session()?.user.id ?? null,
  overview,
  // The overview carries no contacts: an import of customers reads them a page at a time.
  customers: async (workspace: Workspace, user_id: string) =>
    existing_records(await list_cloud_module_records(workspace.id, 'customers', user_id)),
  async review(workspace: Workspace, kind: ImportKind, user_id: string) {
    await expect_user(user_id, REVIEW_ACCOUNT_CHANGED_MESSAGE);
    if (!(await overview(workspace, user_id)).canManage) throw new Error(OWNER_OR_ADMIN_ONLY_MESSAGE);
    return existing_records(await list_cloud_module_records(workspace.id, kind, user_id));
  },
  async importBatch(workspace, kind, batch_id, rows, user_id) {
    await expect_user(user_id, IMPORT_ACCOUNT_CHANGED_MESSAGE);
    return call_commerce_import(
      workspace.id,
      kind,
      { id: batch_id, rows: rows.map((row) => ({ id: row.id, data: row.data })) },
      user_id,
    );
  },
  recovery: (workspace, action, payload, user_id) =>
    call_import_recovery_command(workspace.id, action, payload as Record<string, unknown>, user_id),
  authoriseRecovery: assert_same_signed_in_user,
};
