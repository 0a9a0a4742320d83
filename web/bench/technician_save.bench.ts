// @vitest-environment jsdom
// One technician save with 10,000 work orders stored, beside a plain compare-and-swap update
// of the same work order: what the checks, the reloads and the workflow engine around the
// write cost. In the fake desktop host's database. Figures are printed, never asserted.
import { bench, describe } from 'vitest';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records, update_module_record } from '../src/data/store';
import { parse_record_data } from '../src/data/catalogue/record_data';
import type { ModuleRecord } from '../src/data/types';
import { save_service_step } from '../src/operations/technician/service_save';
import { bench_options, once, timed } from './timing';
import { seed_records } from './module_records';

const WORK_ORDERS = 10_000;
const MEASURE = `technician save with ${WORK_ORDERS.toLocaleString('en-US')} work orders stored`;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const workspace = await create_workspace('Northside Plumbing', 'Plumber');
  const rows = seed_records(host.database(), workspace.id, 'work-orders', WORK_ORDERS, (n) => ({
    number: `WO-${n}`,
    customer: `Customer ${n % 400}`,
    problem_complaint: 'No heat',
    status: n % 5 === 0 ? 'Completed' : 'Scheduled',
    technician: `Tech ${n % 12}`,
  }));
  const id = rows[WORK_ORDERS >> 1].id;
  const find = async (): Promise<ModuleRecord> => {
    const found = (await list_module_records(workspace.id, 'work-orders')).find((row) => row.id === id);
    if (!found) throw new Error('the work order is missing');
    return found;
  };
  return { workspace_id: workspace.id, find };
});

let round = 0;

describe(MEASURE, () => {
  bench(
    'save notes through the technician save, then a plain compare-and-swap update',
    async () => {
      const { workspace_id, find } = await setup();
      round += 1;
      let record = await find();
      const notes = { ...parse_record_data(record.data_json), dispatch_notes: `Gate ${round}` };
      await timed(MEASURE, 'store', async () => {
        record = await save_service_step({ workspace_id, record }, notes, null);
      });
      const plain = { ...parse_record_data(record.data_json), travel_notes: `Route ${round}` };
      await timed(MEASURE, 'direct', () => update_module_record(record.id, plain, record.data_json));
    },
    bench_options(20, MEASURE),
  );
});
