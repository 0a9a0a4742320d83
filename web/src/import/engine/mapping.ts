// Which source column fills which field: suggestions from the headers, and the problems of a mapping.
import { normalize_header, type SheetTable } from '../spreadsheet/sheet_table';
import { import_field_specs, type ImportKind } from './field_specs';

/** Field key to the 0-based index of a source column. */
export type ImportMapping = Record<string, number>;

export const INVALID_COLUMNS_MESSAGE = 'Choose valid source columns.';
export const COLUMN_USED_TWICE_MESSAGE = 'Use each source column only once.';

/**
 * For each field in order: the header equal to its key (so "On Hand" fits `on_hand`), else the
 * one header equal to its label or an alias; a column already given to an earlier field is not
 * given again.
 */
export function suggest_column_mapping(headers: readonly string[], kind: ImportKind): ImportMapping {
  const normalized = headers.map(normalize_header);
  const used = new Set<number>();
  const mapping: ImportMapping = {};
  for (const spec of import_field_specs(kind)) {
    const free = (index: number) => !used.has(index);
    let column = normalized.findIndex((header, index) => free(index) && header === normalize_header(spec.key));
    if (column < 0) {
      const names = new Set([spec.label, ...spec.aliases].map(normalize_header));
      const fits = normalized.flatMap((header, index) => (free(index) && names.has(header) ? [index] : []));
      if (fits.length === 1) column = fits[0];
    }
    if (column >= 0) {
      mapping[spec.key] = column;
      used.add(column);
    }
  }
  return mapping;
}

export function check_import_mapping(table: SheetTable, kind: ImportKind, mapping: ImportMapping): string[] {
  const specs = import_field_specs(kind);
  const problems: string[] = [];
  for (const spec of specs) {
    if (spec.required && !Object.hasOwn(mapping, spec.key)) problems.push(`Choose a column for ${spec.label}.`);
  }
  const keys = new Set(specs.map((spec) => spec.key));
  const entries = Object.entries(mapping);
  if (
    entries.some(
      ([key, index]) => !keys.has(key) || !Number.isInteger(index) || index < 0 || index >= table.headers.length,
    )
  ) {
    problems.push(INVALID_COLUMNS_MESSAGE);
  }
  if (new Set(entries.map(([, index]) => index)).size !== entries.length) problems.push(COLUMN_USED_TWICE_MESSAGE);
  return problems;
}

/** The headers no field takes. */
export function unmapped_headers(table: SheetTable, mapping: ImportMapping): string[] {
  const used = new Set(Object.values(mapping));
  return table.headers.filter((_, index) => !used.has(index));
}
