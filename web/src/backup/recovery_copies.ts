// Recovery copies downloaded before data is replaced or deleted: their file names, the
// counts of what a business deletion removes, and the download itself.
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
  const slug = name.trim().toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 48);
  return slug === '' ? 'business' : slug;
}

/** "lindenvale-pre-delete-<slug>-<time>.json" for the business about to be deleted. */
export function pre_delete_file_name(business_name: string, time: Date = new Date()): string {
  return `lindenvale-pre-delete-${name_slug(business_name)}-${file_time_stamp(time)}.json`;
}

/** How many rows of each kind the business holds in the bundle. */
export function business_data_counts(bundle: BackupBundle, workspace_id: string): BusinessDataCounts {
  const workspace = bundle.workspaces.find((entry) => entry.id === workspace_id);
  if (!workspace) throw new Error(BUSINESS_NOT_IN_BACKUP_MESSAGE);
  const count = (rows: readonly { workspace_id: string }[]) => rows.filter((row) => row.workspace_id === workspace_id).length;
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
 * Offers the value as a JSON file (indented by two spaces) under the given name. Resolves
 * once the download has been handed to the browser; rejects, having offered nothing, when
 * the value cannot be written as JSON or the download cannot start.
 */
export async function download_json_file(value: unknown, file_name: string): Promise<void> {
  const text = JSON.stringify(value, null, 2);
  if (typeof text !== 'string') throw new Error('This data cannot be written as a JSON file.');
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = file_name;
  link.style.display = 'none';
  try {
    document.body.appendChild(link);
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(url);
  }
}
