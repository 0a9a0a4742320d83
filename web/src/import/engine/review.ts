// The review of a mapped table: each row's data, errors, and the existing records and other
// file rows it may duplicate, found through identity keys in two indexes.
import { normalize_header, type SheetTable } from '../spreadsheet/sheet_table';
import type { ImportKind } from './field_specs';
import { check_import_mapping, type ImportMapping } from './mapping';
import { check_import_row, type RowData } from './row_check';

export interface ReviewRow {
  id: string;
  line: number;
  data: RowData;
  errors: string[];
  matches: string[];
  skipped: boolean;
  confirmedSeparate: boolean;
}

/** A record the import is checked against: its id and its data as JSON text. */
export interface ExistingRecord {
  id: string;
  data_json: string;
}

export interface IdentityKey {
  key: string;
  /** The words messages use for it. */
  words: string;
}

export const COLUMN_COUNT_MESSAGE = 'Column count does not match the headers. Correct this row in the original file.';
export const EXISTING_UNREADABLE_MESSAGE =
  'An existing record could not be checked. Refresh your records before importing.';
export const MORE_MATCHES_MESSAGE =
  'More matches exist; showing the first 20. Review the source records before continuing.';

const SHOWN_MATCHES = 20;
const KEPT_PER_KEY = 22;

export function import_identity_keys(data: RowData, kind: ImportKind): IdentityKey[] {
  const keys: IdentityKey[] = [];
  const add = (prefix: string, value: string | undefined, words: string) => {
    const normalized = normalize_header(value ?? '');
    if (normalized !== '') keys.push({ key: `${prefix}:${normalized}`, words });
  };
  if (kind === 'products') {
    add('code', data.sku, 'SKU');
    add('code', data.barcode, 'barcode');
    return keys;
  }
  add('email', data.email, 'email');
  const digits = (data.phone ?? '').replace(/\D/g, '');
  if (digits.length >= 7) keys.push({ key: `phone:${digits}`, words: 'phone' });
  add('name', data.name, 'name only (identity is uncertain)');
  return keys;
}

interface IndexEntry {
  id: string;
  label: string;
}

/** Identity key to at most 22 distinct entries. */
class IdentityIndex {
  private readonly entries = new Map<string, IndexEntry[]>();

  add(keys: readonly IdentityKey[], entry: IndexEntry): void {
    for (const { key } of keys) {
      const list = this.entries.get(key);
      if (!list) this.entries.set(key, [entry]);
      else if (list.length < KEPT_PER_KEY && !list.some((other) => other.id === entry.id)) list.push(entry);
    }
  }

  /** Messages for the entries found through the keys, other than `self`, each entry once. */
  matches(keys: readonly IdentityKey[], self: string): string[] {
    const found = new Map<string, string>();
    for (const { key, words } of keys) {
      for (const entry of this.entries.get(key) ?? []) {
        if (entry.id !== self && !found.has(entry.id)) found.set(entry.id, `${words} matches ${entry.label}.`);
      }
    }
    const messages = [...found.values()];
    return messages.length > SHOWN_MATCHES ? [...messages.slice(0, SHOWN_MATCHES), MORE_MATCHES_MESSAGE] : messages;
  }
}

function record_data(record: ExistingRecord): RowData {
  let parsed: unknown;
  try {
    parsed = JSON.parse(record.data_json);
  } catch {
    throw new Error(EXISTING_UNREADABLE_MESSAGE);
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed))
    throw new Error(EXISTING_UNREADABLE_MESSAGE);
  const data: RowData = {};
  for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (typeof value === 'string') data[key] = value;
  }
  return data;
}

export function build_import_review(
  table: SheetTable,
  kind: ImportKind,
  mapping: ImportMapping,
  existing: readonly ExistingRecord[],
  skipped: readonly string[],
  separate: readonly string[],
): ReviewRow[] {
  const problems = check_import_mapping(table, kind, mapping);
  if (problems.length > 0) throw new Error(problems.join(' '));
  const skipped_ids = new Set(skipped);
  const separate_ids = new Set(separate);
  const mapped = Object.entries(mapping);

  const rows: ReviewRow[] = table.rows.map((row) => {
    const data: RowData = {};
    for (const [key, index] of mapped) data[key] = row.values[index] ?? '';
    const errors = row.values.length === table.headers.length ? [] : [COLUMN_COUNT_MESSAGE];
    errors.push(...check_import_row(data, kind));
    return {
      id: row.id,
      line: row.line,
      data,
      errors,
      matches: [],
      skipped: skipped_ids.has(row.id),
      confirmedSeparate: separate_ids.has(row.id),
    };
  });

  const noun = kind === 'products' ? 'product' : 'customer';
  const records = new IdentityIndex();
  for (const record of existing) {
    const data = record_data(record);
    records.add(import_identity_keys(data, kind), {
      id: record.id,
      label: `an existing ${noun}: ${data.item || data.name || record.id}`,
    });
  }
  const file_rows = new IdentityIndex();
  const row_keys = rows.map((row) => import_identity_keys(row.data, kind));
  rows.forEach((row, i) => {
    if (!row.skipped) file_rows.add(row_keys[i], { id: row.id, label: `file row ${row.line}` });
  });
  rows.forEach((row, i) => {
    row.matches = [...records.matches(row_keys[i], row.id), ...file_rows.matches(row_keys[i], row.id)];
  });
  return rows;
}

/** Not skipped, without errors, and without matches unless a customer confirmed as separate. */
export function is_importable(row: ReviewRow, kind: ImportKind): boolean {
  return (
    !row.skipped &&
    row.errors.length === 0 &&
    (row.matches.length === 0 || (kind === 'customers' && row.confirmedSeparate))
  );
}
