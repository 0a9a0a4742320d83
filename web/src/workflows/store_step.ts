// Reads and writes of the engine that go beyond the data store's list operations: one
// statement through the write gate on the desktop, browser storage elsewhere.
import type { ModuleRecord } from '../data/types';
import {
  as_error, load_local_database, read_record_store, run_tracked_write, uses_local_database,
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
        'SELECT * FROM module_records WHERE id = ? AND workspace_id = ? AND module_id = ? LIMIT 1', [id, workspace_id, module_id]);
      return rows[0] ?? null;
    },
    async () => (await read_record_store<ModuleRecord>())
      .find((row) => row.id === id && row.workspace_id === workspace_id && row.module_id === module_id) ?? null);
}
