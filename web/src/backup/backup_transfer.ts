// Export and restore of the whole local business data as one backup bundle: the only entry
// points screens use. In the desktop runtime the host does the work in one transaction and
// checks every row as it writes or reads it, so the page checks only a bundle's shape; in the
// browser the four storage collections and the record store are read or replaced, and a
// failed replacement puts the earlier data back.
import { invoke, json_text } from '../host/bridge';
import type { ChosenBackupSummary, HostArgs, HostChosenBackup, HostCommand, HostReply } from '../host/commands';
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
import { check_backup_bundle, check_backup_shape, type BackupBundle } from './bundle';
import { save_recovery_copy } from './recovery_copies';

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
    // The host writes only a snapshot that passes the check, row by row.
    return run_tracked_write(async () => check_backup_shape(await call_host('export_desktop_backup', {})));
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

/**
 * Saves a backup file of all data named `file_name` (the bundle's JSON indented by two spaces)
 * and resolves once it counts as saved. In the desktop runtime the host writes it into the
 * download folder straight from the database, so the page never holds the data, and answers
 * its path; in the browser the bundle is offered as a download (answering null).
 */
export async function save_backup_file(file_name: string): Promise<string | null> {
  if (is_desktop_runtime()) {
    const saved = await run_tracked_write(() => call_host('save_desktop_backup_file', { file_name }));
    return saved.path;
  }
  return save_recovery_copy(await export_backup_bundle(), file_name);
}

/** Runs a replacement of all local data that the desktop host makes, under the write gate. */
export function replace_all_data(replace: () => Promise<unknown>): Promise<void> {
  return replace_local_data(() => run_tracked_write(replace));
}

// Runs a replacement of all local data.
async function replace_local_data(replace: () => Promise<unknown>): Promise<void> {
  try {
    await replace();
  } finally {
    // Whatever was read of the data before is no longer current.
    note_data_changed();
  }
}

/** Checks the value as a backup bundle, then replaces all local business data with it. */
export async function restore_backup_bundle(value: unknown): Promise<void> {
  const bundle = check_backup_bundle(value);
  await replace_local_data(() =>
    is_desktop_runtime()
      ? run_tracked_write(() => call_host('restore_desktop_backup', { bundle }))
      : restore_browser_backup(bundle),
  );
}

/** A chosen backup file's bytes and the bundle they hold, checked as far as a restore asks before it starts. */
export interface BackupFileBytes {
  /** The file's UTF-8 text as bytes, without a byte order mark. */
  bytes: ArrayBuffer;
  bundle: BackupBundle;
}

/** How many businesses, records and workflows a backup holds. */
export interface BackupCounts {
  workspaces: number;
  records: number;
  workflows: number;
}

/**
 * A backup file opened in the desktop host's file chooser and checked there: the page holds its
 * handle and what the confirmation names, never its bytes.
 */
export interface HostBackupFile {
  handle: string;
  counts: BackupCounts;
}

/** A backup file opened for a restore. */
export type BackupFile = BackupFileBytes | HostBackupFile;

/** A chosen backup file: a file the page reads (the browser's), or one the desktop host opened. */
export type ChosenBackup = Blob | HostChosenBackup;

/** The counts the restore's confirmation names. */
export function backup_file_counts(file: BackupFile): BackupCounts {
  if ('handle' in file) return file.counts;
  const { bundle } = file;
  return { workspaces: bundle.workspaces.length, records: bundle.records.length, workflows: bundle.workflows.length };
}

/**
 * Shows the desktop host's file chooser for a backup file (`backup`) or a protected backup
 * (`protected`): the chosen file's handle and name, or null when the user cancelled. The host
 * opens the file itself; nothing of it reaches the page.
 */
export function choose_backup_on_host(kind: 'backup' | 'protected'): Promise<HostChosenBackup | null> {
  return call_host('choose_backup_file', { kind });
}

/**
 * Reads and checks a file chosen in the host's chooser, changing nothing: what it holds, or a
 * rejection with the sentence to show. `recovery_key` opens a protected backup ("" otherwise).
 */
export function open_host_backup(chosen: HostChosenBackup, recovery_key = ''): Promise<ChosenBackupSummary> {
  return call_host('open_chosen_backup', { handle: chosen.handle, recovery_key });
}

/** Replaces all local business data with a file chosen in the host's chooser; its handle is used up. */
export function restore_host_backup(chosen: { handle: string }, recovery_key = ''): Promise<void> {
  return replace_all_data(() => call_host('restore_chosen_backup', { handle: chosen.handle, recovery_key }));
}

/** Lets the host go of a chosen file that will not be restored; never fails. */
export async function forget_host_backup(chosen: { handle: string }): Promise<void> {
  try {
    await call_host('forget_chosen_backup', { handle: chosen.handle });
  } catch {
    // The host lets go of it anyway when the window chooses again or its page goes.
  }
}

const BYTE_ORDER_MARK = [0xef, 0xbb, 0xbf];

/**
 * Reads a chosen backup file; throws the sentence to show when it holds no bundle. A file the
 * desktop host opened is read and checked there, row by row. A file of the page is
 * read once, as bytes (the web view reads a file as bytes several times faster than as text),
 * and decoded for the page's own look at it. In the desktop runtime only the bundle's shape is
 * checked here, as the host checks every row of the file it restores; in the browser the whole
 * bundle is.
 */
export async function open_backup_file(source: ChosenBackup): Promise<BackupFile> {
  if (!(source instanceof Blob)) {
    const { workspaces, records, workflows } = await open_host_backup(source);
    return { handle: source.handle, counts: { workspaces, records, workflows } };
  }
  let bytes = await source.arrayBuffer();
  const head = new Uint8Array(bytes, 0, Math.min(3, bytes.byteLength));
  if (BYTE_ORDER_MARK.every((byte, at) => head[at] === byte)) bytes = bytes.slice(3);
  const value: unknown = JSON.parse(new TextDecoder().decode(bytes));
  return { bytes, bundle: is_desktop_runtime() ? check_backup_shape(value) : check_backup_bundle(value) };
}

/**
 * Replaces all local business data with a file read by open_backup_file. The desktop host gets
 * the file's bytes as they were read, written into the call as the bundle's JSON (never made a
 * text of the page or escaped, so the host reads the bundle where it stands). When it refuses
 * them (changing nothing), a bundle the page's own check refuses is reported in the page's
 * words, as a bundle checked whole is.
 */
export async function restore_opened_backup(file: BackupFile): Promise<void> {
  if ('handle' in file) {
    await restore_host_backup(file);
    return;
  }
  if (!is_desktop_runtime()) {
    await replace_local_data(() => restore_browser_backup(file.bundle));
    return;
  }
  await replace_local_data(async () => {
    try {
      await run_tracked_write(() => call_host('restore_desktop_backup', { bundle: json_text(file.bytes) }));
    } catch (error) {
      check_backup_bundle(file.bundle);
      throw error;
    }
  });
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
