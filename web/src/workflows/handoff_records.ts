// Reading and linking the records that the hand-offs between modules find, create and
// update. Every update is a compare-and-swap against the text just read, and adds only
// the link keys to the record's current data.
import type { ModuleRecord, RecordData, RecordEvent } from '../data/types';
import {
  RECORD_ID_TAKEN_MESSAGE,
  create_module_record_once,
  list_module_records,
  now_iso,
  update_module_record,
  update_module_records,
  type CreatedRecord,
} from '../data/store';
import { serial_section } from '../data/store/record_store';
import { type LinkMatch, find_linked_record, get_module_record } from './store_step';
import { record_text } from '../data/catalogue';
import { action_record_id } from './action_record_id';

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
// the record the first one created. Copies of the program (each its own web engine) do not
// share that lock; for them the record's id, derived from its source, makes the database
// itself refuse a second record.
const in_handoff_section = serial_section('ostrabel-system-handoffs');

/** How a find-or-create makes the record it did not find. */
export interface CreateFromSource {
  /**
   * Names what the record is made from, such as "invoice-from-quote:<quote id>". The new
   * record's id is derived from it (and the business and module), so that a second insert,
   * from any window or copy of the program, meets the first instead of adding a record.
   */
  source: string;
  /**
   * Writes the record under the derived id, answering the stored record and whether this call
   * wrote it (a save that is noted first passes its own). Default: the store's create-once insert.
   */
  create?: (data: RecordData, id: string) => Promise<CreatedRecord>;
  /**
   * For a source that makes a new record once the last one is finished (a follow-up task, after
   * the open one was done): whether a record met under the derived id is the one looked for.
   * When it is not, the source's next id is tried. Default: any record made from the source is.
   */
  accepts?: (stored: StoredRecord) => boolean;
}

// More ids of one source than any business holds records made from it.
const MOST_IDS_OF_A_SOURCE = 1_000;

/**
 * The id of a record a hand-off makes from its source: the same in every window and copy of
 * the program, and another one for each further `turn` of a source that makes more than one.
 */
export function source_record_id(workspace_id: string, module_id: string, source: string, turn = 0): string {
  return action_record_id(workspace_id, `handoff:${module_id}:${source}${turn > 0 ? `#${turn}` : ''}`);
}

/**
 * Finds a record with `find`, or creates it from the data that `build` answers, under the id
 * derived from its source (which may be named once `find` has run). Answers the record, its data
 * and whether it was created (false also when another window or copy of the program created it
 * at the same moment).
 */
export function find_or_create_with(
  workspace_id: string,
  module_id: string,
  find: () => Promise<StoredRecord | null | undefined>,
  build: () => RecordData | Promise<RecordData>,
  source: CreateFromSource | (() => CreateFromSource),
): Promise<{ stored: StoredRecord; created: boolean }> {
  return in_handoff_section(async () => {
    const found = await find();
    if (found) return { stored: found, created: false };
    const how = typeof source === 'function' ? source() : source;
    const create =
      how.create ?? ((data: RecordData, id: string) => create_module_record_once(workspace_id, module_id, data, id));
    const data = await build();
    for (let turn = 0; turn < MOST_IDS_OF_A_SOURCE; turn += 1) {
      const id = source_record_id(workspace_id, module_id, how.source, turn);
      const { record, created } = await create(data, id);
      if (created) return { stored: { record, data }, created: true };
      const stored = { record, data: parse_data(record.data_json) ?? {} };
      if (!how.accepts || how.accepts(stored)) return { stored, created: false };
    }
    throw new Error(RECORD_ID_TAKEN_MESSAGE);
  });
}

/** `find_or_create_with` that picks the record among all of the module's records. */
export function find_or_create_by(
  workspace_id: string,
  module_id: string,
  pick: (records: StoredRecord[]) => StoredRecord | null | undefined,
  build: () => RecordData | Promise<RecordData>,
  how: CreateFromSource | ((records: StoredRecord[]) => CreateFromSource),
): Promise<{ stored: StoredRecord; created: boolean }> {
  let listed: StoredRecord[] = [];
  return find_or_create_with(
    workspace_id,
    module_id,
    async () => pick((listed = await list_stored(workspace_id, module_id))),
    build,
    typeof how === 'function' ? () => how(listed) : how,
  );
}

/**
 * `find_or_create_with` with the record that meets one of the link alternatives, which the
 * store looks for without listing the module.
 */
export function find_or_create(
  workspace_id: string,
  module_id: string,
  alternatives: readonly LinkMatch[],
  build: () => RecordData | Promise<RecordData>,
  how: CreateFromSource,
): Promise<{ stored: StoredRecord; created: boolean }> {
  return find_or_create_with(
    workspace_id,
    module_id,
    async () => {
      const found = await find_linked_record(workspace_id, module_id, alternatives);
      return found ? { record: found, data: parse_data(found.data_json) ?? {} } : null;
    },
    build,
    how,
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
