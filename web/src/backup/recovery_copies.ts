// Recovery copies downloaded before data is replaced or deleted: their file names, the
// counts of what a business deletion removes, the download itself, and the wait until the
// copy is really on disk.
import { DOWNLOAD_SAVE_WAIT_MS, download_wait_message, offer_file_download, saved_download } from '../host/downloads';
import type { BackupBundle } from './bundle';

export const BUSINESS_NOT_IN_BACKUP_MESSAGE = 'Business workspace was not found in the current backup.';

export interface BusinessDataCounts {
  workspaceId: string;
  workspaceName: string;
  records: number;
  workflows: number;
  workflowRuns: number;
  settings: number;
}

/** A moment as ISO-8601 UTC with every ":" and "." replaced by "-", safe in a file name. */
export function file_time_stamp(time: Date): string {
  return time.toISOString().replace(/[:.]/g, '-');
}

function name_slug(name: string): string {
  const slug = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 48);
  return slug === '' ? 'business' : slug;
}

/** "lindenvale-pre-delete-<slug>-<time>.json" for the business about to be deleted. */
export function pre_delete_file_name(business_name: string, time: Date = new Date()): string {
  return `lindenvale-pre-delete-${name_slug(business_name)}-${file_time_stamp(time)}.json`;
}

/** "lindenvale-pre-restore-recovery-<time>.json": the copy of the current data taken before a restore. */
export function pre_restore_file_name(time: Date = new Date()): string {
  return `lindenvale-pre-restore-recovery-${file_time_stamp(time)}.json`;
}

/** How many rows of each kind the business holds in the bundle. */
export function business_data_counts(bundle: BackupBundle, workspace_id: string): BusinessDataCounts {
  const workspace = bundle.workspaces.find((entry) => entry.id === workspace_id);
  if (!workspace) throw new Error(BUSINESS_NOT_IN_BACKUP_MESSAGE);
  const count = (rows: readonly { workspace_id: string }[]) =>
    rows.filter((row) => row.workspace_id === workspace_id).length;
  return {
    workspaceId: workspace.id,
    workspaceName: workspace.name,
    records: count(bundle.records),
    workflows: count(bundle.workflows),
    workflowRuns: count(bundle.workflow_runs),
    settings: count(bundle.settings),
  };
}

/**
 * Offers the value as a JSON file (indented by two spaces) under the given name; the link's
 * address is released at once. Resolves once the download has been handed to the browser;
 * rejects, having offered nothing, when the value cannot be written as JSON or the download
 * cannot start.
 */
export async function download_json_file(value: unknown, file_name: string): Promise<void> {
  const text = JSON.stringify(value, null, 2);
  if (typeof text !== 'string') throw new Error('This data cannot be written as a JSON file.');
  offer_file_download([text], 'application/json', file_name, 0);
}

export { DOWNLOAD_FINISHED_EVENT, type DownloadFinished } from '../host/downloads';

/** How long a recovery copy may take to reach the disk before the step it protects is given up. */
export const RECOVERY_COPY_WAIT_MS = DOWNLOAD_SAVE_WAIT_MS;
export const RECOVERY_COPY_TIMEOUT_MESSAGE = download_wait_message(RECOVERY_COPY_WAIT_MS);

/**
 * Saves a recovery copy of `value` as the JSON file `file_name`, and resolves only once it
 * counts: in the desktop runtime when the host reports the file complete on disk (answering
 * its path), at most `wait_ms` after it was offered; in the browser, where no such report
 * exists, once the download has been offered (answering null). Rejects with the reason when
 * the copy was not saved, so that the caller changes nothing.
 */
export function save_recovery_copy(
  value: unknown,
  file_name: string,
  wait_ms: number = RECOVERY_COPY_WAIT_MS,
): Promise<string | null> {
  return saved_download(file_name, () => download_json_file(value, file_name), wait_ms);
}
