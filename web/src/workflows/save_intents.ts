// Saves that survive a crash. In the same write as a record's (one transaction), the page notes
// in lindenvale.db what the save is (the record, its data before and after); the note goes once
// the workflow engine has finished with the save. A note that a stopped page left behind is finished at
// the next start: when the record holds the noted data, the engine runs for the change (its
// idempotency keys and create-once ids make that exactly once); when it does not, the save
// never happened, or was overtaken by a later one, and the note is dropped.
//
// The notes are workspace settings under keys "lindenvale.save-intent.<id>.v1", one row per
// save in progress (the schema has no table of its own for them). Deleting the business
// removes its notes with it; a backup taken while a save is in progress carries its note,
// and a restore of that backup finishes the save at the next start, as the rows it restores
// were taken before the save's follow-up ran. Only the desktop runtime keeps notes: there the
// database outlives a killed process; in the browser the saves work as before.
import type { ModuleRecord, RecordData, RecordEvent } from '../data/types';
import {
  create_module_record_once,
  load_local_database,
  now_iso,
  same_json_ignoring_key_order,
  update_module_record,
  uses_local_database,
  type CreatedRecord,
  type SettingWrite,
} from '../data/store';
import { to_json_text } from '../data/json';
import { parse_data } from './handoff_records';
import { store_step, get_module_record } from './store_step';
import { run_workflow_engine } from './engine';

export const SAVE_INTENT_KEY_PREFIX = 'lindenvale.save-intent.';
const SAVE_INTENT_KEY_SUFFIX = '.v1';
// Every key with the prefix sorts at or after the prefix and before this text ("/" follows ".").
const SAVE_INTENT_KEY_END = 'lindenvale.save-intent/';

/** A record save and the data it moves the record between. */
export interface RecordSave {
  workspaceId: string;
  moduleId: string;
  recordId: string;
  /** The record's `data_json` before the save; null for a new record. */
  before: string | null;
  /** The `data_json` the save writes. */
  after: string;
}

/** The note of one save in progress, as stored. */
export interface SaveIntent extends RecordSave {
  key: string;
  /** The page that wrote the note (`PAGE_SESSION_ID`). */
  page: string;
  at: string;
}

/** This page's own mark on its notes: notes of any other mark were left by a page that is gone. */
export const PAGE_SESSION_ID = crypto.randomUUID();
/** When this page started: a run still "running" from before then was left by a page that is gone. */
export const PAGE_STARTED_AT = now_iso();

/** Whether saves are noted in this runtime (the desktop's database). */
export function save_intents_kept(): boolean {
  return uses_local_database();
}

/**
 * The id for a record a noted save will create, fixed before the record exists so that the
 * note can name it (a create-once id); undefined where saves are not noted.
 */
export function id_for_noted_create(): string | undefined {
  return save_intents_kept() ? `rec_recovery_${crypto.randomUUID()}` : undefined;
}

function intent_value(intent: SaveIntent): string {
  return JSON.stringify({
    module_id: intent.moduleId,
    record_id: intent.recordId,
    before: intent.before,
    after: intent.after,
    page: intent.page,
    at: intent.at,
  });
}

function read_intent(workspace_id: string, key: string, value: string): SaveIntent | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== 'object') return null;
  const v = parsed as Record<string, unknown>;
  const texts = [v.module_id, v.record_id, v.after, v.page, v.at];
  if (!texts.every((text) => typeof text === 'string') || !(v.before === null || typeof v.before === 'string'))
    return null;
  return {
    key,
    workspaceId: workspace_id,
    moduleId: v.module_id as string,
    recordId: v.record_id as string,
    before: v.before,
    after: v.after as string,
    page: v.page as string,
    at: v.at as string,
  };
}

// The note of a save, not yet stored; under `key` when it takes the place of an earlier note.
function record_save_intent(save: RecordSave, key?: string): SaveIntent {
  return {
    ...save,
    key: key ?? `${SAVE_INTENT_KEY_PREFIX}${crypto.randomUUID()}${SAVE_INTENT_KEY_SUFFIX}`,
    page: PAGE_SESSION_ID,
    at: now_iso(),
  };
}

// Writes a save with its note: the note goes into the record's own write, which stores both or
// neither, so that the save is one call to the host and a write that fails or stores nothing
// leaves no note behind. Where saves are not noted, the write goes alone.
async function noted_write<T>(
  save: RecordSave,
  write: (note: SettingWrite | null) => Promise<T>,
  key?: string,
): Promise<{ value: T; intent: SaveIntent | null }> {
  if (!save_intents_kept()) return { value: await write(null), intent: null };
  const intent = record_save_intent(save, key);
  const note = { workspace_id: intent.workspaceId, key: intent.key, value: intent_value(intent) };
  return { value: await write(note), intent };
}

/** A record's place: the record a noted save writes. */
export type NotedRecord = Pick<ModuleRecord, 'id' | 'workspace_id' | 'module_id'>;

/**
 * Writes a record's new data where it still holds `expected` (the store's compare-and-swap), with
 * the note of the save in the same write. `before` is the data the note names as the record's
 * before the save (the text read, by default). `replaces` is the note of an earlier save of the
 * same form whose follow-up did not finish: the new note is written over it, so that the earlier
 * one goes in the same write, and stays when the write is refused. Answers the record as stored
 * and the save's note (null where saves are not noted).
 */
export async function noted_update(
  record: NotedRecord,
  data: RecordData,
  expected: string,
  { before = expected, replaces = null }: { before?: string; replaces?: SaveIntent | null } = {},
): Promise<{ record: ModuleRecord; intent: SaveIntent | null }> {
  const save: RecordSave = {
    workspaceId: record.workspace_id,
    moduleId: record.module_id,
    recordId: record.id,
    before,
    after: to_json_text(data),
  };
  const { value, intent } = await noted_write(
    save,
    (note) => update_module_record(record.id, data, expected, note),
    replaces?.key,
  );
  return { record: value, intent };
}

/**
 * Creates a record under a create-once id (the store's create-once insert), with the note of the
 * save in the same write. Answers the stored record, whether this call created it, and the note:
 * null also when a record was stored under the id before (the save that wrote it noted it).
 */
export async function noted_create_once(
  workspace_id: string,
  module_id: string,
  data: RecordData,
  record_id: string,
): Promise<CreatedRecord & { intent: SaveIntent | null }> {
  const save: RecordSave = {
    workspaceId: workspace_id,
    moduleId: module_id,
    recordId: record_id,
    before: null,
    after: to_json_text(data),
  };
  const { value, intent } = await noted_write(save, (note) =>
    create_module_record_once(workspace_id, module_id, data, record_id, note),
  );
  return { ...value, intent: value.created ? intent : null };
}

/** Removes the note of a save whose follow-up has finished, or whose write did not happen. */
export async function end_record_save(intent: Pick<SaveIntent, 'workspaceId' | 'key'> | null): Promise<void> {
  if (!intent) return;
  await store_step(
    async () => {
      const db = await load_local_database();
      await db.execute('DELETE FROM workspace_settings WHERE workspace_id = ? AND setting_key = ?', [
        intent.workspaceId,
        intent.key,
      ]);
    },
    async () => undefined,
  );
}

/** Every stored note (the desktop database), oldest first; notes that do not read come back as null. */
async function list_intents(): Promise<{ workspace_id: string; setting_key: string; intent: SaveIntent | null }[]> {
  const rows = await store_step(
    async () => {
      const db = await load_local_database();
      return db.select<{ workspace_id: string; setting_key: string; setting_value: string }>(
        'SELECT workspace_id, setting_key, setting_value FROM workspace_settings WHERE setting_key >= ? AND setting_key < ?',
        [SAVE_INTENT_KEY_PREFIX, SAVE_INTENT_KEY_END],
      );
    },
    async () => [],
  );
  return rows
    .map((row) => ({ ...row, intent: read_intent(row.workspace_id, row.setting_key, row.setting_value) }))
    .sort(
      (a, b) => (a.intent?.at ?? '').localeCompare(b.intent?.at ?? '') || a.setting_key.localeCompare(b.setting_key),
    );
}

function event_of(intent: SaveIntent, stored_after: RecordData): RecordEvent {
  const before = intent.before === null ? null : parse_data(intent.before);
  return {
    workspaceId: intent.workspaceId,
    moduleId: intent.moduleId,
    recordId: intent.recordId,
    ...(before ? { before } : {}),
    after: stored_after,
  };
}

/** What finishing the left-over saves did. */
export interface LeftOverSaves {
  /** Saves whose follow-up ran now. */
  finished: number;
  /** Notes dropped: the save never happened, was overtaken, or the note did not read. */
  dropped: number;
  /** Notes kept for the next start, because their follow-up failed again. */
  kept: number;
}

/**
 * Finishes the saves that a page which stopped left unfinished (notes of other pages), one
 * after another, oldest first. A follow-up that fails keeps its note for the next start.
 */
export async function finish_left_over_saves(): Promise<LeftOverSaves> {
  const outcome: LeftOverSaves = { finished: 0, dropped: 0, kept: 0 };
  if (!save_intents_kept()) return outcome;
  for (const { workspace_id, setting_key, intent } of await list_intents()) {
    if (intent?.page === PAGE_SESSION_ID) continue; // this page's own save, still in progress
    try {
      const stored = intent ? await get_module_record(intent.workspaceId, intent.moduleId, intent.recordId) : null;
      const data =
        stored && intent && same_json_ignoring_key_order(stored.data_json, intent.after)
          ? parse_data(stored.data_json)
          : null;
      if (intent && data) {
        await run_workflow_engine(event_of(intent, data), { abandonedBefore: PAGE_STARTED_AT });
        outcome.finished += 1;
      } else {
        outcome.dropped += 1;
      }
      await end_record_save({ workspaceId: workspace_id, key: setting_key });
    } catch (error) {
      outcome.kept += 1;
      console.error('Ostrabel could not finish an interrupted save:', error);
    }
  }
  return outcome;
}

let finishing: Promise<LeftOverSaves> | null = null;

/**
 * `finish_left_over_saves`, unless it is running already (the shell may mount twice at
 * start): then the run in progress answers.
 */
export function finish_left_over_saves_in_turn(): Promise<LeftOverSaves> {
  if (!finishing) {
    finishing = finish_left_over_saves();
    const done = () => {
      finishing = null;
    };
    finishing.then(done, done);
  }
  return finishing;
}
