// Saving from the records page: a new record is created at most once per opening of the
// form, and every save is followed by a run of the workflow engine. On the desktop each save
// is noted in the same write as its record and the note goes once the engine has finished, so
// that a crash between the two is finished at the next start (workflows/save_intents).
import { create_module_record, type CreatedRecord } from '../../data/store';
import { to_json_text } from '../../data/json';
import type { ModuleRecord, RecordData } from '../../data/types';
import { handoff_failure_notice, run_workflow_engine, type WorkflowEngineReport } from '../../workflows/engine';
import { parse_record_data } from '../../data/catalogue';
import {
  end_record_save,
  id_for_noted_create,
  noted_create_once,
  noted_update,
  type SaveIntent,
} from '../../workflows/save_intents';
import { failure_message } from '../../ui/failure_message';
import { recovery_record_id } from '../../records/create_once';

export const ALREADY_SAVED_MESSAGE =
  'This record was already saved. Restore the original form values to retry its ' +
  'follow-up, or close this form and edit the saved record.';
export const CREATE_FOLLOW_UP_FAILED =
  'The record was saved, but follow-up work could not finish. Retry this same ' +
  'form to finish without creating another record. ';
export const EDIT_FOLLOW_UP_FAILED =
  'The changes were saved, but follow-up work could not finish. Save this same ' + 'form again to retry it. ';
const FOLLOW_UP_FAILED = 'Follow-up failed.';

// An automatic next step that did not finish keeps the form open with its notice; saving
// the same form again retries it.
function throw_handoff_failures(report: WorkflowEngineReport | undefined): void {
  const notice = handoff_failure_notice(report);
  if (notice) throw new Error(notice);
}

/** One opening of the new-record form and the record it created, if any. */
export interface CreateAttempt {
  readonly id: number;
  record: ModuleRecord | null;
  /** The id of the record, fixed at the first save where saves are noted (a create-once id). */
  record_id?: string;
  /** The note of the stored save while its follow-up has not finished. */
  intent?: SaveIntent | null;
  /**
   * Whether this attempt's write stored the record: false when a record was stored under its
   * create-once id before (by an earlier opening of a restored draft, or by another window).
   */
  created?: boolean;
}

// The follow-up of a save has finished: its note goes. (A hand-off that failed keeps the note,
// so that the next start retries it when the form is not saved again.) A note that cannot be
// removed now is harmless: the next start runs the finished follow-up again, changing nothing.
async function follow_up_finished(intent: SaveIntent | null | undefined): Promise<void> {
  await end_record_save(intent ?? null).catch(() => undefined);
}

/**
 * The write of a new record, noted where saves are noted, once per attempt: a repeated call
 * answers the record the attempt created. `save_new_record` with the same attempt then runs
 * its follow-up (a caller that must write under a lock of its own writes first with this).
 */
export async function store_new_record(
  workspace_id: string,
  module_id: string,
  attempt: CreateAttempt,
  values: RecordData,
): Promise<ModuleRecord> {
  if (attempt.record) return attempt.record;
  // A form that carries a recovery token creates the record under the token's id, so that a
  // draft of it restored after the save finds the record instead of making a second one.
  attempt.record_id ??= recovery_record_id(values) ?? id_for_noted_create();
  const record_id = attempt.record_id;
  if (record_id === undefined) {
    attempt.record = await create_module_record(workspace_id, module_id, values);
    attempt.intent = null;
    attempt.created = true;
    return attempt.record;
  }
  // A record stored before under the id was noted by the save that wrote it: this write stored
  // no note of its own.
  const { record, created, intent } = await noted_create_once(workspace_id, module_id, values, record_id);
  attempt.record = record;
  attempt.intent = intent;
  attempt.created = created;
  return record;
}

/**
 * `store_new_record` of a fresh write under a create-once id the caller derived (a hand-off's,
 * from its source): answers the stored record and whether this attempt created it.
 */
export async function store_new_record_under(
  workspace_id: string,
  module_id: string,
  attempt: CreateAttempt,
  values: RecordData,
  record_id: string,
): Promise<CreatedRecord> {
  attempt.record = null;
  attempt.intent = null;
  attempt.record_id = record_id;
  const record = await store_new_record(workspace_id, module_id, attempt, values);
  return { record, created: attempt.created === true };
}

/**
 * Saves the new-record form. Answers false when the attempt is no longer current (the
 * form was closed or reopened), in which case the caller must leave the page as it is.
 */
export async function save_new_record(
  workspace_id: string,
  module_id: string,
  attempt: CreateAttempt,
  values: RecordData,
  is_current: () => boolean,
): Promise<boolean> {
  if (!is_current()) return false;
  await store_new_record_of_form(workspace_id, module_id, attempt, values);
  await run_new_record_follow_up(workspace_id, module_id, attempt);
  return is_current();
}

/**
 * The write of the new-record form, without its follow-up: the record stored (once per attempt).
 * Refused when the attempt stored other values before (the form was changed after its save).
 */
export async function store_new_record_of_form(
  workspace_id: string,
  module_id: string,
  attempt: CreateAttempt,
  values: RecordData,
): Promise<ModuleRecord> {
  const record = await store_new_record(workspace_id, module_id, attempt, values);
  if (record.data_json !== to_json_text(values)) throw new Error(ALREADY_SAVED_MESSAGE);
  return record;
}

/** The follow-up of a stored new record: the workflow engine on its creation. */
export async function run_new_record_follow_up(
  workspace_id: string,
  module_id: string,
  attempt: CreateAttempt,
): Promise<void> {
  const record = attempt.record;
  if (!record) return;
  let report: WorkflowEngineReport;
  try {
    report = await run_workflow_engine({
      workspaceId: workspace_id,
      moduleId: module_id,
      recordId: record.id,
      after: parse_record_data(record.data_json),
    });
  } catch (error) {
    throw new Error(CREATE_FOLLOW_UP_FAILED + (failure_message(error) || FOLLOW_UP_FAILED));
  }
  if (report.handoffFailures.length === 0) {
    await follow_up_finished(attempt.intent);
    attempt.intent = null;
  }
  throw_handoff_failures(report);
}

/** An open edit form: the record, its data as read, and the stored text the next update must find. */
export interface EditSession {
  readonly record_id: string;
  readonly workspace_id: string;
  readonly module_id: string;
  readonly before: RecordData;
  expected_data_json: string;
  /** Set once this form's values are stored; a save of the same values then only retries the follow-up. */
  stored: boolean;
  /** The note of the stored save while its follow-up has not finished. */
  intent?: SaveIntent | null;
}

export function start_edit_session(record: ModuleRecord): EditSession {
  return {
    record_id: record.id,
    workspace_id: record.workspace_id,
    module_id: record.module_id,
    before: parse_record_data(record.data_json),
    expected_data_json: record.data_json,
    stored: false,
  };
}

/**
 * Saves the edit form. Once the update is stored, its text becomes the expected value, so
 * a save repeated after a failed follow-up runs the engine again. The same values are not
 * written a second time: a next step that did finish may have added its link to the
 * record, and writing the form again would refuse the retry or drop that link.
 */
export async function save_record_edit(session: EditSession, values: RecordData): Promise<void> {
  await store_record_edit(session, values);
  await run_record_edit_follow_up(session, values);
}

/**
 * The write of an edit (compare-and-swap, noted where saves are noted), without its follow-up.
 * Answers the record as the write stored it, so that its row can show without reading it again;
 * null when these values were stored before and nothing was written now.
 */
export async function store_record_edit(session: EditSession, values: RecordData): Promise<ModuleRecord | null> {
  const text = to_json_text(values);
  if (session.stored && text === session.expected_data_json) return null;
  // An earlier save of this form whose follow-up failed is overtaken by this one: its note is
  // written over by this save's, in the same write.
  const { record: stored, intent } = await noted_update(
    { id: session.record_id, workspace_id: session.workspace_id, module_id: session.module_id },
    values,
    session.expected_data_json,
    { before: to_json_text(session.before), replaces: session.intent },
  );
  session.intent = intent;
  session.expected_data_json = text;
  session.stored = true;
  return stored;
}

/**
 * The follow-up of a stored edit: the workflow engine with the data as read before and
 * `after` (the values written, or the record as it stands once a caller's own step ran).
 */
export async function run_record_edit_follow_up(session: EditSession, after: RecordData): Promise<void> {
  let report: WorkflowEngineReport;
  try {
    report = await run_workflow_engine({
      workspaceId: session.workspace_id,
      moduleId: session.module_id,
      recordId: session.record_id,
      before: session.before,
      after,
    });
  } catch (error) {
    throw new Error(EDIT_FOLLOW_UP_FAILED + (failure_message(error) || FOLLOW_UP_FAILED));
  }
  if (report.handoffFailures.length === 0) {
    await follow_up_finished(session.intent);
    session.intent = null;
  }
  throw_handoff_failures(report);
}
