// What the board reads for a day, asked of the store piece by piece, is what working out the
// whole schedule gives; the job a work order names is read from the store when it is booked.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { create_module_record, create_workspace, list_module_records } from '../../data/store';
import type { RecordData } from '../../data/types';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { empty_browser_store } from '../../test/stock_business';
import { NEEDS_RESCHEDULING, field } from './appointments';
import { crew_choices, day_board, open_work_orders, ready_work_orders } from './dispatch';
import { load_dispatch_data, load_work_order_defaults, parsed_records } from './dispatch_load';

describe('booking a work order', () => {
  let host: FakeDesktopHost;
  let workspace_id: string;

  beforeEach(async () => {
    host = await desktop_store();
    workspace_id = (await create_workspace('Northside Plumbing', 'Plumber')).id;
  });
  afterEach(() => host.uninstall());

  it('takes what it lacks from its job, found by id, else by number', async () => {
    const by_id = await create_module_record(workspace_id, 'jobs', {
      number: 'J-1',
      location: '1 Main St',
      crew: 'Sam',
    });
    await create_module_record(workspace_id, 'jobs', { number: 'J-2', location: '2 Oak Ave', crew: 'Lee' });
    const cases: [string, RecordData, RecordData][] = [
      [
        'linked by id',
        { source_job_id: by_id.id, job: 'J-2' },
        { address: '1 Main St', crew: 'Sam', job_id: by_id.id },
      ],
      ['named by number', { job: 'J-2' }, { address: '2 Oak Ave', crew: 'Lee' }],
      ['no job stored', { job: 'J-404' }, { address: '', crew: '', job_id: '' }],
      [
        'its own values first',
        { job: 'J-2', address: '9 Elm Rd', technician: 'Kim' },
        { address: '9 Elm Rd', crew: 'Kim' },
      ],
    ];
    for (const [label, order, expected] of cases) {
      const defaults = await load_work_order_defaults(workspace_id, { id: 'wo_1', data: { number: 'WO-1', ...order } });
      expect(defaults, label).toMatchObject({ work_order_id: 'wo_1', ...expected });
    }
  });
});

describe.each(['desktop', 'browser'] as const)('the board of a day on the %s back end', (backend) => {
  let host: FakeDesktopHost | null = null;
  let ws: string;
  beforeEach(async () => {
    if (backend === 'desktop') host = await desktop_store();
    else empty_browser_store();
    ws = (await create_workspace('Harbor Plumbing', 'Plumber')).id;
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
  });

  const DAY = '2026-03-02';
  const visit = (data: Record<string, unknown>) => create_module_record(ws, 'calendar', data as never);
  const order = (data: Record<string, unknown>) => create_module_record(ws, 'work-orders', data as never);
  const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);

  it('shows what working out the whole schedule shows', async () => {
    const booked = await order({ number: 'WO-1', status: 'Scheduled' });
    const cancelled_visit = await order({ number: 'WO-2', status: 'Open' });
    await order({ number: 'WO-3', status: 'Scheduled' });
    await order({ number: 'WO-4', status: ' completed ' });
    await order({ number: 'WO-5' });
    await order({ number: 'WO-6', status: 'Cancelled' });
    // A booking across midnight belongs to the day it starts; a time zone does not move it.
    await visit({ date: DAY, start_time: '23:30', end_time: '00:30', crew: 'Night crew', work_order_id: booked.id });
    await visit({ date: '2026-03-03', start_time: '00:00', crew: 'Night crew' });
    await visit({ date: '2026-03-01', start_time: '23:59', time_zone: 'Asia/Tokyo', owner: 'Tokyo desk' });
    await visit({ date: DAY, start_time: '09:00', time_zone: 'America/New_York', crew: ' ', owner: 'Ann' });
    // A work order whose only appointment was cancelled is still booked.
    await visit({ date: '2026-03-05', status: 'Cancelled', work_order_id: cancelled_visit.id });
    // A crew seen only years ago still counts.
    await visit({ date: '2019-06-01', crew: 'Old crew' });
    await visit({ date: '2026-02-01', status: NEEDS_RESCHEDULING, crew: 'North' });
    await visit({ date: DAY, status: 'needs rescheduling', crew: 'north ' });
    await create_module_record(ws, 'jobs', { crew: 'Job crew', work_order_id: 'wo_x' });

    const data = await load_dispatch_data(ws, DAY);

    const all = parsed_records(await list_module_records(ws, 'calendar'));
    const orders = parsed_records(await list_module_records(ws, 'work-orders'));
    expect(ids(data.appointments).sort()).toEqual(ids(day_board(all, DAY, '')).sort());
    expect(data.crews).toEqual(crew_choices(all));
    expect(data.crews).toEqual(['Ann', 'Night crew', 'North', 'north ', 'Old crew', 'Tokyo desk']);
    expect(ids(data.ready)).toEqual(ids(ready_work_orders(all, orders)));
    expect(data.ready.map((item) => field(item.data, 'number')).sort()).toEqual(['WO-3', 'WO-5']);
    expect(ids(data.waiting)).toEqual(ids(all.filter((item) => field(item.data, 'status') === NEEDS_RESCHEDULING)));
    expect(ids(data.workOrders)).toEqual(ids(open_work_orders(orders)));
  });

  it('shows an empty board of a business with nothing scheduled', async () => {
    const data = await load_dispatch_data(ws, DAY);
    expect([data.appointments, data.crews, data.ready, data.waiting, data.workOrders]).toEqual([[], [], [], [], []]);
  });
});
