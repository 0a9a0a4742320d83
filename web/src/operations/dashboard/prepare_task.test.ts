import { describe, expect, it } from 'vitest';
import { create_module_record, list_module_records } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { in_time_zone, local } from '../../test/time_zone';
import type { CorrectiveAction } from './corrective_actions';
import { prepare_corrective_task } from './prepare_task';

in_time_zone();

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

const collection: CorrectiveAction = {
  id: 'invoice:rec_1:collection',
  level: 'critical',
  title: 'INV-1 is overdue with $1,200 outstanding',
  cause: 'The invoice due date has passed by 40 days and an unpaid balance remains.',
  recommendation: 'Review payment status.',
  moduleId: 'invoices',
  sourceModuleId: 'invoices',
  sourceRecordId: 'rec_1',
  taskTitle: 'Collect overdue invoice: INV-1',
  taskPriority: 'Urgent',
  dueDays: 0,
};

const sales: CorrectiveAction = {
  ...collection,
  id: 'sales:rec_lead:follow-up',
  title: 'Quiet lead needs a next sales step',
  moduleId: 'leads',
  sourceModuleId: 'leads',
  sourceRecordId: 'rec_lead',
  taskTitle: 'Sales follow-up: Quiet lead',
  taskPriority: 'High',
};

async function tasks(): Promise<Record<string, string>[]> {
  return (await list_module_records(biz.workspace_id, 'tasks')).map((row) => JSON.parse(row.data_json));
}

describe('Prepare task', () => {
  it('creates one task due today and reports the existing one on a second press', async () => {
    const now = local(2025, 3, 10, 9);
    expect(await prepare_corrective_task(biz.workspace_id, collection, now)).toBe(
      'Collect overdue invoice: INV-1 was prepared in Tasks for 2025-03-10. No source record was changed automatically.',
    );
    expect(await prepare_corrective_task(biz.workspace_id, collection, now)).toBe(
      'Collect overdue invoice: INV-1 already exists. Ostrabel did not create a duplicate.',
    );
    expect(await tasks()).toEqual([
      {
        task: 'Collect overdue invoice: INV-1',
        related_to: 'INV-1 is overdue with $1,200 outstanding',
        due_date: '2025-03-10',
        priority: 'Urgent',
        status: 'To Do',
        assigned_to: '',
        source_pulse_action: 'invoice:rec_1:collection',
        source_module: 'invoices',
        source_record_id: 'rec_1',
        corrective_cause: 'The invoice due date has passed by 40 days and an unpaid balance remains.',
        corrective_recommendation: 'Review payment status.',
      },
    ]);
  });

  it('makes one task when two presses run at once', async () => {
    const answers = await Promise.all([
      prepare_corrective_task(biz.workspace_id, collection),
      prepare_corrective_task(biz.workspace_id, collection),
    ]);
    expect(answers.filter((answer) => answer?.includes('did not create a duplicate'))).toHaveLength(1);
    expect(await tasks()).toHaveLength(1);
  });

  it('finds the sales page follow-up of the same record, and creates again once that task is done', async () => {
    const follow_up = await create_module_record(biz.workspace_id, 'tasks', {
      task: 'Call back: Quiet lead',
      status: 'To Do',
      source_sales_id: 'rec_lead',
      source_sales_module: 'leads',
    });
    expect(await prepare_corrective_task(biz.workspace_id, sales)).toBe(
      'Call back: Quiet lead already exists. Ostrabel did not create a duplicate.',
    );
    biz.db
      .prepare('UPDATE module_records SET data_json = ? WHERE id = ?')
      .run(JSON.stringify({ ...JSON.parse(follow_up.data_json), status: 'Done' }), follow_up.id);
    await prepare_corrective_task(biz.workspace_id, sales);
    expect((await tasks()).find((task) => task.source_pulse_action === sales.id)).toMatchObject({
      source_sales_id: 'rec_lead',
      source_sales_module: 'leads',
      priority: 'High',
    });
  });

  it('creates nothing for an action without a task', async () => {
    const queue = { ...collection, id: 'tasks:overdue:queue', taskTitle: undefined };
    expect(await prepare_corrective_task(biz.workspace_id, queue)).toBeNull();
    expect(await tasks()).toEqual([]);
  });
});
