import { beforeEach, describe, expect, it, vi } from 'vitest';
import { JOB_HAS_CHECKOUT_RECEIPT_MESSAGE } from '../../commerce/job_billing';
import { reserve_work_order_stock } from '../../commerce/work_order_stock';
import { parse_record_data } from '../../data/catalogue/record_data';
import { list_module_records, update_module_record } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { add_item, fresh_business, stored_data, stored_record } from '../../test/stock_business';
import { add_record } from '../../test/workflow_fixtures';
import {
  BILLING_DRAFT_UNCONFIRMED_MESSAGE,
  ServiceSaveError,
  WORK_ORDER_CHANGED_MESSAGE,
  WORK_ORDER_GONE_MESSAGE,
  save_service_step,
  type HeldWorkOrder,
} from './service_save';
import { WORK_ORDER_STAGES, advance_work_order_stage, stage_can_be_marked, stage_is_done } from './stages';

const stock = vi.hoisted(() => ({ fail_next_consume: false }));
const handoffs = vi.hoisted(() => ({ skip_next: false }));

vi.mock('../../commerce/work_order_stock', async (original) => {
  const actual = await original<typeof import('../../commerce/work_order_stock')>();
  return {
    ...actual,
    consume_work_order_stock: (...args: Parameters<typeof actual.consume_work_order_stock>) => {
      if (stock.fail_next_consume) {
        stock.fail_next_consume = false;
        return Promise.reject(new Error('The stock could not be used.'));
      }
      return actual.consume_work_order_stock(...args);
    },
  };
});

vi.mock('../../workflows/handoffs', async (original) => {
  const actual = await original<typeof import('../../workflows/handoffs')>();
  return {
    ...actual,
    run_system_handoffs: (...args: Parameters<typeof actual.run_system_handoffs>) => {
      if (handoffs.skip_next) {
        handoffs.skip_next = false;
        return Promise.resolve(null);
      }
      return actual.run_system_handoffs(...args);
    },
  };
});

// What each step needs filled in before it can be marked.
const STEP_INPUT: Record<string, RecordData> = {
  dispatched: { technician: 'Dana' },
  arrived: { equipment_location: 'Roof' },
  inspected: { condition_on_arrival: 'Dripping', customer_issue_description: 'Leak' },
  diagnosed: { tests_performed: 'Pressure', diagnosis_findings: 'Seal', root_cause: 'Wear' },
  repaired: { work_performed: 'Replaced seal' },
  tested: { equipment_tested: 'Boiler', test_results: 'Holds', problem_resolution: 'Resolved' },
  'customer-sign-off': { work_explanation: 'Explained', customer_confirmation: 'Accepted' },
  completed: { final_equipment_status: 'Operational' },
  closed: { final_technician_notes: 'All good' },
};

let ws: string;
let item: ModuleRecord;

beforeEach(async () => {
  stock.fail_next_consume = false;
  handoffs.skip_next = false;
  ws = await fresh_business();
  item = await add_item(ws, { item: 'Seal kit', sku: 'SK-1', on_hand: '5', reserved: '0', cost: '4', price: '9' });
});

async function work_order(data: RecordData = {}): Promise<HeldWorkOrder> {
  const record = await add_record(ws, 'work-orders', {
    number: 'WO-1',
    customer: 'Acme',
    problem_complaint: 'Leak',
    priority: 'Normal',
    status: 'Scheduled',
    inventory_lines_json: JSON.stringify([
      { id: 'l1', inventory_id: item.id, quantity: 2, unit_cost: 4, unit_price: 9 },
    ]),
    parts_cost: '8.00',
    parts_price: '18.00',
    ...data,
  });
  return { workspace_id: ws, record };
}

/** Marks one stage the way the bar does, holding the stored record it answers. */
async function mark(held: HeldWorkOrder, stage_id: string, at: Date): Promise<HeldWorkOrder> {
  const data = { ...parse_record_data(held.record.data_json), ...STEP_INPUT[stage_id] };
  const record = await save_service_step(held, advance_work_order_stage(data, stage_id, at), stage_id);
  return { workspace_id: ws, record };
}

async function walk_to(held: HeldWorkOrder, last: string): Promise<HeldWorkOrder> {
  let current = held;
  let minute = 0;
  for (const stage of WORK_ORDER_STAGES) {
    current = await mark(current, stage.id, new Date(Date.UTC(2025, 2, 14, 9, minute)));
    minute += 10;
    if (stage.id === last) break;
  }
  return current;
}

describe('save_service_step', () => {
  it('walks a reserved work order through all eleven steps to a Draft invoice', async () => {
    const held = await work_order();
    await reserve_work_order_stock(ws, held.record);
    const reserved: HeldWorkOrder = {
      workspace_id: ws,
      record: await stored_record(ws, 'work-orders', held.record.id),
    };

    const closed = await walk_to(reserved, 'closed');

    const order = parse_record_data(closed.record.data_json);
    expect(order).toMatchObject({ status: 'Closed', service_stage: 'closed', travel_hours: '0.17' });
    expect(order.inventory_consumed_at).not.toBe('');
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '3', reserved: '0' });
    const invoices = (await list_module_records(ws, 'invoices')).map((row) => parse_record_data(row.data_json));
    expect(invoices).toHaveLength(1);
    expect(invoices[0]).toMatchObject({ status: 'Draft', source_work_order_id: held.record.id });
    expect(order.invoice_id).not.toBe('');
  });

  it('refuses, writing nothing, when the work order changed elsewhere or is gone', async () => {
    const held = await work_order();
    const elsewhere = { ...parse_record_data(held.record.data_json), technician: 'Sam' };
    await update_module_record(held.record.id, elsewhere, held.record.data_json);
    const edited = { ...parse_record_data(held.record.data_json), dispatch_notes: 'Gate 4' };

    await expect(save_service_step(held, edited, null)).rejects.toThrow(WORK_ORDER_CHANGED_MESSAGE);
    expect(await stored_data(ws, 'work-orders', held.record.id)).toEqual(elsewhere);

    const missing: HeldWorkOrder = { workspace_id: ws, record: { ...held.record, id: 'gone' } };
    await expect(save_service_step(missing, edited, null)).rejects.toThrow(WORK_ORDER_GONE_MESSAGE);
  });

  it('refuses a work order whose job was billed through checkout, writing nothing', async () => {
    const held = await work_order({ job_id: 'job-1' });
    await add_record(ws, 'retail-sales', { job_id: 'job-1', status: 'paid' });
    const edited = { ...parse_record_data(held.record.data_json), notes: 'More' };
    await expect(save_service_step(held, edited, null)).rejects.toThrow(JOB_HAS_CHECKOUT_RECEIPT_MESSAGE);
    expect(await stored_data(ws, 'work-orders', held.record.id)).toEqual(parse_record_data(held.record.data_json));
  });

  it('compares with the stored baseline, not the edited fields', async () => {
    const held = await work_order();
    const edited = { ...parse_record_data(held.record.data_json), dispatch_notes: 'Gate 4', technician: 'Dana' };
    const saved = await save_service_step(held, edited, null);
    expect(parse_record_data(saved.data_json)).toMatchObject({ dispatch_notes: 'Gate 4', technician: 'Dana' });
    // The next save compares with what was just written.
    const again = await save_service_step({ workspace_id: ws, record: saved }, { ...edited, notes: 'More' }, null);
    expect(parse_record_data(again.data_json).notes).toBe('More');
  });

  it('lets Completed be marked again after the parts could not be used', async () => {
    const held = await work_order();
    await reserve_work_order_stock(ws, held.record);
    const reserved: HeldWorkOrder = {
      workspace_id: ws,
      record: await stored_record(ws, 'work-orders', held.record.id),
    };
    const signed = await walk_to(reserved, 'customer-sign-off');

    stock.fail_next_consume = true;
    const failure = await mark(signed, 'completed', new Date(Date.UTC(2025, 2, 14, 11))).catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(ServiceSaveError);
    const reloaded = (failure as ServiceSaveError).reloaded;
    expect(reloaded).not.toBeNull();
    const stamped = parse_record_data(reloaded?.data_json);
    expect(stamped.completed_at).not.toBe('');
    expect(stage_is_done(stamped, 9)).toBe(false);
    expect(stage_can_be_marked(stamped, 9)).toBe(true);
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '5', reserved: '2' });

    const completed = await mark({ workspace_id: ws, record: reloaded as ModuleRecord }, 'completed', new Date());
    expect(parse_record_data(completed.record.data_json)).toMatchObject({ status: 'Completed' });
    expect(await stored_data(ws, 'inventory', item.id)).toMatchObject({ on_hand: '3', reserved: '0' });
  });

  it('reports an unconfirmed billing draft at Closed and keeps the work order Closed', async () => {
    const held = await work_order({ inventory_lines_json: '[]', parts_cost: '0.00', parts_price: '0.00' });
    const completed = await walk_to(held, 'completed');
    handoffs.skip_next = true;
    const failure = await mark(completed, 'closed', new Date()).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ServiceSaveError);
    expect((failure as Error).message).toBe(BILLING_DRAFT_UNCONFIRMED_MESSAGE);
    expect(await stored_data(ws, 'work-orders', held.record.id)).toMatchObject({ status: 'Closed' });
    expect(await list_module_records(ws, 'invoices')).toHaveLength(0);
  });
});
