// Done and quick add through the store and the workflow engine, as the panel runs them.
import { describe, expect, it } from 'vitest';
import {
  RECORD_CHANGED_MESSAGE,
  create_module_record,
  list_module_records,
  update_module_record,
} from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import { in_time_zone, local } from '../../test/time_zone';
import { complete_task, load_task_queue, quick_add_for, save_quick_add } from './my_work_actions';
import { quick_task_data } from './my_work_view';

in_time_zone();

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

async function tasks(): Promise<Record<string, string>[]> {
  return (await list_module_records(biz.workspace_id, 'tasks')).map((row) => JSON.parse(row.data_json));
}

async function stored(id: string): Promise<ModuleRecord> {
  const found = (await list_module_records(biz.workspace_id, 'tasks')).find((row) => row.id === id);
  if (!found) throw new Error(`task ${id} is not stored`);
  return found;
}

describe('Done', () => {
  it('finishes a monthly task and its next occurrence: 31 January, 28 February, 28 March', async () => {
    const first = await create_module_record(biz.workspace_id, 'tasks', {
      task: 'Pay rent',
      due_date: '2025-01-31',
      priority: 'High',
      status: 'To Do',
      recurrence: 'Monthly',
      related_to: 'Landlord',
    });
    await complete_task(first);
    const second_row = (await list_module_records(biz.workspace_id, 'tasks')).find((row) => row.id !== first.id);
    expect(JSON.parse(second_row?.data_json ?? '{}')).toMatchObject({
      task: 'Pay rent',
      related_to: 'Landlord',
      priority: 'High',
      due_date: '2025-02-28',
      status: 'To Do',
      recurrence_series_id: first.id,
    });
    await complete_task(second_row as ModuleRecord);
    expect((await tasks()).map((task) => [task.due_date, task.status, task.recurrence_series_id ?? ''])).toEqual(
      expect.arrayContaining([
        ['2025-01-31', 'Done', ''],
        ['2025-02-28', 'Done', first.id],
        ['2025-03-28', 'To Do', first.id],
      ]),
    );
    expect(await tasks()).toHaveLength(3);
  });

  it('makes one next occurrence when a task is finished, reopened and finished again', async () => {
    const task = await create_module_record(biz.workspace_id, 'tasks', {
      task: 'Check van',
      due_date: '2025-03-03',
      status: 'To Do',
      recurrence: 'Weekly',
    });
    await complete_task(task);
    const done = await stored(task.id);
    await update_module_record(task.id, { ...JSON.parse(done.data_json), status: 'To Do' }, done.data_json);
    await complete_task(await stored(task.id));
    expect((await tasks()).filter((data) => data.recurrence_from_task_id === task.id)).toHaveLength(1);
  });

  it('writes nothing when the task changed since it was read', async () => {
    const task = await create_module_record(biz.workspace_id, 'tasks', { task: 'Call supplier', status: 'To Do' });
    await update_module_record(task.id, { task: 'Call supplier', status: 'In Progress' }, task.data_json);
    await expect(complete_task(task)).rejects.toThrow(RECORD_CHANGED_MESSAGE);
    expect((await tasks())[0].status).toBe('In Progress');
  });
});

describe('quick add', () => {
  it('adds an unscheduled task that the queue lists last', async () => {
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Dated', due_date: '2025-03-07', status: 'To Do' });
    const data = quick_task_data('Order fittings', 'none', local(2025, 3, 6, 9));
    await save_quick_add(biz.workspace_id, quick_add_for(data, null), data);
    const { queue } = await load_task_queue(biz.workspace_id, local(2025, 3, 6, 9));
    expect(queue.map((item) => [item.task, item.bucket, item.assignedTo, item.priority])).toEqual([
      ['Dated', 'upcoming', '', 'Medium'],
      ['Order fittings', 'unscheduled', 'Owner', 'Medium'],
    ]);
  });

  it('retries the same quick add without a second task', async () => {
    const data = quick_task_data('Call supplier', 'today', local(2025, 3, 6, 9));
    const add = quick_add_for(data, null);
    await save_quick_add(biz.workspace_id, add, data);
    expect(quick_add_for(data, add)).toBe(add);
    await save_quick_add(biz.workspace_id, add, data);
    expect(await tasks()).toHaveLength(1);
    expect(quick_add_for({ ...data, task: 'Other' }, add)).not.toBe(add);
  });

  it('skips unreadable and finished tasks when loading', async () => {
    biz.db
      .prepare(
        "INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES ('bad', ?, 'tasks', '{oops', '', '')",
      )
      .run(biz.workspace_id);
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Finished', status: 'Done' });
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Open' });
    const { queue, records } = await load_task_queue(biz.workspace_id, local(2025, 3, 6));
    expect(queue.map((item) => item.task)).toEqual(['Open']);
    expect([...records.keys()]).toEqual([queue[0].id]);
  });
});
