// One synchronisation: read the cloud copy, merge it three ways with the browser copy, upload
// and delete what changed locally, and answer the merged copy for the browser. A failure stops
// it with nothing more sent; what was sent stays, and sending it again is harmless.
import type { ModuleRecord } from '../../../data/types';
import type { Session } from '../../session';
import { save_conflict_backup } from './conflict_backups';
import { merge_snapshots } from './merge';
import { select_all_pages } from './pages';
import { check_company_pin_session } from './pin_check';
import { save_reversed_import_conflicts } from '../../../import/journal/import_corrections';
import { COLLECTION_TABLES, TOMBSTONE_TABLE, delete_by_id, delete_settings, upload_rows } from './tables';
import type { ImportTombstone } from './tombstones';
import { empty_snapshot, type CloudSyncResult, type DataSnapshot } from './types';
import { plan_upload_waves, upload_with_booking_fallback } from './waves';

export const TOMBSTONES_UNREADABLE_MESSAGE =
  'Could not confirm reversed import records. Retry sync before changing records.';

function read_table<T>(name: keyof DataSnapshot, session: Session): Promise<T[]> {
  const { table, columns } = COLLECTION_TABLES[name];
  return select_all_pages<T>(table, columns, session);
}

/** The five hosted tables, read at the same time, between two checks of a company profile's session. */
export async function read_cloud_snapshot(session: Session): Promise<DataSnapshot> {
  await check_company_pin_session(session);
  const [workspaces, records, workflows, workflow_runs, settings] = await Promise.all([
    read_table<DataSnapshot['workspaces'][number]>('workspaces', session),
    read_table<ModuleRecord>('records', session),
    read_table<DataSnapshot['workflows'][number]>('workflows', session),
    read_table<DataSnapshot['workflow_runs'][number]>('workflow_runs', session),
    read_table<DataSnapshot['settings'][number]>('settings', session),
  ]);
  await check_company_pin_session(session);
  return { workspaces, records, workflows, workflow_runs, settings };
}

async function read_tombstones(session: Session): Promise<ImportTombstone[]> {
  const rows = await select_all_pages<Record<string, unknown>>(TOMBSTONE_TABLE, ['id', 'workspace_id'], session);
  return rows.map((row) => {
    if (typeof row.id !== 'string' || typeof row.workspace_id !== 'string') {
      throw new Error(TOMBSTONES_UNREADABLE_MESSAGE);
    }
    return { id: row.id, workspace_id: row.workspace_id };
  });
}

/** Puts the server's version of the given inventory items into the merged records. */
async function refresh_inventory(records: ModuleRecord[], ids: ReadonlySet<string>, session: Session) {
  const fresh = new Map(
    (await read_table<ModuleRecord>('records', session)).filter((r) => ids.has(r.id)).map((r) => [r.id, r]),
  );
  return records.map((record) => fresh.get(record.id) ?? record);
}

export async function run_cloud_sync(
  local: DataSnapshot,
  session: Session,
  baseline: DataSnapshot = empty_snapshot(),
): Promise<CloudSyncResult> {
  const remote = await read_cloud_snapshot(session);
  const tombstones = await read_tombstones(session);
  const merge = merge_snapshots(baseline, local, remote, tombstones);
  const waves = plan_upload_waves(merge.uploads.records, remote.records);
  await save_reversed_import_conflicts(merge.conflicts, session.user.id);

  await upload_rows('workspaces', merge.uploads.workspaces, session);
  await delete_by_id('records', merge.deletes.records, session);
  let records = merge.snapshot.records;
  let rescheduled = 0;
  for (const wave of waves) {
    const sent = await upload_with_booking_fallback(wave, session);
    rescheduled += sent.rescheduled;
    if (sent.rescheduled > 0) {
      const changed = new Map(sent.rows.map((row) => [row.id, row]));
      records = records.map((record) => changed.get(record.id) ?? record);
    }
  }
  await upload_rows('workflows', merge.uploads.workflows, session);
  await upload_rows('workflow_runs', merge.uploads.workflow_runs, session);
  await upload_rows('settings', merge.uploads.settings, session);
  await delete_by_id('workflow_runs', merge.deletes.workflow_runs, session);
  await delete_by_id('workflows', merge.deletes.workflows, session);
  await delete_settings(merge.deletes.settings, session);
  await delete_by_id('workspaces', merge.deletes.workspaces, session);

  const inventory = new Set(merge.uploads.records.filter((r) => r.module_id === 'inventory').map((r) => r.id));
  if (inventory.size > 0) records = await refresh_inventory(records, inventory, session);

  await check_company_pin_session(session);
  save_conflict_backup(merge.conflicts.filter((conflict) => conflict.reason === undefined));
  return { snapshot: { ...merge.snapshot, records }, conflicts: merge.conflicts, bookingConflicts: rescheduled };
}
