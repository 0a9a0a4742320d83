// The owner's manual retry: every refusal in order, then a retry that runs one rule only.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkflowRun } from '../data/types';
import { add_record, add_rule, stored_records, stored_runs } from '../test/workflow_fixtures';
import { run_workflow_engine } from './engine';
import { retry_workflow_run } from './retry';
import { desktop_business_each_test, type DesktopBusiness } from '../test/desktop_business';

describe('manual retry', () => {
  const biz = desktop_business_each_test('Plumber');
  afterEach(() => {
    vi.useRealTimers();
  });

  async function failed_run(data = { stage: 'Qualified', lead: 'Roof' }) {
    const wf = await add_rule(biz.workspace_id, { action_type: 'create_record', action_config_json: '{}' });
    const lead = await add_record(biz.workspace_id, 'leads', data);
    await run_workflow_engine({ workspaceId: biz.workspace_id, moduleId: 'leads', recordId: lead.id, after: data });
    const [run] = stored_runs(biz.db);
    expect(run.status).toBe('failed');
    return { wf, lead, run };
  }

  const fix_rule = (id: string) =>
    biz.db
      .prepare('UPDATE workflows SET action_config_json = ? WHERE id = ?')
      .run('{"module_id":"tasks","field.task":"Call {{lead}}"}', id);

  it('runs the rule again on the current record and answers the reloaded run', async () => {
    const { wf, run } = await failed_run();
    // Another rule that would match too is left alone by a retry.
    await add_rule(biz.workspace_id, { name: 'other' });
    fix_rule(wf.id);
    const result = await retry_workflow_run(run);
    expect(result.workflowName).toBe('Qualified follow-up');
    expect(result.run).toMatchObject({ id: run.id, status: 'success', attempts: 2, error: null });
    expect(stored_runs(biz.db)).toHaveLength(1);
    expect(stored_records(biz.db, 'tasks').map((task) => task.data)).toEqual([{ task: 'Call Roof' }]);
  });

  it('retries a stale running run', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-01T10:00:00.000Z'));
    const { wf, run } = await failed_run();
    fix_rule(wf.id);
    biz.db.prepare("UPDATE workflow_runs SET status = 'running', started_at = '2026-01-01T09:55:00.000Z'").run();
    const stale = stored_runs(biz.db)[0];
    expect((await retry_workflow_run(stale)).run).toMatchObject({ id: run.id, status: 'success', attempts: 2 });
  });

  it.each<
    [
      string,
      (ctx: { run: WorkflowRun; wf: { id: string }; lead: { id: string } }, db: DesktopBusiness['db']) => WorkflowRun,
      string,
    ]
  >([
    [
      'exhausted',
      ({ run }) => ({ ...run, attempts: 5 }),
      'This workflow reached its retry limit. Review the error and any created output before creating a replacement workflow.',
    ],
    [
      'succeeded',
      ({ run }) => ({ ...run, status: 'success' }),
      'Only failed or stale running workflow attempts can be retried.',
    ],
    [
      'running recently',
      ({ run }) => ({ ...run, status: 'running', started_at: new Date().toISOString() }),
      'Only failed or stale running workflow attempts can be retried.',
    ],
    [
      'workflow deleted',
      ({ run, wf }, db) => {
        db.prepare('DELETE FROM workflows WHERE id = ?').run(wf.id);
        return run;
      },
      'This workflow no longer exists. The failed attempt cannot be retried safely.',
    ],
    [
      'workflow paused',
      ({ run, wf }, db) => {
        db.prepare('UPDATE workflows SET enabled = 0 WHERE id = ?').run(wf.id);
        return run;
      },
      'This workflow is paused. Enable it before retrying the failed attempt.',
    ],
    [
      'source deleted',
      ({ run, lead }, db) => {
        db.prepare('DELETE FROM module_records WHERE id = ?').run(lead.id);
        return run;
      },
      'The source record no longer exists. The failed attempt cannot be retried safely.',
    ],
    [
      'source unreadable',
      ({ run, lead }, db) => {
        db.prepare("UPDATE module_records SET data_json = '[1]' WHERE id = ?").run(lead.id);
        return run;
      },
      'The source record data is invalid. Repair the record before retrying this workflow.',
    ],
    [
      'trigger no longer matches',
      ({ run, lead }, db) => {
        db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run('{"stage":"Lost"}', lead.id);
        return run;
      },
      'The source record no longer matches this workflow trigger (stage = Qualified).',
    ],
  ])('refuses when %s', async (_name, change, message) => {
    const context = await failed_run();
    const run = change(context, biz.db);
    await expect(retry_workflow_run(run)).rejects.toThrow(message);
    expect(stored_runs(biz.db).length).toBeLessThanOrEqual(1);
  });

  it('refuses when the run vanished during the retry', async () => {
    const { run } = await failed_run();
    await expect(retry_workflow_run({ ...run, idempotency_key: 'gone' })).rejects.toThrow(
      'The workflow retry completed but its audit record could not be reloaded.',
    );
  });
});
