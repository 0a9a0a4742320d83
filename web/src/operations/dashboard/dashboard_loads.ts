// Reads of the owner dashboard: the records of the modules a panel needs, read in parallel.
import { list_module_records } from '../../data/store';
import type { RecordsByModule } from './business_pulse';

/** The records of each module; fails as a whole when any read fails. */
export async function load_module_records(workspace_id: string, modules: readonly string[]): Promise<RecordsByModule> {
  const lists = await Promise.all(modules.map((module) => list_module_records(workspace_id, module)));
  const records: RecordsByModule = {};
  modules.forEach((module, index) => {
    records[module] = lists[index];
  });
  return records;
}

export const PULSE_LOAD_FAILED_PREFIX = "Business Pulse could not read this business's records: ";
export const CORRECTIVE_LOAD_FAILED_PREFIX = "The Corrective Action Center could not read this business's records: ";
export const PREPARE_FAILED = 'Ostrabel could not prepare this task.';
