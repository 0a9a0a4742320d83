// Saving appointments on the desktop database with the real engine and hand-offs.
import { describe, expect, it, vi } from 'vitest';
import * as store from '../../data/store';
import { RecordChangedError, update_module_record } from '../../data/store';
import type { RecordData } from '../../data/types';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import * as job_operations from '../../workflows/job_operations';
import {
  SAVE_NOT_CONFIRMED,
  SAVE_NOT_FINISHED,
  complete_appointment_data,
  default_end_time,
  new_appointment_baseline,
  save_appointment,
} from './save_appointment';
import { desktop_business_each_test } from '../../test/desktop_business';

const biz = desktop_business_each_test('Plumber');

const appointments = () => stored_records(biz.db, 'calendar');
const booking: RecordData = {
  event: 'Boiler service',
  date: '2026-03-02',
  start_time: '09:00',
  end_time: '10:00',
  crew: 'North',
  status: 'Scheduled',
};

describe('completing the data', () => {
  it.each([
    ['09:15', '10:15'],
    ['22:45', '23:45'],
    ['23:30', ''],
    ['9:15', ''],
    ['', ''],
  ])('a start of %j ends at %j by default', (start, end) => {
    expect(default_end_time(start)).toBe(end);
  });

  it('fills date, zone, both start fields and status, and keeps conflict fields only while rescheduling', () => {
    const data = complete_appointment_data(
      { time: '8:00', booking_conflict: 'true', requested_status: 'Confirmed', status: 'Scheduled' },
      '2026-03-02',
      'Europe/Oslo',
    );
    expect(data).toMatchObject({
      date: '2026-03-02',
      time_zone: 'Europe/Oslo',
      start_time: '8:00',
      time: '8:00',
      end_time: '',
      status: 'Scheduled',
      booking_conflict: '',
      requested_status: '',
    });
    const waiting = complete_appointment_data(
      { status: 'Needs rescheduling', booking_conflict: 'true', requested_status: 'Confirmed' },
      '2026-03-02',
      'UTC',
    );
    expect(waiting).toMatchObject({ booking_conflict: 'true', requested_status: 'Confirmed' });
  });
});

describe('saving', () => {
  it('refuses a double-booked crew and stores nothing', async () => {
    await add_record(biz.workspace_id, 'calendar', booking);
    const baseline = new_appointment_baseline(null);
    await expect(
      save_appointment(
        biz.workspace_id,
        baseline,
        { ...booking, event: 'Second', start_time: '09:30', crew: 'north ' },
        '2026-03-02',
      ),
    ).rejects.toThrow(
      'This employee already has “Boiler service” at 09:00–10:00. Choose another employee or time, or cancel the other appointment first.',
    );
    expect(appointments()).toHaveLength(1);
    expect(baseline.id).toBeNull();
  });

  it('finds a clash on the booked day whichever day the board shows, and only on that day', async () => {
    await add_record(biz.workspace_id, 'calendar', booking);
    // Late the evening before, running past midnight: its day is the day it starts.
    await add_record(biz.workspace_id, 'calendar', {
      ...booking,
      event: 'Night call',
      date: '2026-03-01',
      start_time: '23:30',
      end_time: '',
    });
    const refused = new_appointment_baseline(null);
    await expect(
      save_appointment(biz.workspace_id, refused, { ...booking, event: 'Second', start_time: '09:59' }, '2026-04-20'),
    ).rejects.toThrow('This employee already has “Boiler service” at 09:00–10:00.');
    const cases: [string, RecordData][] = [
      ['the next morning', { date: '2026-03-03', start_time: '09:30' }],
      ['just after midnight of the night call', { date: '2026-03-02', start_time: '00:00', end_time: '00:30' }],
      ['on the day before, touching', { date: '2026-03-01', start_time: '22:30', end_time: '23:30' }],
    ];
    for (const [label, times] of cases) {
      const saved = await save_appointment(
        biz.workspace_id,
        new_appointment_baseline(null),
        { ...booking, event: label, ...times },
        '2026-04-20',
      );
      expect(saved?.data.event, label).toBe(label);
    }
    expect(appointments()).toHaveLength(5);
  });

  it('runs one save at a time', async () => {
    const baseline = new_appointment_baseline(null);
    const first = save_appointment(biz.workspace_id, baseline, booking, '2026-03-02');
    expect(await save_appointment(biz.workspace_id, baseline, booking, '2026-03-02')).toBeNull();
    expect((await first)?.data.event).toBe('Boiler service');
    expect(appointments()).toHaveLength(1);
  });

  it('after a failure past the create, the retry updates that record', async () => {
    const propagate = vi
      .spyOn(job_operations, 'propagate_appointment_schedule')
      .mockRejectedValueOnce(new Error('database is locked'));
    const baseline = new_appointment_baseline(null);
    await expect(save_appointment(biz.workspace_id, baseline, booking, '2026-03-02')).rejects.toThrow(
      SAVE_NOT_FINISHED,
    );
    expect(appointments()).toHaveLength(1);
    const saved = await save_appointment(
      biz.workspace_id,
      baseline,
      { ...booking, notes: 'Gate code 12' },
      '2026-03-02',
    );
    expect(appointments()).toHaveLength(1);
    expect(appointments()[0]).toMatchObject({ id: saved?.id, data: { notes: 'Gate code 12' } });
    expect(propagate).toHaveBeenCalledTimes(2);
  });

  it('a failure before anything is stored says the draft is still here', async () => {
    vi.spyOn(job_operations, 'propagate_appointment_schedule').mockResolvedValue();
    const baseline = new_appointment_baseline(null);
    vi.spyOn(store, 'find_appointments_between').mockRejectedValueOnce(new Error('disk I/O error'));
    await expect(save_appointment(biz.workspace_id, baseline, booking, '2026-03-02')).rejects.toThrow(
      SAVE_NOT_CONFIRMED,
    );
    expect(appointments()).toHaveLength(0);
  });

  it('an edit changed elsewhere since it was opened shows the record-changed message', async () => {
    const record = await add_record(biz.workspace_id, 'calendar', booking);
    const baseline = new_appointment_baseline(record);
    await update_module_record(record.id, { ...booking, notes: 'other window' }, record.data_json);
    await expect(
      save_appointment(biz.workspace_id, baseline, { ...booking, notes: 'mine' }, '2026-03-02'),
    ).rejects.toBeInstanceOf(RecordChangedError);
  });

  it('setting a rescheduled slot back to Scheduled clears its conflict fields and reaches the work order', async () => {
    const order = await add_record(biz.workspace_id, 'work-orders', { number: 'WO-1', status: 'Draft' });
    const record = await add_record(biz.workspace_id, 'calendar', {
      ...booking,
      status: 'Needs rescheduling',
      booking_conflict: 'true',
      requested_status: 'Confirmed',
      work_order_id: order.id,
    });
    const baseline = new_appointment_baseline(record);
    await save_appointment(
      biz.workspace_id,
      baseline,
      { ...JSON.parse(record.data_json), status: 'Scheduled', start_time: '11:00', end_time: '12:00' },
      '2026-03-02',
    );
    expect(appointments()[0].data).toMatchObject({ status: 'Scheduled', booking_conflict: '', requested_status: '' });
    expect(stored_records(biz.db, 'work-orders')[0].data).toMatchObject({
      scheduled: '2026-03-02 11:00',
      technician: 'North',
      schedule_record_id: record.id,
    });
  });
});
