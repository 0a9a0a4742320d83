// @vitest-environment jsdom
// The dispatch board and the reminder poll with 20,000 appointments (and 2,000 work orders, one
// in ten open, three in four booked), over the SQL service stand-in of the page tests: reading
// and working out the board of one day, beside reading it as it was read before (the crews, the
// booked work orders and the slots to reschedule picked out of the whole calendar, every work
// order listed) and beside listing the three modules whole as the board once did; each of those
// reads now and before; one booking check, beside listing the whole calendar for it; and one
// poll of the reminders. The crew overlaps are found by grouping appointments by date and
// assignee; comparing every pair is timed beside it, with the ratio. Figures are printed, never
// asserted.
import { bench, describe } from 'vitest';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import {
  create_local_schema,
  create_workspace,
  distinct_text_fields,
  find_appointments_between,
  find_appointments_with_status,
  find_linked_work_orders,
  find_module_records,
  list_appointment_crews,
  list_module_records,
  list_records_not_in_status,
} from '../src/data/store';
import type { ModuleRecord } from '../src/data/types';
import {
  NEEDS_RESCHEDULING,
  field,
  find_booking_conflict,
  find_crew_overlaps,
} from '../src/operations/schedule/appointments';
import { load_dispatch_data, parsed_records } from '../src/operations/schedule/dispatch_load';
import {
  CLOSED_WORK_ORDER_STATUSES,
  crew_choices,
  day_board,
  day_route_stops,
  ready_work_orders,
} from '../src/operations/schedule/dispatch';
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
const READS = `board reads beside the whole calendar, ${APPOINTMENTS.toLocaleString('en-US')} appointments`;
// The reads of the board, each now and as it was read before.
const CREWS = 'crews';
const BOOKED = 'booked work orders';
const WAITING = 'slots to reschedule';
const PICKER = 'work orders to link';
const BOOKED_ORDERS = 1_500;

const schedule = busy_schedule(APPOINTMENTS);
let pairs = 0;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const business = await create_workspace('Northside Plumbing', 'Plumber');
  const db = host.database();
  const orders = seed_records(db, business.id, 'work-orders', WORK_ORDERS, (i) => ({
    number: `WO-${i}`,
    status: i % 10 === 0 ? 'Scheduled' : 'Completed',
    technician: 'Sam',
  }));
  // Every tenth appointment books a work order, until the first 1,500 are booked.
  seed_records(db, business.id, 'calendar', APPOINTMENTS, (i) => {
    const order = i % 10 === 0 && i / 10 < BOOKED_ORDERS ? orders[i / 10].id : '';
    return order === '' ? schedule[i].data : { ...schedule[i].data, work_order_id: order };
  });
  return business;
});

/** The board of one day read as it was before its reads of the whole calendar used indexes. */
async function dispatch_board_as_before(workspace_id: string, date: string) {
  const [calendar, work_orders, assignees, booked, waiting] = await Promise.all([
    find_appointments_between(workspace_id, date, date),
    list_module_records(workspace_id, 'work-orders'),
    distinct_text_fields(workspace_id, 'calendar', ['crew', 'owner']),
    distinct_text_fields(workspace_id, 'calendar', ['work_order_id']),
    find_module_records(workspace_id, 'calendar', [{ status: NEEDS_RESCHEDULING }]),
  ]);
  const appointments = parsed_records(calendar).filter((item) => field(item.data, 'date') === date);
  const orders = parsed_records(work_orders);
  return {
    appointments,
    overlaps: find_crew_overlaps(appointments),
    crews: crew_choices(assignees.map((data) => ({ data }))),
    waiting: parsed_records(waiting),
    ready: ready_work_orders(
      booked.map((data) => ({ data })),
      orders,
    ),
  };
}

const ids = (rows: readonly ModuleRecord[]) => rows.map((row) => row.id);

describe('scheduling with a big business', () => {
  bench(
    'dispatch board',
    async () => {
      const business = await setup();
      let now: Awaited<ReturnType<typeof load_dispatch_data>> | null = null;
      let before: Awaited<ReturnType<typeof dispatch_board_as_before>> | null = null;
      await timed(BOARD, 'one day', async () => {
        now = await load_dispatch_data(business.id, DAY);
        day_board(now.appointments, DAY, '');
        day_route_stops(now.appointments, DAY, '');
      });
      await timed(BOARD, 'one day, read as before', async () => {
        before = await dispatch_board_as_before(business.id, DAY);
        day_board(before.appointments, DAY, '');
        day_route_stops(before.appointments, DAY, '');
      });
      const shown = (data: typeof now | typeof before) =>
        data && JSON.stringify([data.crews, data.ready.map((order) => order.id), data.waiting.map((item) => item.id)]);
      if (shown(now) !== shown(before)) throw new Error('the board read now and as before disagree');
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
      ratio_line(
        'dispatch board, one day read as before over one day',
        BOARD,
        BOARD,
        'one day, read as before',
        undefined,
        'one day',
      );
      goal_line('dispatch board of one day', median_sample(BOARD, 'one day') ?? NaN, 'ms', BOARD_GOAL_MS, BOARD_BEFORE);
    }),
  );

  bench(
    'board reads: each beside the same read of the whole calendar',
    async () => {
      const business = await setup();
      const closed = [...CLOSED_WORK_ORDER_STATUSES];
      const open = await list_records_not_in_status(business.id, 'work-orders', closed);
      await timed(READS, `${CREWS} now`, () => list_appointment_crews(business.id));
      await timed(READS, `${CREWS} before`, () => distinct_text_fields(business.id, 'calendar', ['crew', 'owner']));
      await timed(READS, `${BOOKED} now`, () => find_linked_work_orders(business.id, ids(open)));
      await timed(READS, `${BOOKED} before`, () => distinct_text_fields(business.id, 'calendar', ['work_order_id']));
      await timed(READS, `${WAITING} now`, () => find_appointments_with_status(business.id, NEEDS_RESCHEDULING));
      await timed(READS, `${WAITING} before`, () =>
        find_module_records(business.id, 'calendar', [{ status: NEEDS_RESCHEDULING }]),
      );
      await timed(READS, `${PICKER} now`, () => list_records_not_in_status(business.id, 'work-orders', closed));
      await timed(READS, `${PICKER} before`, () => list_module_records(business.id, 'work-orders'));
    },
    bench_options(7, READS, async () => {
      await Promise.resolve();
      for (const read of [CREWS, BOOKED, WAITING, PICKER]) {
        ratio_line(`${read}, before over now`, READS, READS, `${read} before`, undefined, `${read} now`);
      }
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
