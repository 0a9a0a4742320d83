// The shapes the synchronisation engine works on: a full copy of the five collections of
// business data, the conflicts a merge records, and what one synchronisation answers.
import type { ModuleRecord, Workflow, WorkflowRun, Workspace, WorkspaceSetting } from '../../../data/types';
export type { ImportTombstone } from './tombstones';

/** The five collections of business data, rows as the local store keeps them. */
export interface DataSnapshot {
  workspaces: Workspace[];
  records: ModuleRecord[];
  workflows: Workflow[];
  workflow_runs: WorkflowRun[];
  settings: WorkspaceSetting[];
}

export type CollectionName = keyof DataSnapshot;

/** The collections in the order they are merged and their conflicts listed. */
export const COLLECTION_NAMES: readonly CollectionName[] = [
  'workspaces',
  'records',
  'workflows',
  'workflow_runs',
  'settings',
];

export function empty_snapshot(): DataSnapshot {
  return { workspaces: [], records: [], workflows: [], workflow_runs: [], settings: [] };
}

/** A row changed on both sides (or a local change set aside); `resolution` says whose row was kept. */
export interface SyncConflict {
  collection: CollectionName;
  key: string;
  resolution: 'local' | 'remote';
  reason?: 'reversed-import';
  /** The three rows; null where that side has none. */
  baseline: unknown;
  local: unknown;
  remote: unknown;
}

export interface CloudSyncResult {
  /** The merged copy, to become the browser copy and the next baseline. */
  snapshot: DataSnapshot;
  conflicts: SyncConflict[];
  /** Appointments sent again as "Needs rescheduling" because their employee was booked elsewhere. */
  bookingConflicts: number;
}
