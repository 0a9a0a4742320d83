// Reads and writes of the engine that go beyond the data store's list operations: one
// statement through the write gate on the desktop, browser storage elsewhere.
import type { ModuleRecord } from '../data/types';
import {
  as_error,
  find_module_record,
  get_module_record as store_get_module_record,
  record_matches,
  run_tracked_write,
  uses_local_database,
  type FieldMatch,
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
export const get_module_record = store_get_module_record;

/**
 * What a linked record must hold: every key with its text value (the key `id` stands for
 * the record's own id). An empty value never matches.
 */
export type LinkMatch = FieldMatch;

/** Whether a record meets one of the alternatives. */
export const record_matches_link = record_matches;

/**
 * The most recently changed record of a business's module that meets one of the
 * alternatives, or null. On the desktop the database compares the fields, so the
 * module's records do not travel to the page.
 */
export function find_linked_record(
  workspace_id: string,
  module_id: string,
  alternatives: readonly LinkMatch[],
): Promise<ModuleRecord | null> {
  return find_module_record(workspace_id, module_id, alternatives);
}
