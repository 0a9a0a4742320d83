// Export and restore of the whole local business data as one backup bundle: the only entry
// points screens use. In the desktop runtime the host does the work in one transaction; in
// the browser the four storage collections and the record store are read or replaced, and a
// failed replacement puts the earlier data back.
import { invoke } from '../host/bridge';
import type { HostArgs, HostCommand, HostReply } from '../host/commands';
import { is_desktop_runtime } from '../host/runtime';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace, WorkspaceSetting } from '../data/types';
import {
  RECORDS_KEY,
  SETTINGS_KEY,
  WORKFLOWS_KEY,
  WORKFLOW_RUNS_KEY,
  WORKSPACES_KEY,
  as_error,
  note_data_changed,
  now_iso,
  read_local_collection,
  read_record_store,
  replace_record_store,
  run_tracked_write,
  with_workflow_metadata_lock,
  write_local_collection,
} from '../data/store';
import { check_backup_bundle, type BackupBundle } from './bundle';

// Host rejections are plain strings; callers get Errors with the same text.
async function call_host<C extends HostCommand>(cmd: C, args: HostArgs<C>): Promise<HostReply<C>> {
  try {
    return await invoke(cmd, args);
  } catch (error) {
    throw as_error(error);
  }
}

/** A complete copy of the local business data. */
export async function export_backup_bundle(): Promise<BackupBundle> {
  if (is_desktop_runtime()) {
    return run_tracked_write(async () => check_backup_bundle(await call_host('export_desktop_backup', {})));
  }
  return {
    version: 1,
    exported_at: now_iso(),
    workspaces: read_local_collection<Workspace>(WORKSPACES_KEY),
    records: await read_record_store<ModuleRecord>(RECORDS_KEY),
    workflows: read_local_collection<Workflow>(WORKFLOWS_KEY),
    workflow_runs: read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY),
    settings: read_local_collection<WorkspaceSetting>(SETTINGS_KEY),
  };
}

/** Checks the value as a backup bundle, then replaces all local business data with it. */
export async function restore_backup_bundle(value: unknown): Promise<void> {
  const bundle = check_backup_bundle(value);
  try {
    if (is_desktop_runtime()) {
      await run_tracked_write(() => call_host('restore_desktop_backup', { bundle }));
      return;
    }
    await restore_browser_backup(bundle);
  } finally {
    // Whatever was read of the data before is no longer current.
    note_data_changed();
  }
}

// The browser collections, in the order a restore writes them.
const COLLECTIONS = [
  [WORKSPACES_KEY, 'workspaces'],
  [WORKFLOWS_KEY, 'workflows'],
  [WORKFLOW_RUNS_KEY, 'workflow_runs'],
  [SETTINGS_KEY, 'settings'],
] as const;

/**
 * Replaces the browser collections and the record store with a checked bundle. When any
 * write fails, every collection gets its earlier text back (or is removed again when it did
 * not exist), the earlier records are put back, and the write's error is thrown.
 */
export function restore_browser_backup(bundle: BackupBundle): Promise<void> {
  return with_workflow_metadata_lock(async () => {
    const previous_records = await read_record_store<ModuleRecord>(RECORDS_KEY);
    const previous_texts = COLLECTIONS.map(([key]) => [key, localStorage.getItem(key)] as const);
    try {
      for (const [key, member] of COLLECTIONS) write_local_collection<unknown>(key, bundle[member]);
      await replace_record_store<ModuleRecord>(bundle.records, null, RECORDS_KEY);
    } catch (error) {
      for (const [key, text] of previous_texts) {
        try {
          if (text === null) localStorage.removeItem(key);
          else localStorage.setItem(key, text);
        } catch {
          // Each key is put back on its own; the write's error is what the user must see.
        }
      }
      try {
        await replace_record_store<ModuleRecord>(previous_records, null, RECORDS_KEY);
      } catch {
        // As above.
      }
      throw as_error(error);
    }
  });
}
