// Reminders of appointments: which are due now, in which phase, and the ids already dismissed
// or notified, kept in the web view's storage for every business.
import type { RecordData } from '../../data/types';
import { local_date_text } from '../local_date';
import {
  type Appointment,
  appointment_start,
  appointment_time_range,
  crew_text,
  field,
  folded_status,
  start_text,
} from './appointments';

export type AlertPhase = 'soon' | 'starting' | 'late';

export interface ScheduleAlert {
  id: string;
  scheduleId: string;
  label: string;
  date: string;
  startTime: string;
  startAt: number;
  alertAt: number;
  minutesBefore: number;
  crew: string;
  address: string;
  phase: AlertPhase;
}

export const DISMISSED_ALERTS_KEY = 'ostrabel.schedule-alerts.dismissed';
export const NOTIFIED_ALERTS_KEY = 'ostrabel.schedule-alerts.notified';
export const KEPT_ALERT_IDS = 500;
export const DEFAULT_REMINDER_MINUTES = 30;
export const MAX_REMINDER_MINUTES = 10_080;
export const LATE_WINDOW_MINUTES = 240;

const MINUTE = 60_000;
const SILENT = new Set(['completed', 'cancelled', 'canceled', 'needs rescheduling']);

/** The reminder lead of an appointment, 30 by default, kept within seven days. */
export function reminder_minutes(data: RecordData): number {
  const text = field(data, 'reminder_minutes').trim();
  const value = text === '' ? NaN : Number(text);
  if (!Number.isFinite(value)) return DEFAULT_REMINDER_MINUTES;
  return Math.min(MAX_REMINDER_MINUTES, Math.max(0, value));
}

/**
 * The days whose appointments can have an alert at `now`: a reminder comes at most seven days
 * ahead, and an appointment (at most a day long) stays for 240 minutes after its end.
 */
export function alert_dates(now: Date): string[] {
  const dates: string[] = [];
  for (let offset = -2; offset <= 8; offset += 1) {
    dates.push(local_date_text(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset)));
  }
  return dates;
}

/** The alerts active at `now`, earliest start first. */
export function appointment_alerts(appointments: readonly Appointment[], now: Date): ScheduleAlert[] {
  const at = now.getTime();
  const alerts: ScheduleAlert[] = [];
  for (const { id, data } of appointments) {
    if (SILENT.has(folded_status(data)) || field(data, 'alert_enabled') === 'false') continue;
    const start = appointment_start(data);
    if (!start) continue;
    const range = appointment_time_range(data);
    const minutes = reminder_minutes(data);
    const start_at = start.getTime();
    const alert_at = start_at - minutes * MINUTE;
    const end_at = start_at + (range ? range.end - range.start : 60) * MINUTE;
    if (at < alert_at || at >= end_at + LATE_WINDOW_MINUTES * MINUTE) continue;
    const start_time = start_text(data);
    alerts.push({
      id: [id, field(data, 'date'), start_time, String(minutes)].join(':'),
      scheduleId: id,
      label: field(data, 'event') || field(data, 'related_to') || 'Scheduled work',
      date: field(data, 'date'),
      startTime: start_time,
      startAt: start_at,
      alertAt: alert_at,
      minutesBefore: minutes,
      crew: crew_text(data),
      address: field(data, 'address'),
      phase: at < start_at ? 'soon' : at < end_at ? 'starting' : 'late',
    });
  }
  return alerts.sort((a, b) => a.startAt - b.startAt);
}

export function alert_text(alert: ScheduleAlert): string {
  if (alert.phase === 'late') return 'Appointment time passed';
  if (alert.phase === 'starting') return 'Starting now';
  return alert.minutesBefore >= 1440 ? 'Scheduled tomorrow' : `Starts in ${alert.minutesBefore} minutes or less`;
}

/** Crew and address joined, or empty. */
export function alert_place(alert: ScheduleAlert): string {
  return [alert.crew, alert.address].filter((part) => part !== '').join(' · ');
}

export function notification_body(alert: ScheduleAlert): string {
  return [alert_text(alert), alert.crew, alert.address].filter((part) => part !== '').join(' · ');
}

/** The ids stored under a key; an unreadable value counts as none. */
export function read_alert_ids(storage: Storage, key: string): string[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(key) ?? '[]');
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
  } catch {
    return [];
  }
}

/** Stores the last 500 ids. */
export function write_alert_ids(storage: Storage, key: string, ids: readonly string[]): void {
  try {
    storage.setItem(key, JSON.stringify(ids.slice(-KEPT_ALERT_IDS)));
  } catch {
    // A full storage only costs a repeated reminder.
  }
}

/**
 * Raises one notification for each alert never notified before and records it, so that an
 * alert notifies at most once, even after a dismissal or a restart.
 */
export function notify_new_alerts(
  storage: Storage,
  alerts: readonly ScheduleAlert[],
  notify: (alert: ScheduleAlert) => void,
): number {
  const notified = read_alert_ids(storage, NOTIFIED_ALERTS_KEY);
  const known = new Set(notified);
  const fresh = alerts.filter((alert) => !known.has(alert.id));
  if (fresh.length === 0) return 0;
  for (const alert of fresh) notify(alert);
  write_alert_ids(storage, NOTIFIED_ALERTS_KEY, [...notified, ...fresh.map((alert) => alert.id)]);
  return fresh.length;
}
