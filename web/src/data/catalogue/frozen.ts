// Catalogue values are handed to every caller as the same objects: freeze them so that
// no screen can change another's modules or columns.
import type { ModuleColumn, ModuleDefinition } from './types';

export function freeze_deep<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) freeze_deep(inner);
  }
  return value;
}

/** A column as (key, label, width). */
export type ColumnRow = readonly [string, string, number];

/** A module definition from its id, label, description and column rows. */
export function module_definition(
  id: string,
  label: string,
  description: string,
  columns: readonly ColumnRow[],
): ModuleDefinition {
  return freeze_deep({
    id,
    label,
    description,
    columns: columns.map(([key, column_label, width]): ModuleColumn => ({ key, label: column_label, width })),
  });
}
