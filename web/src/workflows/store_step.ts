// Reads and writes of the engine that go beyond the data store's list operations: one
// statement through the write gate on the desktop, browser storage elsewhere.
import type { ModuleRecord } from '../data/types';
import {
  as_error,
  load_local_database,
  read_record_store,
  run_tracked_write,
  uses_local_database,
} from '../data/store';

/** One step on the back end of this call, through the write gate; failures become Errors. */
export function store_step<T>(on_desktop: () => Promise<T>, in_browser: () => Promise<T>): Promise<T> {
  return run_tracked_write(async () => {
    try {
      return await (uses_local_database() ? on_desktop() : in_browser());
    } catch (error) {
      throw as_error(error);
    }
  });
}

/** One record of a business's module by its id (the primary key on the desktop), or null. */
export function get_module_record(workspace_id: string, module_id: string, id: string): Promise<ModuleRecord | null> {
  return store_step(
    async () => {
      const db = await load_local_database();
      const rows = await db.select<ModuleRecord>(
        'SELECT * FROM module_records WHERE id = ? AND workspace_id = ? AND module_id = ? LIMIT 1',
        [id, workspace_id, module_id],
      );
      return rows[0] ?? null;
    },
    async () =>
      (await read_record_store<ModuleRecord>()).find(
        (row) => row.id === id && row.workspace_id === workspace_id && row.module_id === module_id,
      ) ?? null,
  );
}

/**
 * What a linked record must hold: every key with its text value (the key `id` stands for
 * the record's own id). An empty value never matches.
 */
export type LinkMatch = Readonly<Record<string, string>>;

const LINK_KEY = /^[a-z][a-z0-9_]*$/;

function usable(alternatives: readonly LinkMatch[]): LinkMatch[] {
  return alternatives.filter((match) => {
    const entries = Object.entries(match);
    return entries.length > 0 && entries.every(([key, value]) => LINK_KEY.test(key) && value !== '');
  });
}

function data_text(data: unknown, key: string): string {
  if (data === null || typeof data !== 'object' || Array.isArray(data) || !Object.hasOwn(data, key)) return '';
  const value = (data as Record<string, unknown>)[key];
  return typeof value === 'string'
    ? value
    : typeof value === 'number' || typeof value === 'boolean'
      ? String(value)
      : '';
}

/** Whether a record meets one of the alternatives. */
export function record_matches_link(record: ModuleRecord, alternatives: readonly LinkMatch[]): boolean {
  let data: unknown;
  let parsed = false;
  return usable(alternatives).some((match) =>
    Object.entries(match).every(([key, value]) => {
      if (key === 'id') return record.id === value;
      if (!parsed) {
        parsed = true;
        try {
          data = JSON.parse(record.data_json);
        } catch {
          data = null;
        }
      }
      return data_text(data, key) === value;
    }),
  );
}

/**
 * The most recently changed record of a business's module that meets one of the
 * alternatives, or null. On the desktop the database compares the fields, so the
 * module's records do not travel to the page.
 */
export async function find_linked_record(
  workspace_id: string,
  module_id: string,
  alternatives: readonly LinkMatch[],
): Promise<ModuleRecord | null> {
  const matches = usable(alternatives);
  if (matches.length === 0) return null;
  return store_step(
    async () => {
      const values: unknown[] = [workspace_id, module_id];
      const clauses = matches.map((match) =>
        Object.entries(match)
          .map(([key, value]) => {
            if (key === 'id') {
              values.push(value);
              return 'id = ?';
            }
            values.push(`$.${key}`, value);
            // Data that is not valid JSON never matches (and never fails the search).
            return '(CASE WHEN json_valid(data_json) THEN CAST(json_extract(data_json, ?) AS TEXT) END) = ?';
          })
          .join(' AND '),
      );
      const db = await load_local_database();
      const rows = await db.select<ModuleRecord>(
        `SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ? AND ((${clauses.join(') OR (')})) ORDER BY updated_at DESC LIMIT 1`,
        values,
      );
      return rows[0] ?? null;
    },
    async () =>
      (await read_record_store<ModuleRecord>()).find(
        (row) => row.workspace_id === workspace_id && row.module_id === module_id && record_matches_link(row, matches),
      ) ?? null,
  );
}
