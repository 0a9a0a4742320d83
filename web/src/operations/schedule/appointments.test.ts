import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import {
  type Appointment,
  appointment_confirmation_mail,
  appointment_start,
  appointment_time_range,
  booking_conflict_message,
  find_booking_conflict,
  find_crew_overlaps,
  link_work_order_to_appointment,
  parse_time_minutes,
  sort_by_route_order,
} from './appointments';
import { busy_schedule, crew_overlaps_by_all_pairs } from './test_support/all_pairs';

const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'America/New_York';
});
afterAll(() => {
  process.env.TZ = zone;
});

const at = (id: string, data: RecordData): Appointment => ({ id, data });

describe('times', () => {
  it.each([
    ['9:05', 545],
    [' 09:05 ', 545],
    ['0:00', 0],
    ['23:59', 1439],
    ['24:00', null],
    ['12:60', null],
    ['9:5', null],
    ['9.05', null],
    ['', null],
  ])('%j reads as %j', (text, minutes) => {
    expect(parse_time_minutes(text)).toBe(minutes);
  });

  it.each([
    [
      { start_time: '16:00', end_time: '15:00' },
      { start: 960, end: 1020 },
    ],
    [
      { start_time: '16:00', end_time: '16:00' },
      { start: 960, end: 1020 },
    ],
    [
      { start_time: '9:00', end_time: '9:45' },
      { start: 540, end: 585 },
    ],
    [{ time: '23:30' }, { start: 1410, end: 1470 }],
    [
      { start_time: '', time: '8:00', end_time: 'soon' },
      { start: 480, end: 540 },
    ],
    [{ start_time: 'noon' }, null],
  ])('range of %j', (data, range) => {
    expect(appointment_time_range(data)).toEqual(range);
  });

  it('places a start on a real local day, also on the day the clocks go forward', () => {
    expect(appointment_start({ date: '2025-02-30', start_time: '9:00' })).toBeNull();
    expect(appointment_start({ date: '2025-3-09', start_time: '9:00' })).toBeNull();
    const dst = appointment_start({ date: '2025-03-09', start_time: '03:30' });
    expect(dst?.toISOString()).toBe('2025-03-09T07:30:00.000Z');
    const before = appointment_start({ date: '2025-03-09', start_time: '01:30' });
    expect(before?.toISOString()).toBe('2025-03-09T06:30:00.000Z');
  });
});

describe('route order', () => {
  it('puts ordered stops first, then by start, then by title', () => {
    const list = [
      at('none', { event: 'C', start_time: '08:00' }),
      at('two', { event: 'B', route_order: '2', start_time: '07:00' }),
      at('one', { event: 'A', route_order: '1', start_time: '12:00' }),
      at('late-b', { event: 'b', start_time: '10:00' }),
      at('late-a', { event: 'a', start_time: '10:00' }),
      at('no-start', { event: 'A' }),
      at('zero', { event: 'Z', route_order: '0', start_time: '06:00' }),
    ];
    expect(sort_by_route_order(list).map((item) => item.id)).toEqual([
      'one',
      'two',
      'zero',
      'none',
      'late-a',
      'late-b',
      'no-start',
    ]);
  });
});

describe('crew overlaps', () => {
  const slot = (id: string, extra: RecordData): Appointment =>
    at(id, { date: '2026-03-02', start_time: '09:00', end_time: '10:00', status: 'Scheduled', ...extra });

  it.each<[string, RecordData, RecordData, boolean]>([
    [
      'crews written North and "north "',
      { crew: 'North' },
      { crew: 'north ', start_time: '09:30', end_time: '10:30' },
      true,
    ],
    ['owner stands for a missing crew', { owner: 'Sam' }, { crew: 'sam', start_time: '09:30' }, true],
    [
      'different member ids, same crew text',
      { crew: 'North', assigned_user_id: 'u1' },
      { crew: 'North', assigned_user_id: 'u2', start_time: '09:30' },
      false,
    ],
    [
      'same member id, different crew text',
      { crew: 'North', assigned_user_id: 'u1' },
      { crew: 'South', assigned_user_id: 'u1', start_time: '09:30' },
      true,
    ],
    ['touching ranges', { crew: 'North' }, { crew: 'North', start_time: '10:00', end_time: '11:00' }, false],
    ['cancelled', { crew: 'North' }, { crew: 'North', status: ' Cancelled' }, false],
    ['needs rescheduling', { crew: 'North', status: 'Needs rescheduling' }, { crew: 'North' }, false],
    ['another day', { crew: 'North' }, { crew: 'North', date: '2026-03-03' }, false],
    ['no crew on the earlier', {}, { crew: 'North' }, false],
  ])('%s', (_name, first, second, overlap) => {
    const pairs = find_crew_overlaps([slot('a', first), slot('b', second)]);
    expect(pairs).toEqual(
      overlap ? [{ first_id: 'a', second_id: 'b', date: '2026-03-02', crew: String(first.crew ?? first.owner) }] : [],
    );
  });

  it('finds what comparing every pair finds, in the same order', () => {
    const schedule = busy_schedule(3000);
    const grouped = find_crew_overlaps(schedule);
    expect(grouped.length).toBeGreaterThan(0);
    expect(grouped).toEqual(crew_overlaps_by_all_pairs(schedule));
  });
});

describe('booking conflict', () => {
  const stored = [
    at('rec_1', { event: 'Boiler', date: '2026-03-02', start_time: '09:00', end_time: '10:00', crew: 'North' }),
    at('rec_2', { event: 'Gone', date: '2026-03-02', start_time: '09:00', status: 'Cancelled', crew: 'North' }),
  ];
  const draft: RecordData = { date: '2026-03-02', start_time: '09:30', end_time: '10:30', crew: 'north' };

  it.each<[string, RecordData, string | null, string | null]>([
    ['a new overlapping draft', draft, null, 'rec_1'],
    ['the stored record itself', { ...draft, start_time: '09:00' }, 'rec_1', null],
    ['an unassigned draft', { ...draft, crew: '' }, null, null],
    ['a cancelled draft', { ...draft, status: 'Cancelled' }, null, null],
    ['a later slot', { ...draft, start_time: '10:00' }, null, null],
  ])('%s', (_name, data, id, conflict) => {
    expect(find_booking_conflict(stored, data, id)?.id ?? null).toBe(conflict);
  });

  it('names the other appointment and its time', () => {
    expect(booking_conflict_message(stored[0].data)).toBe(
      'This employee already has “Boiler” at 09:00–10:00. Choose another employee or time, or cancel the other appointment first.',
    );
    expect(booking_conflict_message({})).toContain('“Scheduled work” at Time not set.');
  });
});

describe('work order link', () => {
  const defaults = {
    event: 'WO-1 · Ada',
    related_to: 'JOB-1',
    customer: 'Ada',
    crew: 'Sam',
    notes: '',
    job_id: 'job_1',
  };

  it('fills only blanks and takes the job', () => {
    const linked = link_work_order_to_appointment({ event: 'Mine', owner: 'Lee', job_id: 'old' }, 'wo_1', defaults);
    expect(linked).toEqual({
      event: 'Mine',
      owner: 'Lee',
      related_to: 'JOB-1',
      customer: 'Ada',
      job_id: 'job_1',
      work_order_id: 'wo_1',
    });
  });

  it('unlinking clears the job only when a work order was linked', () => {
    expect(link_work_order_to_appointment({ work_order_id: 'wo_1', job_id: 'job_1' }, '', defaults)).toEqual({
      work_order_id: '',
      job_id: '',
    });
    expect(link_work_order_to_appointment({ job_id: 'job_1' }, '', defaults)).toEqual({
      work_order_id: '',
      job_id: 'job_1',
    });
  });
});

describe('confirmation mail', () => {
  const appointment: RecordData = {
    event: 'Boiler service',
    customer: 'Ada',
    date: '2026-03-02',
    start_time: '09:00',
    end_time: '10:00',
    time_zone: 'America/New_York',
    address: '1 Main St',
    customer_email: ' ada@example.com ',
  };

  it('writes the message and a link with every part encoded', () => {
    const mail = appointment_confirmation_mail(appointment, 'Pipe & Co\nLtd');
    expect(mail?.subject).toBe('Appointment confirmation — Pipe & Co Ltd');
    expect(mail?.body).toBe(
      [
        'Hi Ada,',
        '',
        'Your appointment with Pipe & Co\nLtd is scheduled.',
        'Appointment: Boiler service',
        'Date: 2026-03-02',
        'Time: 09:00–10:00 (America/New_York)',
        'Location: 1 Main St',
        '',
        'Please reply if you need to change this appointment.',
      ].join('\n'),
    );
    expect(mail?.email).toBe('ada@example.com');
    expect(mail?.link).toBe(
      `mailto:ada%40example.com?subject=${encodeURIComponent(mail?.subject ?? '')}&body=${encodeURIComponent(mail?.body ?? '')}`,
    );
  });

  it.each(['ada@example.com\n', 'ada@example.com,bob@example.com', 'ada@example', 'a da@example.com', ''])(
    '%j gets the message but no link',
    (email) => {
      const mail = appointment_confirmation_mail({ ...appointment, customer_email: email }, 'Pipe');
      expect(mail?.body).toContain('Hi Ada,');
      expect(mail?.link).toBeNull();
    },
  );

  it('falls back where fields are missing, and has nothing for closed or undated work', () => {
    const body = appointment_confirmation_mail({ date: '2026-03-02', time: '9:00' }, 'Pipe')?.body ?? '';
    expect(body.split('\n')).toEqual([
      'Hi there,',
      '',
      'Your appointment with Pipe is scheduled.',
      'Appointment: Service visit',
      'Date: 2026-03-02',
      'Time: 9:00 (local time — please confirm with us)',
      '',
      '',
      'Please reply if you need to change this appointment.',
    ]);
    for (const status of ['Cancelled', 'canceled', 'Completed ']) {
      expect(appointment_confirmation_mail({ ...appointment, status }, 'Pipe')).toBeNull();
    }
    expect(appointment_confirmation_mail({ ...appointment, start_time: '' }, 'Pipe')).toBeNull();
  });
});
