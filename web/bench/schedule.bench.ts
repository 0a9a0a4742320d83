// @vitest-environment jsdom
// The dispatch board and the reminder poll with 20,000 appointments (and 2,000 work orders),
// over the SQL service stand-in of the page tests: listing and working out the board, and one
// poll of the reminders. The crew overlaps are found by grouping appointments by date and
// assignee; comparing every pair is timed beside it, with the ratio. Figures are printed,
// never asserted.
import { bench, describe } from 'vitest';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace } from '../src/data/store';
import { find_crew_overlaps } from '../src/operations/schedule/appointments';
import { load_dispatch_data } from '../src/operations/schedule/dispatch_load';
import { day_board, day_route_stops } from '../src/operations/schedule/dispatch';
import { load_alerts } from '../src/operations/schedule/ScheduleAlerts';
import { busy_schedule, crew_overlaps_by_all_pairs } from '../src/operations/schedule/test_support/all_pairs';
import { bench_options, once, print_figures, ratio_line, record_time, timed } from './timing';
import { seed_records } from './module_records';

const APPOINTMENTS = 20_000;
const WORK_ORDERS = 2_000;
const BOARD = `dispatch board: load and work out with ${APPOINTMENTS.toLocaleString('en-US')} appointments`;
const POLL = `reminders: one poll of ${APPOINTMENTS.toLocaleString('en-US')} appointments`;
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
      await timed(BOARD, 'load + work out', async () => {
        const data = await load_dispatch_data(business.id);
        day_board(data.appointments, '2026-03-02', '');
        day_route_stops(data.appointments, '2026-03-02', '');
      });
    },
    bench_options(5, BOARD),
  );

  bench(
    'reminder poll',
    async () => {
      const business = await setup();
      await timed(POLL, 'poll', () => load_alerts(business.id, new Date(2026, 2, 2, 9, 45)));
    },
    bench_options(5, POLL),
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
