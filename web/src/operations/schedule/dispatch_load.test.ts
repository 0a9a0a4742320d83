// The job a work order names is read from the store when the work order is booked.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { create_local_schema, create_module_record, create_workspace } from '../../data/store';
import type { RecordData } from '../../data/types';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';
import { load_work_order_defaults } from './dispatch_load';

let host: FakeDesktopHost;
let workspace_id: string;

beforeEach(async () => {
  host = install_fake_desktop_host();
  await create_local_schema();
  workspace_id = (await create_workspace('Northside Plumbing', 'Plumber')).id;
});
afterEach(() => host.uninstall());

describe('booking a work order', () => {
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
