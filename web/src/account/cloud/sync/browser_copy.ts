// The browser's copy of the business data: four collections in local storage and the records
// in the record store. A write replaces all five or, on failure, puts the four back.
import {
  RECORDS_KEY,
  SETTINGS_KEY,
  WORKFLOWS_KEY,
  WORKFLOW_RUNS_KEY,
  WORKSPACES_KEY,
  clear_record_store,
  read_record_store,
  replace_record_store,
} from '../../../data/store/record_store';
import type { ModuleRecord, Workspace } from '../../../data/types';
import type { DataSnapshot } from './types';

/** The local storage keys of the four collections kept outside the record store. */
const COLLECTION_KEYS = {
  workspaces: WORKSPACES_KEY,
  workflows: WORKFLOWS_KEY,
  workflow_runs: WORKFLOW_RUNS_KEY,
  settings: SETTINGS_KEY,
} as const;

/** A JSON array under a key; missing, unreadable or not an array reads as empty. */
function read_array<T>(key: string): T[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? '[]');
    return Array.isArray(parsed) ? (parsed as T[]) : [];
  } catch {
    return [];
  }
}

export function read_browser_workspaces(): Workspace[] {
  return read_array<Workspace>(WORKSPACES_KEY);
}

export async function read_browser_snapshot(): Promise<DataSnapshot> {
  const records = await read_record_store<ModuleRecord>(RECORDS_KEY);
  return {
    workspaces: read_browser_workspaces(),
    records,
    workflows: read_array(WORKFLOWS_KEY),
    workflow_runs: read_array(WORKFLOW_RUNS_KEY),
    settings: read_array(SETTINGS_KEY),
  };
}

/**
 * Writes the copy. With an expected copy, the records are replaced only when the stored records
 * still equal its records. On any failure the four collections get their earlier values back.
 */
export async function write_browser_snapshot(
  snapshot: DataSnapshot,
  expected: DataSnapshot | null = null,
): Promise<void> {
  const keys = Object.values(COLLECTION_KEYS);
  const before = keys.map((key) => localStorage.getItem(key));
  try {
    for (const [name, key] of Object.entries(COLLECTION_KEYS)) {
      localStorage.setItem(key, JSON.stringify(snapshot[name as keyof typeof COLLECTION_KEYS]));
    }
    await replace_record_store<ModuleRecord>(snapshot.records, expected ? expected.records : null, RECORDS_KEY);
  } catch (error) {
    keys.forEach((key, i) => {
      const value = before[i];
      try {
        if (value === null) localStorage.removeItem(key);
        else localStorage.setItem(key, value);
      } catch {
        // Putting back what was there can only fail on storage that failed already.
      }
    });
    throw error;
  }
}

export async function clear_browser_snapshot(): Promise<void> {
  await clear_record_store(RECORDS_KEY);
  for (const key of [...Object.values(COLLECTION_KEYS), RECORDS_KEY]) localStorage.removeItem(key);
}
