// The engine across two windows (two copies of the page's modules on one database), on
// the browser back end, and its recurring-task step.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import type { RecordEvent, Workflow, WorkflowRun } from '../data/types';
import {
  WORKFLOW_RUNS_KEY,
  create_workspace,
  list_module_records,
  read_local_collection,
  update_module_record,
} from '../data/store';
import { add_record, add_rule, stored_records, stored_runs } from '../test/workflow_fixtures';
import { run_workflow_engine } from './engine';
import { claim_workflow_run } from './run_store';
import { desktop_business_each_test } from '../test/desktop_business';

type EngineModule = typeof import('./engine');

/** A second window: fresh copies of the engine and the store, sharing the host's database. */
async function second_window(): Promise<EngineModule> {
  vi.resetModules();
  return import('./engine');
}

describe('two windows on one database', () => {
  const biz = desktop_business_each_test();

  it('saving the same record at once creates one run and one task', async () => {
    await add_rule(biz.workspace_id);
    const other = await second_window();
    const change: RecordEvent = {
      workspaceId: biz.workspace_id,
      moduleId: 'leads',
      recordId: 'rec_a',
      after: { stage: 'Qualified' },
    };
    await Promise.all([run_workflow_engine(change), other.run_workflow_engine(change), run_workflow_engine(change)]);
    expect(stored_runs(biz.db)).toHaveLength(1);
    expect(stored_runs(biz.db)[0]).toMatchObject({ status: 'success', attempts: 1 });
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
  });

  it("sees at this window's next save a rule added or paused in another window", async () => {
    const first = await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ task: 'First' }) });
    const qualify = (id: string) =>
      run_workflow_engine({
        workspaceId: biz.workspace_id,
        moduleId: 'leads',
        recordId: id,
        before: { stage: 'New' },
        after: { stage: 'Qualified' },
      });
    await qualify('rec_a');
    vi.resetModules();
    const other_store = await import('../data/store');
    await other_store.create_workflow({
      workspace_id: biz.workspace_id,
      name: 'Second',
      trigger_module: 'leads',
      trigger_field: 'stage',
      trigger_value: 'Qualified',
      action_type: 'create_task',
      action_config_json: JSON.stringify({ task: 'Second' }),
      enabled: 1,
    });
    await qualify('rec_b');
    await other_store.set_workflow_enabled(first.id, false);
    await qualify('rec_c');
    const made = stored_records(biz.db, 'tasks').map((task) => `${task.data.related_to} ${task.data.task}`);
    expect(made.sort()).toEqual(['rec_a First', 'rec_b First', 'rec_b Second', 'rec_c Second']);
  });

  it('finishing the same recurring task at once creates one next occurrence', async () => {
    const data = { task: 'Weekly check', due_date: '2026-01-05', status: 'To Do', recurrence: 'Weekly' };
    const stored = await add_record(biz.workspace_id, 'tasks', data);
    const finished = { ...data, status: 'Done' };
    await update_module_record(stored.id, finished, stored.data_json);
    const other = await second_window();
    const change: RecordEvent = {
      workspaceId: biz.workspace_id,
      moduleId: 'tasks',
      recordId: stored.id,
      before: data,
      after: finished,
    };
    await Promise.all([run_workflow_engine(change), other.run_workflow_engine(change)]);
    const next = stored_records(biz.db, 'tasks').filter((task) => task.id !== stored.id);
    expect(next).toHaveLength(1);
    expect(next[0].data).toMatchObject({ due_date: '2026-01-12', status: 'To Do', recurrence_from_task_id: stored.id });
  });
});

describe('recurring tasks through the engine', () => {
  const biz = desktop_business_each_test();

  it('creates the next occurrence once, runs rules on it, and never again for the same task', async () => {
    await add_rule(biz.workspace_id, {
      trigger_module: 'tasks',
      trigger_field: 'status',
      trigger_value: 'To Do',
      action_config_json: '{"task":"Prepare"}',
    });
    const data = { task: 'Month end', due_date: '2025-01-31', status: 'Done', recurrence: 'Monthly', series: 'x' };
    const first = await add_record(biz.workspace_id, 'tasks', data);
    const change: RecordEvent = { workspaceId: biz.workspace_id, moduleId: 'tasks', recordId: first.id, after: data };
    await run_workflow_engine(change);
    await run_workflow_engine({ ...change, before: { ...data, status: 'To Do' } });
    const tasks = stored_records(biz.db, 'tasks');
    const occurrences = tasks.filter((task) => task.data.recurrence_from_task_id === first.id);
    expect(occurrences).toHaveLength(1);
    expect(occurrences[0].data).toMatchObject({
      task: 'Month end',
      due_date: '2025-02-28',
      series: 'x',
      recurrence_series_id: first.id,
    });
    // The rule on new "To Do" tasks fired for the new occurrence.
    expect(stored_runs(biz.db).map((run) => run.source_record_id)).toEqual([occurrences[0].id]);
  });

  it('looks for an occurrence made from this very task only', async () => {
    const data = { task: 'Weekly check', due_date: '2026-01-05', status: 'Done', recurrence: 'Weekly' };
    const first = await add_record(biz.workspace_id, 'tasks', data);
    const second = await add_record(biz.workspace_id, 'tasks', data);
    await add_record(biz.workspace_id, 'tasks', { task: 'Of another task', recurrence_from_task_id: 'rec_other' });
    await add_record(biz.workspace_id, 'tasks', { task: 'Made by hand', recurrence_from_task_id: second.id });
    for (const task of [first, second])
      await run_workflow_engine({ workspaceId: biz.workspace_id, moduleId: 'tasks', recordId: task.id, after: data });
    const made_from = (id: string) =>
      stored_records(biz.db, 'tasks').filter((task) => task.data.recurrence_from_task_id === id);
    expect(made_from(first.id).map((task) => task.data.due_date)).toEqual(['2026-01-12']);
    expect(made_from(second.id).map((task) => task.data.task)).toEqual(['Made by hand']);
  });

  it('logs a failed step, resolves, and keeps the saved task', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const data = { task: 'T', due_date: '2025-01-01', status: 'Done', recurrence: 'Daily' };
    const stored = await add_record(biz.workspace_id, 'tasks', data);
    biz.db.exec("CREATE TRIGGER full BEFORE INSERT ON module_records BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const report = await run_workflow_engine({
      workspaceId: biz.workspace_id,
      moduleId: 'tasks',
      recordId: stored.id,
      after: data,
    });
    expect(report.handoffFailures).toEqual([]);
    expect(logged).toHaveBeenCalledWith(
      'Ostrabel recurring task generation failed:',
      expect.objectContaining({ message: 'Could not change the local database: disk full' }),
    );
    expect(stored_records(biz.db, 'tasks').map((task) => task.id)).toEqual([stored.id]);
    logged.mockRestore();
  });
});

describe('engine on the browser back end', () => {
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
    localStorage.clear();
  });

  it('runs, fails, retries and claims runs in browser storage', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-01T10:00:00.000Z'));
    const workspace = await create_workspace('Browser business', 'General Business');
    await add_rule(workspace.id, { action_type: 'create_record', action_config_json: '{}' });
    const change: RecordEvent = {
      workspaceId: workspace.id,
      moduleId: 'leads',
      recordId: 'rec_a',
      after: { stage: 'Qualified' },
    };
    await run_workflow_engine(change);
    let [run] = read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY);
    expect(run).toMatchObject({ status: 'failed', attempts: 1, error: 'Workflow action is missing module_id.' });
    localStorage.setItem(
      'lindenvale.workflows',
      JSON.stringify(
        read_local_collection<Workflow>('lindenvale.workflows').map((w) => ({
          ...w,
          action_config_json: '{"module_id":"tasks","field.task":"x"}',
        })),
      ),
    );
    await run_workflow_engine(change);
    [run] = read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY);
    expect(run).toMatchObject({ status: 'success', attempts: 2, error: null, result_json: '{"created":"tasks"}' });
    expect(await list_module_records(workspace.id, 'tasks')).toHaveLength(1);

    // A stale running run is claimed once; the stored copy decides.
    const stale: WorkflowRun = {
      ...run,
      id: 'run_s',
      idempotency_key: 'k2',
      status: 'running',
      attempts: 3,
      started_at: '2026-05-01T09:00:00.000Z',
    };
    localStorage.setItem(WORKFLOW_RUNS_KEY, JSON.stringify([stale, run]));
    const at = '2026-05-01T10:00:00.000Z';
    const claims = await Promise.all([claim_workflow_run(stale, at), claim_workflow_run(stale, at)]);
    expect(claims.filter(Boolean)).toEqual([
      expect.objectContaining({ attempts: 4, status: 'running', started_at: at }),
    ]);
    expect(await claim_workflow_run({ ...stale, id: 'run_missing' }, at)).toBeNull();
    vi.useRealTimers();
  });
});
