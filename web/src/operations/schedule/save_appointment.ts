// Saving an appointment from the editor: the data is completed, the crew is checked for a
// double booking against what is stored now (the appointments of its day), the record is written through the records
// page's save path (noted saves, create once, workflow engine), and the schedule reaches the
// linked job and work order. A save that fails after its record exists keeps that record as
// its baseline, so that the retry updates it instead of creating another.
import { find_appointments_between, RecordChangedError } from '../../data/store';
import { parse_record_data } from '../../data/catalogue';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  run_new_record_follow_up,
  run_record_edit_follow_up,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
  type CreateAttempt,
  type EditSession,
} from '../../shell/records/record_saves';
import { propagate_appointment_schedule } from '../../workflows/job_operations';
import {
  type Appointment,
  NEEDS_RESCHEDULING,
  booking_conflict_message,
  field,
  find_booking_conflict,
} from './appointments';

export const CALENDAR_MODULE = 'calendar';
export const BASELINE_UNAVAILABLE =
  'The saved appointment baseline is unavailable. Keep your draft and reopen the appointment before retrying.';
export const SAVE_NOT_FINISHED =
  'This appointment has a saved record, but the latest save did not fully finish. Retry updates the same record. ' +
  'Check linked work orders and workflow activity before dispatching.';
export const SAVE_NOT_CONFIRMED =
  'The save could not be confirmed. Your draft is still here. Check the schedule before retrying.';

/** A failure that stops a save before anything is written; its message is shown as it is. */
export class AppointmentSaveRefused extends Error {}

/** The open editor's save state: the record it writes and how it last read or wrote it. */
export interface AppointmentBaseline {
  id: string | null;
  edit: EditSession | null;
  attempt: CreateAttempt;
  running: boolean;
}

let attempts = 0;

export function new_appointment_baseline(record: ModuleRecord | null): AppointmentBaseline {
  attempts += 1;
  return {
    id: record?.id ?? null,
    edit: record ? start_edit_session(record) : null,
    attempt: { id: attempts, record: null },
    running: false,
  };
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/** An hour after a start written `HH:MM` (the hour stops at 23); empty otherwise. */
export function default_end_time(start: string): string {
  const match = /^(\d{2}):(\d{2})$/.exec(start.trim());
  if (!match) return '';
  const hour = Number(match[1]);
  // From 23:00 on, an hour later is the next day: the end stays open and the range counts an hour.
  if (hour >= 23) return '';
  return `${pad(hour + 1)}:${match[2]}`;
}

export function device_time_zone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    return '';
  }
}

/** The editor's data made complete for storing. */
export function complete_appointment_data(form: RecordData, board_date: string, time_zone: string): RecordData {
  const data: RecordData = { ...form };
  if (field(data, 'date').trim() === '') data.date = board_date;
  if (field(data, 'time_zone').trim() === '') data.time_zone = time_zone;
  const start = field(data, 'start_time') || field(data, 'time');
  data.start_time = start;
  data.time = start;
  if (field(data, 'end_time').trim() === '') data.end_time = default_end_time(start);
  if (field(data, 'status').trim() === '') data.status = 'Scheduled';
  if (field(data, 'status') !== NEEDS_RESCHEDULING) {
    data.booking_conflict = '';
    data.requested_status = '';
  }
  return data;
}

function stored_appointments(records: readonly ModuleRecord[]): Appointment[] {
  return records.map((record) => ({ id: record.id, data: parse_record_data(record.data_json) }));
}

// The record written, without its follow-up; answers its id and the follow-up still to run.
async function write(
  workspace_id: string,
  baseline: AppointmentBaseline,
  data: RecordData,
): Promise<{ id: string; follow_up: () => Promise<void> }> {
  if (baseline.id !== null) {
    const edit = baseline.edit;
    if (!edit) throw new AppointmentSaveRefused(BASELINE_UNAVAILABLE);
    await store_record_edit(edit, data);
    return { id: baseline.id, follow_up: () => run_record_edit_follow_up(edit, data) };
  }
  const attempt = baseline.attempt;
  let created;
  try {
    created = await store_new_record_of_form(workspace_id, CALENDAR_MODULE, attempt, data);
  } finally {
    // Once the record exists, it is what every further save of this editor updates.
    if (attempt.record) {
      baseline.id = attempt.record.id;
      baseline.edit = { ...start_edit_session(attempt.record), stored: true, intent: attempt.intent ?? null };
    }
  }
  return {
    id: created.id,
    follow_up: async () => {
      await run_new_record_follow_up(workspace_id, CALENDAR_MODULE, attempt);
      // The create's note has gone with its finished follow-up.
      if (baseline.edit) baseline.edit.intent = attempt.intent ?? null;
    },
  };
}

// The sentence of a failed save: its own for a refusal, else whether a record exists by now.
function save_failure(baseline: AppointmentBaseline, error: unknown): Error {
  if (error instanceof AppointmentSaveRefused || error instanceof RecordChangedError) return error;
  return new Error(baseline.id !== null ? SAVE_NOT_FINISHED : SAVE_NOT_CONFIRMED, { cause: error });
}

/**
 * Saves the editor's data. Answers the saved appointment, or null when a save is already
 * running. Fails with the sentence to show in the editor.
 */
export async function save_appointment(
  workspace_id: string,
  baseline: AppointmentBaseline,
  form: RecordData,
  board_date: string,
  time_zone = device_time_zone(),
): Promise<Appointment | null> {
  const stored = await store_appointment(workspace_id, baseline, form, board_date, time_zone);
  if (!stored) return null;
  await stored.follow_up();
  return stored.appointment;
}

/** A stored appointment and the follow-up of its save, still to run. */
export interface StoredAppointment {
  appointment: Appointment;
  /**
   * The workflow engine, then the schedule carried to the linked job and work order. Fails with
   * the sentence to show in the editor.
   */
  follow_up: () => Promise<void>;
}

/**
 * `save_appointment` up to the stored record (the crew checked for a double booking first),
 * answering the follow-up for the caller to run; null when a save is already running.
 */
export async function store_appointment(
  workspace_id: string,
  baseline: AppointmentBaseline,
  form: RecordData,
  board_date: string,
  time_zone = device_time_zone(),
): Promise<StoredAppointment | null> {
  if (baseline.running) return null;
  baseline.running = true;
  const data = complete_appointment_data(form, board_date, time_zone);
  try {
    // Crew time is only ever shared on one day, so the stored appointments of the draft's day
    // are all that can clash with it, whichever day the board shows.
    const day = field(data, 'date');
    const stored = stored_appointments(await find_appointments_between(workspace_id, day, day));
    const conflict = find_booking_conflict(stored, data, baseline.id);
    if (conflict) throw new AppointmentSaveRefused(booking_conflict_message(conflict.data));
    const { id, follow_up } = await write(workspace_id, baseline, data);
    return {
      appointment: { id, data },
      follow_up: async () => {
        try {
          await follow_up();
          await propagate_appointment_schedule(workspace_id, id, data);
        } catch (error) {
          throw save_failure(baseline, error);
        }
      },
    };
  } catch (error) {
    throw save_failure(baseline, error);
  } finally {
    baseline.running = false;
  }
}
