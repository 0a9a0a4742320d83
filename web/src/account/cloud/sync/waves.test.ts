import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../../../data/types';
import { plan_upload_waves } from './waves';
import { record } from './test_support/rows';

const DEPENDENCY_MESSAGE =
  'These new service records depend on each other. Save the original job or work order before linking its invoice. Your local records are still available.';

const ids = (waves: ModuleRecord[][]) => waves.map((wave) => wave.map((r) => r.id));

describe('upload waves', () => {
  it.each([
    [
      'an invoice waits for its new job, a work order for both',
      [
        record('wo1', 'work-orders', { job_id: 'job1', invoice_id: 'inv1' }),
        record('inv1', 'invoices', { source_job_id: 'job1' }),
        record('job1', 'jobs'),
        record('c1', 'contacts', { invoice_id: 'inv1' }),
      ],
      [],
      [['job1', 'c1'], ['inv1'], ['wo1']],
    ],
    [
      'source_job_id is taken before job_id',
      [record('inv1', 'invoices', { source_job_id: 'job_a', job_id: 'job_b' }), record('job_b', 'jobs')],
      [],
      [['inv1', 'job_b']],
    ],
    [
      'an invoice also waits for the work order it came from',
      [record('inv1', 'invoices', { source_work_order_id: 'wo1' }), record('wo1', 'work-orders')],
      [],
      [['wo1'], ['inv1']],
    ],
    [
      'a dependency already on the server does not hold the record back',
      [record('job1', 'jobs', { invoice_id: 'inv1' }), record('inv1', 'invoices', { job_id: 'job1' })],
      [record('inv1', 'invoices')],
      [['job1'], ['inv1']],
    ],
    [
      'a record of the same id in another business or module is no dependency',
      [
        record('inv1', 'invoices', { job_id: 'job1' }),
        record('job1', 'jobs', {}, undefined, 'ws_b'),
        record('job1', 'contacts'),
      ],
      [],
      [['inv1', 'job1', 'job1']],
    ],
    [
      'data that is not an object gives no dependency',
      [record('inv1', 'invoices'), { ...record('job1', 'jobs'), data_json: '["inv1"]' }],
      [],
      [['inv1', 'job1']],
    ],
  ])('%s', (_name, uploads, remote, waves) => {
    expect(ids(plan_upload_waves(uploads, remote))).toEqual(waves);
  });

  it('records waiting on each other fail the sync', () => {
    const job = record('job1', 'jobs', { invoice_id: 'inv1' });
    const invoice = record('inv1', 'invoices', { job_id: 'job1' });
    expect(() => plan_upload_waves([record('c1', 'contacts'), job, invoice], [])).toThrow(DEPENDENCY_MESSAGE);
  });
});
