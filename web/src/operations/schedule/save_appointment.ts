// Saving an appointment from the editor: the data is completed, the crew is checked for a
// double booking against what is stored now (the appointments of its day), the record is written through the records
// page's save path (noted saves, create once, workflow engine), and the schedule reaches the
// linked job and work order. A save that fails after its record exists keeps that record as
// its baseline, so that the retry updates it instead of creating another.
import { find_appointments_between, RecordChangedError } from '../../data/store';
import { parse_record_data } from '../../data/catalogue';
import type { ModuleRecord, RecordData } from '../../data/types';
import {
  save_new_record,
  save_record_edit,
  start_edit_session,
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

async function write(workspace_id: string, baseline: AppointmentBaseline, data: RecordData): Promise<string> {
  if (baseline.id !== null) {
    if (!baseline.edit) throw new AppointmentSaveRefused(BASELINE_UNAVAILABLE);
    await save_record_edit(baseline.edit, data);
    return baseline.id;
  }
  try {
    await save_new_record(workspace_id, CALENDAR_MODULE, baseline.attempt, data, () => true);
  } finally {
    // Once the record exists, it is what every further save of this editor updates.
    const created = baseline.attempt.record;
    if (created) {
      baseline.id = created.id;
      baseline.edit = { ...start_edit_session(created), stored: true, intent: baseline.attempt.intent ?? null };
    }
  }
  return baseline.attempt.record?.id ?? '';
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
    const id = await write(workspace_id, baseline, data);
    await propagate_appointment_schedule(workspace_id, id, data);
    return { id, data };
  } catch (error) {
    if (error instanceof AppointmentSaveRefused || error instanceof RecordChangedError) throw error;
    throw new Error(baseline.id !== null ? SAVE_NOT_FINISHED : SAVE_NOT_CONFIRMED, { cause: error });
  } finally {
    baseline.running = false;
  }
}
