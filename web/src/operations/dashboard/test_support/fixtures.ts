// Records for the owner dashboard's tests and benchmarks.
import type { ModuleRecord } from '../../../data/types';

let next = 0;

/** A stored record of a module; `at` sets created_at and updated_at. */
export function row(
  module_id: string,
  data: Record<string, string>,
  at = '2025-01-01T00:00:00.000Z',
  id?: string,
): ModuleRecord {
  next += 1;
  return {
    id: id ?? `${module_id}_${next}`,
    workspace_id: 'ws_test',
    module_id,
    data_json: JSON.stringify(data),
    created_at: at,
    updated_at: at,
  };
}

/** `count` copies of a record. */
export function rows(count: number, module_id: string, data: Record<string, string>): ModuleRecord[] {
  return Array.from({ length: count }, () => row(module_id, data));
}

/** A work order's material lines as stored. */
export function lines(...entries: [string, number][]): string {
  return JSON.stringify(
    entries.map(([inventory_id, quantity], index) => ({ id: `l${index}`, inventory_id, quantity })),
  );
}
