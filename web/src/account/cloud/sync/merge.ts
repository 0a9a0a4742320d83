// The three-way merge of the browser copy and the cloud copy against the last copy both
// agreed on (the baseline). Pure: it answers the merged rows, what must be uploaded and
// deleted on the server, and the conflicts it resolved.
import { canonical_json_text } from '../../../data/json';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace, WorkspaceSetting } from '../../../data/types';
import { pick_newer_row, rows_equal } from './compare';
import { index_tombstones, row_names_any, type ImportTombstone, type TombstoneIndex } from './tombstones';
import { COLLECTION_NAMES, type CollectionName, type DataSnapshot, type SyncConflict } from './types';

export type RowKey<T> = (row: T) => string | null;

export interface CollectionMerge<T> {
  rows: T[];
  uploads: T[];
  /** Keys of rows to delete on the server. */
  deletes: string[];
  conflicts: SyncConflict[];
}

export interface SettingKey {
  workspace_id: string;
  setting_key: string;
}

export interface SnapshotMerge {
  snapshot: DataSnapshot;
  conflicts: SyncConflict[];
  /** The rows to upload, by collection. */
  uploads: DataSnapshot;
  deletes: {
    workspaces: string[];
    records: string[];
    workflows: string[];
    workflow_runs: string[];
    settings: SettingKey[];
  };
}

type Row = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The key of a row kept by id: its id, or none when it has no id. */
export function id_key(row: unknown): string | null {
  const id = text((row as Row | null)?.id);
  return id === '' ? null : id;
}

/** The key of a setting: business id, "::" and setting key; none when either is missing. */
export function setting_key(row: unknown): string | null {
  const workspace_id = text((row as Row | null)?.workspace_id);
  const key = text((row as Row | null)?.setting_key);
  return workspace_id === '' || key === '' ? null : `${workspace_id}::${key}`;
}

export function collection_key(name: CollectionName): RowKey<unknown> {
  return name === 'settings' ? setting_key : id_key;
}

function by_key<T>(rows: readonly T[], key: RowKey<T>): Map<string, T> {
  const map = new Map<string, T>();
  for (const row of rows) {
    const k = key(row);
    if (k !== null) map.set(k, row);
  }
  return map;
}

/** Records that belong to the hosted commerce and stock services, which always win. */
const SERVICE_RECORD = /^rec_(commerce|stock)_/;

function record_data(row: unknown): Row {
  try {
    const data: unknown = JSON.parse(text((row as Row).data_json));
    return data !== null && typeof data === 'object' && !Array.isArray(data) ? (data as Row) : {};
  } catch {
    return {};
  }
}

function stock_version(row: unknown): number {
  const value = Number(record_data(row).stock_version);
  return Number.isFinite(value) ? value : 0;
}

function is_inventory(row: unknown): boolean {
  return (row as Row).module_id === 'inventory';
}

function service_owned(key: string, local: unknown, remote: unknown): boolean {
  if (SERVICE_RECORD.test(key)) return true;
  return local != null && is_inventory(local) && is_inventory(remote) && stock_version(local) < stock_version(remote);
}

/**
 * Merges one collection. For each key, with B, L and R the baseline, local and remote rows,
 * the first rule that fits decides what is kept, uploaded or deleted on the server.
 */
export function merge_collection<T>(
  name: CollectionName,
  baseline: readonly T[],
  local: readonly T[],
  remote: readonly T[],
  key: RowKey<T>,
  tombstones: readonly ImportTombstone[] | TombstoneIndex,
): CollectionMerge<T> {
  const removed: TombstoneIndex =
    tombstones instanceof Map ? tombstones : index_tombstones(tombstones as readonly ImportTombstone[]);
  const is_records = name === 'records';
  const B = by_key(baseline, key);
  const L = by_key(local, key);
  const R = by_key(remote, key);
  const keys = new Set<string>([...B.keys(), ...L.keys(), ...R.keys()]);
  const out: CollectionMerge<T> = { rows: [], uploads: [], deletes: [], conflicts: [] };
  const conflict = (k: string, resolution: 'local' | 'remote', b: T | undefined, l: T | undefined, r: T | undefined) =>
    out.conflicts.push({
      collection: name,
      key: k,
      resolution,
      baseline: b ?? null,
      local: l ?? null,
      remote: r ?? null,
    });
  const keep = (row: T) => out.rows.push(row);
  const upload = (row: T) => {
    out.rows.push(row);
    out.uploads.push(row);
  };

  for (const k of keys) {
    const b = B.get(k);
    const l = L.get(k);
    const r = R.get(k);

    // A record a reversed import removed elsewhere does not come back.
    if (is_records && l === undefined && r !== undefined) {
      if (removed.get(text((r as Row).workspace_id))?.has(k)) continue;
    }

    // A local row that is, or names, a record a reversed import removed is set aside.
    if (name !== 'workspaces' && l !== undefined) {
      const ids = removed.get(text((l as Row).workspace_id));
      if (ids && ids.size > 0) {
        const key_removed = is_records && ids.has(k);
        if (key_removed || row_names_any(l, ids)) {
          if (!key_removed && r !== undefined) keep(r);
          if (!rows_equal(l, b) && (key_removed || !rows_equal(l, r))) {
            out.conflicts.push({
              collection: name,
              key: k,
              resolution: 'remote',
              reason: 'reversed-import',
              baseline: b ?? null,
              local: l,
              remote: key_removed ? null : (r ?? null),
            });
          }
          continue;
        }
      }
    }

    if (is_records && r !== undefined && service_owned(k, l, r)) {
      keep(r);
      if (l !== undefined && !rows_equal(l, r) && !rows_equal(l, b)) conflict(k, 'remote', b, l, r);
      continue;
    }

    if (b === undefined) {
      if (l !== undefined && r === undefined) upload(l);
      else if (l === undefined && r !== undefined) keep(r);
      else if (l !== undefined && r !== undefined) {
        if (rows_equal(l, r)) keep(l);
        else {
          const picked = pick_newer_row(l, r);
          if (picked === l) upload(l);
          else keep(r);
          conflict(k, picked === l ? 'local' : 'remote', undefined, l, r);
        }
      }
      continue;
    }

    const local_changed = !rows_equal(l, b);
    const remote_changed = !rows_equal(r, b);
    if (!local_changed && !remote_changed) {
      if (r !== undefined) keep(r);
    } else if (!remote_changed) {
      if (l !== undefined) upload(l);
      else if (r !== undefined) out.deletes.push(k);
    } else if (!local_changed) {
      if (r !== undefined) keep(r);
    } else if (rows_equal(l, r)) {
      if (l !== undefined) keep(l);
    } else if (l === undefined) {
      keep(r as T);
      conflict(k, 'remote', b, undefined, r);
    } else if (r === undefined) {
      upload(l);
      conflict(k, 'local', b, l, undefined);
    } else {
      const picked = pick_newer_row(l, r);
      if (picked === l) upload(l);
      else keep(r);
      conflict(k, picked === l ? 'local' : 'remote', b, l, r);
    }
  }
  return out;
}

/** The rows of one business as sorted canonical texts: compared strictly, `updated_at` included. */
function business_rows_text(rows: readonly unknown[], workspace_id: string): string {
  return JSON.stringify(
    rows
      .filter((row) => (row as Row).workspace_id === workspace_id)
      .map((row) => canonical_json_text(row))
      .sort(),
  );
}

const CONTENT_COLLECTIONS = ['records', 'workflows', 'workflow_runs', 'settings'] as const;

/**
 * Merges the five collections, then guards business deletions: a local deletion of a business
 * goes ahead only when everything of it on the server is exactly what the baseline held. A
 * refused deletion keeps the business and its rows on the server, with a conflict.
 */
export function merge_snapshots(
  baseline: DataSnapshot,
  local: DataSnapshot,
  remote: DataSnapshot,
  tombstones: readonly ImportTombstone[],
): SnapshotMerge {
  const removed = index_tombstones(tombstones);
  const merged = {} as Record<CollectionName, CollectionMerge<unknown>>;
  for (const name of COLLECTION_NAMES) {
    merged[name] = merge_collection<unknown>(
      name,
      baseline[name] ?? [],
      local[name] ?? [],
      remote[name] ?? [],
      collection_key(name),
      name === 'workspaces' ? new Map() : removed,
    );
  }

  const workspaces = merged.workspaces;
  const refused = new Set<string>();
  const guard_conflicts: SyncConflict[] = [];
  const baseline_workspaces = by_key<unknown>(baseline.workspaces ?? [], id_key);
  const remote_workspaces = by_key<unknown>(remote.workspaces ?? [], id_key);
  for (const id of workspaces.deletes) {
    const untouched = CONTENT_COLLECTIONS.every(
      (name) => business_rows_text(remote[name] ?? [], id) === business_rows_text(baseline[name] ?? [], id),
    );
    if (untouched) continue;
    refused.add(id);
    const kept = remote_workspaces.get(id);
    if (!workspaces.rows.some((row) => id_key(row) === id)) workspaces.rows.push(kept);
    guard_conflicts.push({
      collection: 'workspaces',
      key: id,
      resolution: 'remote',
      baseline: baseline_workspaces.get(id) ?? null,
      local: null,
      remote: kept ?? null,
    });
  }
  if (refused.size > 0) {
    workspaces.deletes = workspaces.deletes.filter((id) => !refused.has(id));
    workspaces.conflicts.push(...guard_conflicts);
    // The business stays, so what the local deletion removed of it stays on the server too.
    for (const name of CONTENT_COLLECTIONS) {
      const rows = by_key<unknown>(remote[name] ?? [], collection_key(name));
      const part = merged[name];
      part.deletes = part.deletes.filter((k) => {
        const row = rows.get(k);
        if (row === undefined || !refused.has(text((row as Row).workspace_id))) return true;
        part.rows.push(row);
        return false;
      });
    }
  }

  const remote_settings = by_key<unknown>(remote.settings ?? [], setting_key);
  const collections = (part: 'rows' | 'uploads'): DataSnapshot => ({
    workspaces: workspaces[part] as Workspace[],
    records: merged.records[part] as ModuleRecord[],
    workflows: merged.workflows[part] as Workflow[],
    workflow_runs: merged.workflow_runs[part] as WorkflowRun[],
    settings: merged.settings[part] as WorkspaceSetting[],
  });
  return {
    snapshot: collections('rows'),
    conflicts: COLLECTION_NAMES.flatMap((name) => merged[name].conflicts),
    uploads: collections('uploads'),
    deletes: {
      workspaces: workspaces.deletes,
      records: merged.records.deletes,
      workflows: merged.workflows.deletes,
      workflow_runs: merged.workflow_runs.deletes,
      settings: merged.settings.deletes.map((k) => {
        const row = remote_settings.get(k) as WorkspaceSetting;
        return { workspace_id: row.workspace_id, setting_key: row.setting_key };
      }),
    },
  };
}
