import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import type { Appointment } from './appointments';
import {
  DISPATCH_VIEW_PREFIX,
  crew_choices,
  day_board,
  day_route_stops,
  directions_link,
  map_search_link,
  read_dispatch_view,
  ready_work_orders,
  swap_route_stops,
  work_order_defaults,
  write_dispatch_view,
} from './dispatch';

const today = new Date(2026, 2, 2, 12);
const stop = (id: string, extra: RecordData = {}): Appointment => ({
  id,
  data: { event: id, date: '2026-03-02', start_time: '09:00', address: `${id} Main St`, crew: 'North', ...extra },
});

describe('the board view', () => {
  it.each([
    ['{"date":"2025-02-30","crewFilter":"North"}', { date: '2026-03-02', crewFilter: 'North' }],
    ['{"date":"2026-04-01","crewFilter":""}', { date: '2026-04-01', crewFilter: '' }],
    ['{"date":"2026-4-1"}', { date: '2026-03-02', crewFilter: '' }],
    ['not json', { date: '2026-03-02', crewFilter: '' }],
  ])('stored %s opens %j', (stored, view) => {
    sessionStorage.setItem(`${DISPATCH_VIEW_PREFIX}ws_1`, stored);
    expect(read_dispatch_view(sessionStorage, 'ws_1', today)).toEqual(view);
    sessionStorage.clear();
  });

  it('keeps each business apart', () => {
    write_dispatch_view(sessionStorage, 'ws_1', { date: '2026-05-05', crewFilter: 'South' });
    expect(read_dispatch_view(sessionStorage, 'ws_2', today).date).toBe('2026-03-02');
    expect(read_dispatch_view(sessionStorage, 'ws_1', today)).toEqual({ date: '2026-05-05', crewFilter: 'South' });
    sessionStorage.clear();
  });
});

describe('the day board and its route', () => {
  const all = [
    stop('third', { start_time: '08:00' }),
    stop('second', { route_order: '2' }),
    stop('first', { route_order: '1', crew: 'north ' }),
    stop('cancelled', { status: 'Cancelled' }),
    stop('no-address', { address: '  ' }),
    stop('other-day', { date: '2026-03-03' }),
    stop('south', { crew: 'South' }),
  ];

  it('orders stops 1, 2, then the rest; cancelled work stays on the board but is no stop', () => {
    expect(day_route_stops(all, '2026-03-02', '').map((item) => item.id)).toEqual([
      'first',
      'second',
      'third',
      'south',
    ]);
    expect(day_route_stops(all, '2026-03-02', 'NORTH').map((item) => item.id)).toEqual(['first', 'second', 'third']);
    expect(day_board(all, '2026-03-02', 'North').map((item) => item.id)).toContain('cancelled');
    expect(day_board(all, '2026-03-02', 'North').map((item) => item.id)).not.toContain('first');
    expect(crew_choices(all)).toEqual(['North', 'north ', 'South']);
  });

  it('moves a stop and renumbers them all; nothing at the ends', () => {
    const stops = [stop('a'), stop('b'), stop('c')];
    expect(swap_route_stops(stops, 0, -1)).toBeNull();
    expect(swap_route_stops(stops, 2, 1)).toBeNull();
    const moved = swap_route_stops(stops, 0, 1);
    expect(moved?.map((item) => [item.id, item.data.route_order])).toEqual([
      ['b', '1'],
      ['a', '2'],
      ['c', '3'],
    ]);
  });
});

describe('directions', () => {
  const params = (link: string | null) => Object.fromEntries(new URL(link ?? 'x:').searchParams);

  it('one stop: only a destination', () => {
    expect(params(directions_link([stop('a')]))).toEqual({
      api: '1',
      destination: 'a Main St',
      travelmode: 'driving',
    });
  });

  it('twelve stops: the first ten, encoded', () => {
    const stops = Array.from({ length: 12 }, (_, index) => stop(`s${index}`, { address: `${index} Elm & Oak #2` }));
    const link = directions_link(stops) ?? '';
    expect(link.startsWith('https://www.google.com/maps/dir/?api=1&origin=0%20Elm%20%26%20Oak%20%232&')).toBe(true);
    expect(params(link)).toMatchObject({
      origin: '0 Elm & Oak #2',
      destination: '9 Elm & Oak #2',
      waypoints: Array.from({ length: 8 }, (_, index) => `${index + 1} Elm & Oak #2`).join('|'),
    });
  });

  it('none without addresses; a search for one address', () => {
    expect(directions_link([stop('a', { address: '' })])).toBeNull();
    expect(map_search_link('1 Main St?x=1')).toBe(
      'https://www.google.com/maps/search/?api=1&query=1%20Main%20St%3Fx%3D1',
    );
  });
});

describe('work orders', () => {
  const orders = [
    { id: 'wo_open', data: { status: 'Scheduled' } },
    { id: 'wo_done', data: { status: 'Completed' } },
    { id: 'wo_closed', data: { status: ' closed' } },
    { id: 'wo_cancelled', data: { status: 'Canceled' } },
    { id: 'wo_linked', data: { status: 'Draft' } },
  ];

  it('offers open work orders that no appointment links, on any date', () => {
    const linked = [stop('x', { date: '2030-01-01', work_order_id: 'wo_linked' })];
    expect(ready_work_orders(linked, orders).map((order) => order.id)).toEqual(['wo_open']);
  });

  it('books a work order with its own values, else its job', () => {
    const jobs = [{ id: 'job_1', data: { number: 'JOB-1', customer: 'Ada', location: '9 Elm', crew: 'Sam' } }];
    expect(work_order_defaults({ id: 'wo_1', data: { number: 'WO-1', job: 'JOB-1', notes: 'Gate' } }, jobs)).toEqual({
      event: 'WO-1',
      related_to: 'JOB-1',
      customer: 'Ada',
      address: '9 Elm',
      crew: 'Sam',
      work_order_id: 'wo_1',
      job_id: 'job_1',
      notes: 'Gate',
    });
    expect(
      work_order_defaults(
        { id: 'wo_2', data: { customer: 'Bo', technician: 'Lee', address: '1 Oak', source_job_id: 'job_9' } },
        jobs,
      ),
    ).toMatchObject({ event: 'Bo', related_to: 'Bo', crew: 'Lee', address: '1 Oak', job_id: 'job_9' });
    expect(work_order_defaults({ id: 'wo_3', data: {} }, []).event).toBe('Service visit');
  });
});
