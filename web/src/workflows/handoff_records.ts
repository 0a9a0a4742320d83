// Reading and linking the records that the hand-offs between modules find, create and
// update. Every update is a compare-and-swap against the text just read, and adds only
// the link keys to the record's current data.
import type { ModuleRecord, RecordData, RecordEvent } from '../data/types';
import {
  create_module_record,
  list_module_records,
  now_iso,
  update_module_record,
  update_module_records,
} from '../data/store';
import { serial_section } from '../data/store/record_store';
import { type LinkMatch, find_linked_record, get_module_record } from './store_step';
import { record_text } from '../data/catalogue';

export const RECORD_UNAVAILABLE_MESSAGE = 'This record is unavailable. Reload the business and try again.';

/** A stored record with its data read as an object. */
export interface StoredRecord {
  record: ModuleRecord;
  data: RecordData;
}

/** A record field as text, absent as empty. */
export const text = record_text;

/** A field's text trimmed and lower-cased, for comparing statuses and stages. */
export function folded(data: RecordData | null | undefined, key: string): string {
  return record_text(data, key).trim().toLowerCase();
}

/** The first of the values that is not blank, else the empty text. */
export function first_text(...values: string[]): string {
  return values.find((value) => value.trim() !== '') ?? '';
}

/** A record's data as an object, or null when its text is not a JSON object. */
export function parse_data(data_json: string): RecordData | null {
  try {
    const parsed: unknown = JSON.parse(data_json);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as RecordData) : null;
  } catch {
    return null;
  }
}

/** The records of a module; unreadable data reads as empty. */
export async function list_stored(workspace_id: string, module_id: string): Promise<StoredRecord[]> {
  const rows = await list_module_records(workspace_id, module_id);
  return rows.map((record) => ({ record, data: parse_data(record.data_json) ?? {} }));
}

/** A record by id (unreadable data reads as empty), or null when it is not stored. */
export async function find_stored(workspace_id: string, module_id: string, id: string): Promise<StoredRecord | null> {
  if (!id) return null;
  const record = await get_module_record(workspace_id, module_id, id);
  return record ? { record, data: parse_data(record.data_json) ?? {} } : null;
}

/** The stored record with its data; fails when it is missing or its data does not read. */
export async function read_stored(workspace_id: string, module_id: string, record_id: string): Promise<StoredRecord> {
  const record = record_id ? await get_module_record(workspace_id, module_id, record_id) : null;
  const data = record ? parse_data(record.data_json) : null;
  if (!record || !data) throw new Error(RECORD_UNAVAILABLE_MESSAGE);
  return { record, data };
}

/** The parsed data of a record; fails when it is missing or its data does not read. */
export async function read_record_data(
  workspace_id: string,
  module_id: string,
  record_id: string,
): Promise<RecordData> {
  return (await read_stored(workspace_id, module_id, record_id)).data;
}

/** A record change as the engine takes it. */
export function change_event(stored: StoredRecord, after: RecordData): RecordEvent {
  return {
    workspaceId: stored.record.workspace_id,
    moduleId: stored.record.module_id,
    recordId: stored.record.id,
    before: stored.data,
    after,
  };
}

export function new_record_event(record: ModuleRecord, data: RecordData): RecordEvent {
  return { workspaceId: record.workspace_id, moduleId: record.module_id, recordId: record.id, after: data };
}

// Absent and empty mean the same in record data, so adding an empty key is no change.
function same_data(a: RecordData, b: RecordData): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (text(a, key) !== text(b, key)) return false;
  return true;
}

/**
 * Writes the patch over the record's data (compare-and-swap against the text read).
 * Answers the change, or null when nothing changed and `always` is not set.
 */
export async function patch_record(
  stored: StoredRecord,
  patch: RecordData,
  always = false,
): Promise<RecordEvent | null> {
  const after = { ...stored.data, ...patch };
  if (!always && same_data(after, stored.data)) return null;
  await update_module_record(stored.record.id, after, stored.record.data_json);
  return change_event(stored, after);
}

/** A patch over a stored record's data, for `patch_records`. */
export interface RecordPatch {
  stored: StoredRecord;
  patch: RecordData;
  /** Written even when it changes nothing. */
  always?: boolean;
}

/**
 * Writes several patches at once (one read and one transaction on the desktop): all of them, or
 * none when any record changed since it was read. Answers each patch's change, or null where
 * nothing changed and `always` is not set.
 */
export async function patch_records(patches: readonly RecordPatch[]): Promise<(RecordEvent | null)[]> {
  const changes = patches.map(({ stored, patch, always = false }) => {
    const after = { ...stored.data, ...patch };
    return !always && same_data(after, stored.data) ? null : { stored, after };
  });
  const written = changes.filter((change) => change !== null);
  if (written.length > 0) {
    await update_module_records(
      written.map(({ stored, after }) => ({
        id: stored.record.id,
        data: after,
        expected_data_json: stored.record.data_json,
      })),
    );
  }
  return changes.map((change) => (change ? change_event(change.stored, change.after) : null));
}

/** The value kept when already set, else the current moment. */
export function kept_or_now(data: RecordData, key: string): string {
  return first_text(text(data, key)) || now_iso();
}

// Find-then-create runs one at a time per page and, where the browser has Web Locks,
// across tabs and windows: a second window running the same step waits and then finds
// the record the first one created.
const in_handoff_section = serial_section('ostrabel-system-handoffs');

/**
 * Finds a record with `find`, or creates it from the data that `build` answers (through `create`
 * when given, for a save that must be noted first). Answers the record, its data and whether it
 * was created.
 */
export function find_or_create_with(
  workspace_id: string,
  module_id: string,
  find: () => Promise<StoredRecord | null | undefined>,
  build: () => RecordData,
  create: (data: RecordData) => Promise<ModuleRecord> = (data) => create_module_record(workspace_id, module_id, data),
): Promise<{ stored: StoredRecord; created: boolean }> {
  return in_handoff_section(async () => {
    const found = await find();
    if (found) return { stored: found, created: false };
    const data = build();
    const record = await create(data);
    return { stored: { record, data }, created: true };
  });
}

/** `find_or_create_with` that picks the record among all of the module's records. */
export function find_or_create_by(
  workspace_id: string,
  module_id: string,
  pick: (records: StoredRecord[]) => StoredRecord | null | undefined,
  build: () => RecordData,
  create?: (data: RecordData) => Promise<ModuleRecord>,
): Promise<{ stored: StoredRecord; created: boolean }> {
  return find_or_create_with(
    workspace_id,
    module_id,
    async () => pick(await list_stored(workspace_id, module_id)),
    build,
    create,
  );
}

/**
 * `find_or_create_with` with the record that meets one of the link alternatives, which the
 * store looks for without listing the module. `create` makes the record when none is found
 * (a caller with a create-once id passes one that uses it).
 */
export function find_or_create(
  workspace_id: string,
  module_id: string,
  alternatives: readonly LinkMatch[],
  build: () => RecordData,
  create?: (data: RecordData) => Promise<ModuleRecord>,
): Promise<{ stored: StoredRecord; created: boolean }> {
  return find_or_create_with(
    workspace_id,
    module_id,
    async () => {
      const found = await find_linked_record(workspace_id, module_id, alternatives);
      return found ? { record: found, data: parse_data(found.data_json) ?? {} } : null;
    },
    build,
    create,
  );
}

/** The last `count` letters and digits of a text, upper case. */
export function alnum_tail(value: string, count: number): string {
  return value
    .replace(/[^A-Za-z0-9]/g, '')
    .slice(-count)
    .toUpperCase();
}

/** The first eight characters of a new random UUID, upper case. */
export function random_tag(): string {
  return crypto.randomUUID().slice(0, 8).toUpperCase();
}
