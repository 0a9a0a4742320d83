// The fake host's record, inventory and backup commands, on its `lindenvale.db`, answering as
// the host's do: all rows or none, the same checks in the same order, the same sentences.
import type Database from 'better-sqlite3';
import { BACKUP_TABLES } from '../../backup/bundle';
import { FakeArgs } from './args';
import { member, number_kind, parse_kinded_json, same_value_and_kind, type KindedJson } from './json_kinds';
import { library_text } from './library_text';

const RECORD_FIELDS = ['id', 'workspace_id', 'module_id', 'data_json', 'created_at', 'updated_at'] as const;
type RecordRow = Record<(typeof RECORD_FIELDS)[number], string>;

const MOVEMENT_MISMATCH = 'The inventory movement does not match the selected item.';
const MOVEMENT_DIFFERENT =
  'This inventory operation was already recorded with different details. Review its movement history before retrying.';
const RECORD_CHANGED =
  'This record changed or is no longer available. Your changes were not saved. Keep your draft and reopen the record before retrying.';
const INVENTORY_NOT_SAVED = 'Inventory adjustment failed; the item and its stock movements were not changed: ';

// The Unicode White_Space property.
const BLANK = /^[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/u;

function is_blank_text(text: string): boolean {
  return BLANK.test(text);
}

type EmbeddedJson = 'object' | 'not-object' | 'invalid';

function classify_embedded_json(text: unknown): EmbeddedJson {
  if (typeof text !== 'string' || text.startsWith('\ufeff')) return 'invalid';
  try {
    parse_kinded_json(text);
  } catch {
    return 'invalid';
  }
  return text.trimStart().startsWith('{') ? 'object' : 'not-object';
}

// --- insert_desktop_records_batch -------------------------------------------------------

function required_text(record: unknown, field: string): string | null {
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return null;
  const value = (record as Record<string, unknown>)[field];
  return typeof value === 'string' && !is_blank_text(value) ? value : null;
}

function validate_record_import(workspace_id: string, records: unknown[]): string | null {
  if (is_blank_text(workspace_id)) return 'A business is required for the record import.';
  const ids = new Set<string>();
  for (const record of records) {
    for (const field of RECORD_FIELDS) {
      if (required_text(record, field) === null) return `Backup ${field} is missing or invalid.`;
    }
    const row = record as RecordRow;
    if (row.workspace_id !== workspace_id) return 'Imported records must belong to the selected business.';
    if (ids.has(row.id)) return 'The record import contains duplicate IDs.';
    ids.add(row.id);
    const data = classify_embedded_json(row.data_json);
    if (data === 'invalid') return 'An imported record contains invalid JSON.';
    if (data === 'not-object') return 'Imported record data must be an object.';
  }
  return null;
}

export function insert_desktop_records_batch(db: Database.Database, args: Record<string, unknown>): null {
  const reader = new FakeArgs('insert_desktop_records_batch', args);
  const workspace_id = reader.text('workspaceId');
  const records = reader.list('records');
  const invalid = validate_record_import(workspace_id, records);
  if (invalid) throw new Error(invalid);
  if (records.length === 0) return null;
  const insert = db.prepare(
    'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
  );
  try {
    db.transaction(() => {
      for (const record of records as RecordRow[]) {
        insert.run(record.id, workspace_id, record.module_id, record.data_json, record.created_at, record.updated_at);
      }
    }).immediate();
  } catch (error) {
    throw new Error(`Record import failed; no records from this batch were saved: ${library_text(error)}`);
  }
  return null;
}

// --- commit_inventory_adjustment --------------------------------------------------------

function read_record(reader: FakeArgs, key: string): RecordRow {
  const texts = reader.text_struct(key, 'InventoryRecord', RECORD_FIELDS);
  return Object.fromEntries(RECORD_FIELDS.map((field, index) => [field, texts[index]])) as RecordRow;
}

function text_member(value: KindedJson, key: string): string | null {
  const found = member(value, key);
  return found?.kind === 'string' ? found.value : null;
}

export function commit_inventory_adjustment(db: Database.Database, args: Record<string, unknown>): boolean {
  const reader = new FakeArgs('commit_inventory_adjustment', args);
  const before = read_record(reader, 'before');
  const next_data = reader.text('nextData');
  const movement = read_record(reader, 'movement');
  let movement_data: KindedJson;
  let next: KindedJson;
  try {
    movement_data = parse_kinded_json(movement.data_json);
    next = parse_kinded_json(next_data);
  } catch (error) {
    throw new Error(`parse error: ${library_text(error)}`);
  }
  const matches =
    before.module_id === 'inventory' &&
    movement.module_id === 'stock-movements' &&
    before.workspace_id !== '' &&
    before.workspace_id === movement.workspace_id &&
    movement.id !== before.id &&
    text_member(movement_data, 'inventory_id') === before.id &&
    movement_data.kind === 'object' &&
    next.kind === 'object';
  if (!matches) throw new Error(MOVEMENT_MISMATCH);

  return db
    .transaction((): boolean => {
      const source_id = text_member(movement_data, 'source_id');
      if (source_id) {
        // Only a movement of the same business counts; rows whose data is no JSON are passed over.
        const recorded = db
          .prepare(
            "SELECT data_json FROM module_records WHERE workspace_id = ? AND module_id = 'stock-movements' AND CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.source_id') END = ? LIMIT 1",
          )
          .pluck()
          .get(before.workspace_id, source_id) as string | undefined;
        if (recorded !== undefined) {
          const recorded_data = parse_kinded_json(recorded);
          for (const key of ['inventory_id', 'type', 'quantity']) {
            if (!same_value_and_kind(member(recorded_data, key), member(movement_data, key))) {
              throw new Error(MOVEMENT_DIFFERENT);
            }
          }
          return false;
        }
      }
      let changed: number;
      try {
        changed = db
          .prepare(
            "UPDATE module_records SET data_json = ?, updated_at = ? WHERE id = ? AND workspace_id = ? AND module_id = 'inventory' AND data_json = ?",
          )
          .run(next_data, movement.updated_at, before.id, before.workspace_id, before.data_json).changes;
      } catch (error) {
        throw new Error(INVENTORY_NOT_SAVED + library_text(error));
      }
      if (changed !== 1) throw new Error(RECORD_CHANGED);
      try {
        db.prepare(
          'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
        ).run(
          movement.id,
          movement.workspace_id,
          movement.module_id,
          movement.data_json,
          movement.created_at,
          movement.updated_at,
        );
      } catch (error) {
        throw new Error(INVENTORY_NOT_SAVED + library_text(error));
      }
      return true;
    })
    .immediate();
}

// --- export_desktop_backup and restore_desktop_backup ------------------------------------

type Rule = 'required' | 'text' | 'enabled' | 'attempts' | 'nullable';

interface TableSpec {
  key: string;
  table: string;
  columns: [string, Rule][];
}

// The host's table list (the bundle's own, from the schema file): snapshot, check and inserts
// follow it; deletes run in reverse. Columns are required non-blank texts unless named here.
const RULES: Readonly<Record<string, Rule>> = {
  trigger_field: 'text',
  trigger_value: 'text',
  enabled: 'enabled',
  attempts: 'attempts',
  result_json: 'nullable',
  error: 'nullable',
  finished_at: 'nullable',
  setting_value: 'text',
};

const TABLES: TableSpec[] = BACKUP_TABLES.map(({ key, table, columns }) => ({
  key,
  table,
  columns: columns.map((name): [string, Rule] => [name, RULES[name] ?? 'required']),
}));

function kind_of_number(value: number): 'integer' | 'unsigned' | 'float' {
  return number_kind(JSON.stringify(value));
}

function is_integer(value: unknown): value is number {
  return typeof value === 'number' && kind_of_number(value) !== 'float';
}

function column_message(key: string, [name, rule]: [string, Rule], present: boolean, value: unknown): string | null {
  switch (rule) {
    case 'enabled':
      return present && is_integer(value) && (value === 0 || value === 1)
        ? null
        : 'Backup workflow has an invalid enabled state.';
    case 'attempts':
      return present && is_integer(value) && value >= 0 && BigInt(JSON.stringify(value)) < 2n ** 63n
        ? null
        : 'Backup workflow run has invalid attempts.';
    case 'nullable':
      return !present || value === null || typeof value === 'string'
        ? null
        : `Backup workflow run has invalid ${name}.`;
    case 'text':
      if (present && typeof value === 'string') return null;
      return key === 'settings' ? 'Backup setting value is invalid.' : `Backup ${name} is missing or invalid.`;
    case 'required':
      return present && typeof value === 'string' && !is_blank_text(value)
        ? null
        : `Backup ${name} is missing or invalid.`;
  }
}

function has(row: object, name: string): boolean {
  return Object.prototype.hasOwnProperty.call(row, name);
}

export function validate_backup_bundle(bundle: unknown): string | null {
  if (bundle === null || typeof bundle !== 'object' || Array.isArray(bundle)) return 'Unsupported backup format.';
  const b = bundle as Record<string, unknown>;
  if (!has(b, 'version') || !is_integer(b.version) || b.version !== 1) return 'Unsupported backup format.';
  if (!has(b, 'exported_at') || typeof b.exported_at !== 'string' || is_blank_text(b.exported_at)) {
    return 'Backup exported_at is missing or invalid.';
  }
  const workspaces = new Set<string>();
  const workflow_workspace = new Map<string, string>();
  const run_keys = new Set<string>();
  const setting_pairs = new Set<string>();
  for (const spec of TABLES) {
    const rows = b[spec.key];
    if (!has(b, spec.key) || !Array.isArray(rows)) return `Backup is incomplete: ${spec.key} is missing.`;
    const ids = new Set<string>();
    for (const row of rows as unknown[]) {
      if (row === null || typeof row !== 'object' || Array.isArray(row))
        return `Backup ${spec.key} row must be an object.`;
      const r = row as Record<string, unknown>;
      for (const column of spec.columns) {
        const message = column_message(spec.key, column, has(r, column[0]), r[column[0]]);
        if (message) return message;
      }
      if (spec.key !== 'settings') {
        if (ids.has(r.id as string)) return `Backup contains a duplicate ${spec.key} ID.`;
        ids.add(r.id as string);
      }
      if (spec.key === 'workspaces') {
        workspaces.add(r.id as string);
      } else {
        const workspace_id = r.workspace_id as string;
        if (!workspaces.has(workspace_id)) return `Backup ${spec.key} references a missing workspace.`;
        if (spec.key === 'workflows') {
          if (!workflow_workspace.has(r.id as string)) workflow_workspace.set(r.id as string, workspace_id);
        } else if (spec.key === 'workflow_runs') {
          if (workflow_workspace.get(r.workflow_id as string) !== workspace_id) {
            return 'Backup workflow run references a missing or different workspace workflow.';
          }
          if (run_keys.has(r.idempotency_key as string)) return 'Backup contains a duplicate workflow run key.';
          run_keys.add(r.idempotency_key as string);
        } else if (spec.key === 'settings') {
          const pair = `${workspace_id}\u0000${r.setting_key as string}`;
          if (setting_pairs.has(pair)) return 'Backup contains a duplicate workspace setting.';
          setting_pairs.add(pair);
        }
      }
      for (const name of ['data_json', 'action_config_json']) {
        if (!has(r, name)) continue;
        const embedded = classify_embedded_json(r[name]);
        if (embedded === 'not-object') return `Backup ${name} must contain an object.`;
        if (embedded === 'invalid') return `Backup ${name} is not valid JSON.`;
      }
    }
  }
  return null;
}

/** The five tables in one read, members of the bundle and of each row in ascending name order. */
export function export_desktop_backup(db: Database.Database): Record<string, unknown> {
  const snapshot = db.transaction(() => {
    const exported_at = db.prepare("SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')").pluck().get() as string;
    const members: Record<string, unknown> = { version: 1, exported_at };
    for (const spec of TABLES) {
      const names = spec.columns.map(([name]) => name);
      const statement = db.prepare(`SELECT ${names.map((n) => `"${n}"`).join(', ')} FROM "${spec.table}"`);
      statement.safeIntegers(true);
      members[spec.key] = (statement.all() as Record<string, unknown>[]).map((row) =>
        Object.fromEntries(
          [...names].sort().map((name) => {
            const value = row[name];
            return [name, typeof value === 'bigint' ? Number(value) : value];
          }),
        ),
      );
    }
    return Object.fromEntries(
      Object.keys(members)
        .sort()
        .map((key) => [key, members[key]]),
    );
  })();
  const invalid = validate_backup_bundle(snapshot);
  if (invalid) throw new Error(invalid);
  return snapshot;
}

function bind_value(value: unknown): unknown {
  if (value === undefined || value === null) return null;
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && kind_of_number(value) !== 'float') {
    const whole = BigInt(JSON.stringify(value));
    if (whole < 2n ** 63n) return whole;
  }
  throw new Error('Backup contains an unsupported database value.');
}

export function restore_desktop_backup(db: Database.Database, args: Record<string, unknown>): null {
  const given = new FakeArgs('restore_desktop_backup', args).any('bundle');
  // A text is a backup file's text: the bundle it holds, or no bundle when it holds no JSON.
  let bundle = given;
  if (typeof given === 'string') {
    try {
      bundle = JSON.parse(given);
    } catch {
      throw new Error('Unsupported backup format.');
    }
  }
  const invalid = validate_backup_bundle(bundle);
  if (invalid) throw new Error(invalid);
  const b = bundle as Record<string, Record<string, unknown>[]>;
  try {
    db.transaction(() => {
      for (const index of [3, 2, 4, 1, 0]) db.prepare(`DELETE FROM "${TABLES[index].table}"`).run();
      for (const spec of TABLES) {
        const names = spec.columns.map(([name]) => name);
        const insert = db.prepare(
          `INSERT INTO "${spec.table}" (${names.map((n) => `"${n}"`).join(', ')}) VALUES (${names.map(() => '?').join(', ')})`,
        );
        for (const row of b[spec.key]) insert.run(...names.map((name) => bind_value(row[name])));
      }
    }).immediate();
  } catch (error) {
    throw new Error(`Backup restoration failed; previous data was preserved: ${library_text(error)}`);
  }
  return null;
}
