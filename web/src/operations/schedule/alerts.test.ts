import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import {
  NOTIFIED_ALERTS_KEY,
  alert_dates,
  alert_text,
  appointment_alerts,
  notify_new_alerts,
  read_alert_ids,
  reminder_minutes,
  write_alert_ids,
} from './alerts';

const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'America/New_York';
});
afterAll(() => {
  process.env.TZ = zone;
});

const ten: RecordData = {
  event: 'Boiler',
  date: '2026-03-02',
  start_time: '10:00',
  end_time: '11:00',
  reminder_minutes: '30',
  crew: 'North',
  address: '1 Main St',
};
const local = (time: string, date = '2026-03-02') => new Date(`${date}T${time}:00`);

describe('reminders of an appointment at 10:00 with 30 minutes', () => {
  it.each([
    ['09:29', null, ''],
    ['09:30', 'soon', 'Starts in 30 minutes or less'],
    ['10:00', 'starting', 'Starting now'],
    ['10:59', 'starting', 'Starting now'],
    ['11:00', 'late', 'Appointment time passed'],
    ['14:59', 'late', 'Appointment time passed'],
    ['15:00', null, ''],
  ])('at %s', (time, phase, text) => {
    const alerts = appointment_alerts([{ id: 'rec_1', data: ten }], local(time));
    expect(alerts.map((alert) => alert.phase)).toEqual(phase ? [phase] : []);
    if (phase) {
      expect(alert_text(alerts[0])).toBe(text);
      expect(alerts[0]).toMatchObject({ id: 'rec_1:2026-03-02:10:00:30', label: 'Boiler', crew: 'North' });
    }
  });

  it('counts the hour the clocks skip', () => {
    // 03:30 on the day clocks go forward is one real hour after 01:30.
    const data = { ...ten, date: '2026-03-08', start_time: '03:30', end_time: '', reminder_minutes: '60' };
    const [alert] = appointment_alerts([{ id: 'r', data }], local('01:30', '2026-03-08'));
    expect(alert.phase).toBe('soon');
    expect(alert.startAt - alert.alertAt).toBe(3_600_000);
  });
});

describe('which appointments alert', () => {
  it.each<[string, RecordData, number]>([
    ['cancelled', { status: 'Cancelled' }, 0],
    ['completed', { status: ' completed' }, 0],
    ['needs rescheduling', { status: 'Needs rescheduling' }, 0],
    ['alerts off', { alert_enabled: 'false' }, 0],
    ['no real date', { date: '2026-02-30' }, 0],
    ['confirmed', { status: 'Confirmed' }, 1],
  ])('%s', (_name, extra, count) => {
    expect(appointment_alerts([{ id: 'r', data: { ...ten, ...extra } }], local('10:15'))).toHaveLength(count);
  });

  it.each([
    ['20000', 10_080],
    ['', 30],
    ['soon', 30],
    ['-5', 0],
    ['1440', 1440],
  ])('reminder %j counts %d minutes', (text, minutes) => {
    expect(reminder_minutes({ reminder_minutes: text })).toBe(minutes);
  });

  it('says tomorrow for a day ahead and sorts by start', () => {
    const alerts = appointment_alerts(
      [
        { id: 'b', data: { ...ten, start_time: '12:00', end_time: '' } },
        { id: 'a', data: { ...ten, reminder_minutes: '1440' } },
      ],
      local('09:45'),
    );
    expect(alerts.map((alert) => alert.scheduleId)).toEqual(['a']);
    expect(alert_text(alerts[0])).toBe('Scheduled tomorrow');
  });
});

describe('the days read for reminders', () => {
  it('reach from the furthest reminder ahead to the latest late one behind, across a month end', () => {
    const now = new Date(2026, 2, 30, 23, 50);
    const dates = alert_dates(now);
    expect([dates[0], dates[dates.length - 1]]).toEqual(['2026-03-28', '2026-04-07']);
    // Every moment of alert of a week-ahead reminder and of a late all-day visit falls on these days.
    const week_ahead = { ...ten, date: '2026-04-06', start_time: '23:45', reminder_minutes: '10080' };
    const all_day = { ...ten, date: '2026-03-29', start_time: '0:00', end_time: '23:59' };
    for (const data of [week_ahead, all_day]) {
      expect(dates).toContain(data.date);
    }
    expect(appointment_alerts([{ id: 'w', data: week_ahead }], new Date(2026, 2, 30, 23, 45))).toHaveLength(1);
  });
});

describe('stored alert ids', () => {
  it('reads an unreadable value as none and keeps the last 500', () => {
    localStorage.setItem('k', '{oops');
    expect(read_alert_ids(localStorage, 'k')).toEqual([]);
    write_alert_ids(
      localStorage,
      'k',
      Array.from({ length: 600 }, (_, index) => `id${index}`),
    );
    const kept = read_alert_ids(localStorage, 'k');
    expect(kept).toHaveLength(500);
    expect(kept[0]).toBe('id100');
    localStorage.removeItem('k');
  });

  it('notifies each alert once, also after a restart', () => {
    localStorage.removeItem(NOTIFIED_ALERTS_KEY);
    const alerts = appointment_alerts([{ id: 'rec_1', data: ten }], local('09:40'));
    const raised: string[] = [];
    expect(notify_new_alerts(localStorage, alerts, (alert) => raised.push(alert.id))).toBe(1);
    // A new session reads the same storage and raises nothing again.
    const again = appointment_alerts([{ id: 'rec_1', data: ten }], local('10:20'));
    expect(notify_new_alerts(localStorage, again, (alert) => raised.push(alert.id))).toBe(0);
    expect(raised).toEqual(['rec_1:2026-03-02:10:00:30']);
    localStorage.removeItem(NOTIFIED_ALERTS_KEY);
  });
});
