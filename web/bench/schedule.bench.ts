// @vitest-environment jsdom
// The dispatch board and the reminder poll with 20,000 appointments (and 2,000 work orders),
// over the SQL service stand-in of the page tests: reading and working out the board of one
// day, beside listing the three modules whole and working them out as the board once did; one
// booking check, beside listing the whole calendar for it; and one poll of the reminders. The
// crew overlaps are found by grouping appointments by date and assignee; comparing every pair
// is timed beside it, with the ratio. Figures are printed, never asserted.
import { bench, describe } from 'vitest';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import {
  create_local_schema,
  create_workspace,
  find_appointments_between,
  list_module_records,
} from '../src/data/store';
import { find_booking_conflict, find_crew_overlaps } from '../src/operations/schedule/appointments';
import { load_dispatch_data, parsed_records } from '../src/operations/schedule/dispatch_load';
import { crew_choices, day_board, day_route_stops, ready_work_orders } from '../src/operations/schedule/dispatch';
import { load_alerts } from '../src/operations/schedule/ScheduleAlerts';
import { busy_schedule, crew_overlaps_by_all_pairs } from '../src/operations/schedule/test_support/all_pairs';
import { bench_options, goal_line, median_sample, once, print_figures, ratio_line, record_time, timed } from './timing';
import { seed_records } from './module_records';

const APPOINTMENTS = 20_000;
const WORK_ORDERS = 2_000;
const BOARD = `dispatch board: load and work out with ${APPOINTMENTS.toLocaleString('en-US')} appointments`;
const POLL = `reminders: one poll of ${APPOINTMENTS.toLocaleString('en-US')} appointments`;
const CHECK = `booking check: one draft against ${APPOINTMENTS.toLocaleString('en-US')} appointments`;
const DAY = '2026-03-02';
// Medians measured before the board read one day (the three modules listed whole), on this
// machine with the same seed.
const BOARD_BEFORE = '1494 ms';
const POLL_BEFORE = '150 ms';
// Opening a list of 20,000 records is held to first rows in 300 ms; the board is held to the same.
const BOARD_GOAL_MS = 300;
const OVERLAPS = `crew overlaps of ${APPOINTMENTS.toLocaleString('en-US')} appointments`;

const schedule = busy_schedule(APPOINTMENTS);
let pairs = 0;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const business = await create_workspace('Northside Plumbing', 'Plumber');
  const db = host.database();
  seed_records(db, business.id, 'calendar', APPOINTMENTS, (i) => schedule[i].data);
  seed_records(db, business.id, 'work-orders', WORK_ORDERS, (i) => ({
    number: `WO-${i}`,
    status: 'Scheduled',
    technician: 'Sam',
  }));
  return business;
});

describe('scheduling with a big business', () => {
  bench(
    'dispatch board',
    async () => {
      const business = await setup();
      await timed(BOARD, 'one day', async () => {
        const data = await load_dispatch_data(business.id, DAY);
        day_board(data.appointments, DAY, '');
        day_route_stops(data.appointments, DAY, '');
      });
      await timed(BOARD, 'three modules whole', async () => {
        const [calendar, orders, jobs] = await Promise.all([
          list_module_records(business.id, 'calendar'),
          list_module_records(business.id, 'work-orders'),
          list_module_records(business.id, 'jobs'),
        ]);
        const appointments = parsed_records(calendar);
        parsed_records(jobs);
        find_crew_overlaps(appointments);
        crew_choices(appointments);
        ready_work_orders(appointments, parsed_records(orders));
        day_board(appointments, DAY, '');
        day_route_stops(appointments, DAY, '');
      });
    },
    bench_options(5, BOARD, async () => {
      await Promise.resolve();
      ratio_line(
        'dispatch board, three modules whole over one day',
        BOARD,
        BOARD,
        'three modules whole',
        undefined,
        'one day',
      );
      goal_line('dispatch board of one day', median_sample(BOARD, 'one day') ?? NaN, 'ms', BOARD_GOAL_MS, BOARD_BEFORE);
    }),
  );

  bench(
    'booking check',
    async () => {
      const business = await setup();
      // The second appointment of the schedule is on DAY; the draft takes its crew an hour later.
      const draft = { ...schedule[1].data, start_time: '09:30', end_time: '10:30' };
      const day = DAY;
      await timed(CHECK, 'the day', async () => {
        find_booking_conflict(parsed_records(await find_appointments_between(business.id, day, day)), draft, null);
      });
      await timed(CHECK, 'whole calendar', async () => {
        find_booking_conflict(parsed_records(await list_module_records(business.id, 'calendar')), draft, null);
      });
    },
    bench_options(5, CHECK, async () => {
      await Promise.resolve();
      ratio_line('booking check, whole calendar over the day', CHECK, CHECK, 'whole calendar', undefined, 'the day');
    }),
  );

  bench(
    'reminder poll',
    async () => {
      const business = await setup();
      await timed(POLL, 'poll', () => load_alerts(business.id, new Date(2026, 2, 2, 9, 45)));
    },
    bench_options(5, POLL, async () => {
      await Promise.resolve();
      const poll = median_sample(POLL, 'poll');
      if (poll !== null) console.log(`[figures] reminder poll: ${poll.toFixed(0)} ms (before: ${POLL_BEFORE})`);
    }),
  );

  bench(
    'crew overlaps: grouped beside every pair',
    () => {
      let grouped = 0;
      let all_pairs = 0;
      record_time(OVERLAPS, 'grouped', () => (grouped = find_crew_overlaps(schedule).length));
      record_time(OVERLAPS, 'every pair', () => (all_pairs = crew_overlaps_by_all_pairs(schedule).length));
      if (grouped !== all_pairs) throw new Error(`the two searches disagree: ${grouped} and ${all_pairs} pairs`);
      pairs = grouped;
    },
    bench_options(3, OVERLAPS, async () => {
      await Promise.resolve();
      print_figures(OVERLAPS);
      console.log(`[figures] ${OVERLAPS}: ${pairs} overlapping pairs`);
      ratio_line('crew overlaps, every pair over grouped', OVERLAPS, OVERLAPS, 'every pair', undefined, 'grouped');
    }),
  );
});
