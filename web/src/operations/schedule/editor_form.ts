// The appointment editor's rules without the dialog: its opening values and the checks
// before a save runs.
import type { RecordData } from '../../data/types';
import { with_recovery_token } from '../../records/create_once';
import { appointment_start, field, parse_time_minutes } from './appointments';

export const INVALID_START = 'Choose a valid appointment date and start time.';
export const END_NOT_AFTER_START = 'End time must be after start time on the same day.';

export const REMINDER_CHOICES: readonly [string, string][] = [
  ['0', 'At start time'],
  ['15', '15 minutes before'],
  ['30', '30 minutes before'],
  ['60', '1 hour before'],
  ['1440', '1 day before'],
];

/** A new appointment's values: the day's defaults, then the caller's (theirs win). */
export function new_appointment_form(board_date: string, defaults: RecordData): RecordData {
  return with_recovery_token({
    status: 'Scheduled',
    date: board_date,
    start_time: '09:00',
    end_time: '10:00',
    alert_enabled: 'true',
    reminder_minutes: '30',
    ...defaults,
  });
}

/** The first reason the form cannot be saved, or empty. */
export function editor_problem(data: RecordData): string {
  if (!appointment_start(data)) return INVALID_START;
  const end_text = field(data, 'end_time').trim();
  if (end_text === '') return '';
  const start = parse_time_minutes(field(data, 'start_time') || field(data, 'time'));
  const end = parse_time_minutes(end_text);
  return end === null || start === null || end <= start ? END_NOT_AFTER_START : '';
}
