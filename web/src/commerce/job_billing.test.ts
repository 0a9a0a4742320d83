import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ModuleRecord } from '../data/types';

const records = vi.hoisted(() => ({ sales: [] as ModuleRecord[] }));

vi.mock('../data/store', async () => {
  const { record_matches } = await vi.importActual<typeof import('../data/store/queries')>('../data/store/queries');
  return {
    find_module_records: vi.fn(async (workspaceId: string, moduleId: string, alternatives: Record<string, string>[]) =>
      records.sales.filter(
        (row) => row.workspace_id === workspaceId && row.module_id === moduleId && record_matches(row, alternatives),
      ),
    ),
  };
});

import { find_module_records } from '../data/store';
import { assert_job_not_billed_by_checkout } from './job_billing';
import { register_shared_inventory_service } from './inventory_mode';

function sale(id: string, data: Record<string, string> | string, workspaceId = 'ws_1'): ModuleRecord {
  return {
    id,
    workspace_id: workspaceId,
    module_id: 'retail-sales',
    data_json: typeof data === 'string' ? data : JSON.stringify(data),
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
  };
}

const LOCAL_MESSAGE =
  'This job already has a checkout receipt. Open Sales to review it instead of preparing another invoice.';

describe('assert_job_not_billed_by_checkout, local', () => {
  beforeEach(() => {
    records.sales = [];
    vi.mocked(find_module_records).mockClear();
  });

  it('checks nothing without a job id', async () => {
    records.sales = [sale('s1', { job_id: '', status: 'completed' })];
    await expect(assert_job_not_billed_by_checkout('ws_1', '')).resolves.toBeUndefined();
    await expect(assert_job_not_billed_by_checkout('ws_1', undefined)).resolves.toBeUndefined();
    expect(find_module_records).not.toHaveBeenCalled();
  });

  it.each([
    ['a completed sale of the job', [sale('s1', { job_id: 'job_1', status: 'completed' })], true],
    ['a sale of the job without status', [sale('s1', { job_id: 'job_1' })], true],
    ['a refunded sale of the job', [sale('s1', { job_id: 'job_1', status: 'refunded' })], true],
    ['only a cancelled sale of the job', [sale('s1', { job_id: 'job_1', status: 'cancelled' })], false],
    ['a sale of another job', [sale('s1', { job_id: 'job_2', status: 'completed' })], false],
    ['a sale of the job in another business', [sale('s1', { job_id: 'job_1' }, 'ws_2')], false],
    ['a sale whose data is unreadable', [sale('s1', '{bad json')], false],
    ['no sales at all', [], false],
    [
      'a cancelled and a live sale of the job',
      [sale('s1', { job_id: 'job_1', status: 'cancelled' }), sale('s2', { job_id: 'job_1', status: 'paid' })],
      true,
    ],
  ])('with %s', async (_label, sales, refused) => {
    records.sales = sales;
    const check = assert_job_not_billed_by_checkout('ws_1', 'job_1');
    if (refused) await expect(check).rejects.toThrow(LOCAL_MESSAGE);
    else await expect(check).resolves.toBeUndefined();
    expect(find_module_records).toHaveBeenCalledWith('ws_1', 'retail-sales', [{ job_id: 'job_1' }]);
  });
});

describe('assert_job_not_billed_by_checkout, shared', () => {
  afterEach(() => register_shared_inventory_service(null));

  it('asks the hosted service and refuses a job billed through checkout', async () => {
    const job_billing = vi.fn(async () => ({ path: 'checkout' }));
    register_shared_inventory_service({
      uses_shared_inventory: () => true,
      stock_adjust: vi.fn(),
      product: vi.fn(),
      job_billing,
    });
    await expect(assert_job_not_billed_by_checkout('ws_1', 'job_1')).rejects.toThrow(
      'This job is billed through checkout. Open its existing receipt in Sales or customer history; do not create another invoice or work order.',
    );
    expect(job_billing).toHaveBeenCalledWith('ws_1', 'job_1');
  });

  it('lets another billing path through and stays local when the service says so', async () => {
    register_shared_inventory_service({
      uses_shared_inventory: () => true,
      stock_adjust: vi.fn(),
      product: vi.fn(),
      job_billing: async () => ({ path: 'invoice' }),
    });
    await expect(assert_job_not_billed_by_checkout('ws_1', 'job_1')).resolves.toBeUndefined();

    records.sales = [sale('s1', { job_id: 'job_1' })];
    register_shared_inventory_service({
      uses_shared_inventory: () => false,
      stock_adjust: vi.fn(),
      product: vi.fn(),
      job_billing: async () => ({ path: 'checkout' }),
    });
    await expect(assert_job_not_billed_by_checkout('ws_1', 'job_1')).rejects.toThrow(LOCAL_MESSAGE);
  });
});
