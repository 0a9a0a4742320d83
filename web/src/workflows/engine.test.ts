// The workflow engine against the desktop back end (SQLite through the fake host):
// matching, idempotent runs, failures and retries, stale take-over, created-record ids.
import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RecordData, RecordEvent, Workflow } from '../data/types';
import { add_record, add_rule, stored_records, stored_runs } from '../test/workflow_fixtures';
import { action_record_id } from './action_record_id';
import { handoff_failure_notice, run_workflow_engine } from './engine';
import { workflow_due_date } from './actions';
import { workflow_matches_event, workflow_run_key } from './run_rules';
import { fill_template } from './template';
import { claim_workflow_run } from './run_store';
import { desktop_business_each_test } from '../test/desktop_business';
import { delete_workflow, set_workflow_enabled } from '../data/store';

function rule(fields: Partial<Workflow> = {}): Workflow {
  return {
    id: 'wf_1',
    workspace_id: 'ws_1',
    name: 'r',
    trigger_module: 'leads',
    trigger_field: 'stage',
    trigger_value: 'Qualified',
    action_type: 'create_task',
    action_config_json: '{}',
    enabled: 1,
    created_at: '',
    updated_at: '',
    ...fields,
  };
}

function event(after: RecordData, before?: RecordData, recordId = 'rec_1'): RecordEvent {
  return { workspaceId: 'ws_1', moduleId: 'leads', recordId, after, before };
}

describe('rule matching and run keys', () => {
  it.each([
    ['new value equals the trigger', rule(), event({ stage: 'Qualified' }), true],
    ['value unchanged', rule(), event({ stage: 'Qualified' }, { stage: 'Qualified' }), false],
    ['value changed into the trigger', rule(), event({ stage: 'Qualified' }, { stage: 'New' }), true],
    ['other value', rule(), event({ stage: 'Won' }), false],
    ['trigger value must match exactly', rule(), event({ stage: 'qualified' }), false],
    ['paused rule', rule({ enabled: 0 }), event({ stage: 'Qualified' }), false],
    ['other module', rule({ trigger_module: 'quotes' }), event({ stage: 'Qualified' }), false],
    ['no trigger field reacts to any save', rule({ trigger_field: '' }), event({ stage: 'x' }, { stage: 'x' }), true],
    ['empty trigger value and absent field count as unchanged', rule({ trigger_value: '' }), event({}), false],
    ['empty trigger value after a removed value', rule({ trigger_value: '' }), event({}, { stage: 'Lost' }), true],
  ])('%s', (_name, workflow, change, expected) => {
    expect(workflow_matches_event(workflow, change)).toBe(expected);
  });

  it('joins workflow, record, field and new value; "any" without a field', () => {
    expect(workflow_run_key(rule(), event({ stage: 'Qualified' }))).toBe('wf_1:rec_1:stage:Qualified');
    expect(workflow_run_key(rule(), event({}))).toBe('wf_1:rec_1:stage:');
    expect(workflow_run_key(rule({ trigger_field: '' }), event({ stage: 'x' }))).toBe('wf_1:rec_1::any');
  });
});

describe('created-record id', () => {
  it('is the SHA-256 of the JSON pair, first 32 hex digits grouped 8-4-4-4-12', () => {
    const digest = createHash('sha256')
      .update(JSON.stringify(['ws_1', 'wf_1:rec_1:stage:Qualified']), 'utf8')
      .digest('hex');
    const expected = `rec_recovery_${digest.slice(0, 8)}-${digest.slice(8, 12)}-${digest.slice(12, 16)}-${digest.slice(16, 20)}-${digest.slice(20, 32)}`;
    const id = action_record_id('ws_1', 'wf_1:rec_1:stage:Qualified');
    expect(id).toBe(expected);
    expect(id).toMatch(/^rec_recovery_[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$/);
    // Worked out once by hand with sha256sum over ["ws_1","wf_1:rec_1:stage:Qualified"].
    expect(id).toBe('rec_recovery_b8f624ce-d134-5598-c38c-94ed3e5b0cb6');
  });

  it('encodes non-ASCII text as UTF-8 and differs per business', () => {
    const digest = createHash('sha256')
      .update(JSON.stringify(['ws_é', 'k:ü']), 'utf8')
      .digest('hex');
    expect(action_record_id('ws_é', 'k:ü')).toContain(digest.slice(0, 8));
    expect(action_record_id('ws_2', 'k')).not.toBe(action_record_id('ws_1', 'k'));
  });
});

describe('task due dates', () => {
  const now = Date.parse('2026-03-10T23:30:00.000Z');
  it.each([
    [undefined, '2026-03-10'],
    ['', '2026-03-10'],
    ['2', '2026-03-12'],
    [3, '2026-03-13'],
    ['0.5', '2026-03-11'],
    ['soon', '2026-03-10'],
    ['-1', '2026-03-09'],
    ['1e12', '2026-03-10'],
  ])('%j days → %s', (days, expected) => {
    expect(workflow_due_date(days, now)).toBe(expected);
  });
});

describe('templates', () => {
  it.each([
    ['{{customer}}', { customer: 'Ada' }, 'Ada'],
    ['Job for {{  customer  }} at {{ address }}', { customer: 'Ada' }, 'Job for Ada at '],
    ['{{ customer }}', { customer: 'costs $& and $1' }, 'costs $& and $1'],
    ['{{ constructor }}{{__proto__}}', {}, ''],
    ['{ {customer} } {{customer', { customer: 'x' }, '{ {customer} } {{customer'],
  ])('%s', (template, data, expected) => {
    expect(fill_template(template, data as RecordData)).toBe(expected);
  });
});

describe('engine on the desktop database', () => {
  const biz = desktop_business_each_test();
  afterEach(() => {
    vi.useRealTimers();
  });

  const lead_event = (id: string, after: RecordData, before?: RecordData): RecordEvent => ({
    workspaceId: biz.workspace_id,
    moduleId: 'leads',
    recordId: id,
    after,
    before,
  });

  it('runs a rule once per record and value, with a task from its settings', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-10T23:30:00.000Z'));
    const wf = await add_rule(biz.workspace_id, {
      action_config_json: JSON.stringify({ task: 'Call back', due_days: '2', priority: 'High' }),
    });
    const lead = await add_record(biz.workspace_id, 'leads', { lead: 'Roof', stage: 'Qualified' });
    await run_workflow_engine(lead_event(lead.id, { stage: 'Qualified' }));
    await run_workflow_engine(lead_event(lead.id, { stage: 'Qualified' }, { stage: 'Qualified' }));
    await run_workflow_engine(lead_event(lead.id, { stage: 'New' }, { stage: 'Qualified' }));
    await run_workflow_engine(lead_event(lead.id, { stage: 'Qualified' }, { stage: 'New' }));

    const runs = stored_runs(biz.db);
    expect(runs).toHaveLength(1);
    expect(runs[0]).toMatchObject({
      workflow_id: wf.id,
      source_record_id: lead.id,
      idempotency_key: `${wf.id}:${lead.id}:stage:Qualified`,
      status: 'success',
      attempts: 1,
      result_json: '{"created":"task"}',
      error: null,
    });
    const tasks = stored_records(biz.db, 'tasks');
    expect(tasks).toHaveLength(1);
    expect(tasks[0].id).toBe(action_record_id(biz.workspace_id, runs[0].idempotency_key));
    expect(tasks[0].data).toEqual({
      task: 'Call back',
      related_to: lead.id,
      due_date: '2026-03-12',
      priority: 'High',
      status: 'To Do',
      assigned_to: 'Owner',
      recurrence: 'None',
    });
  });

  it('reads the rules in one call and writes every new run and task in one transaction', async () => {
    const rules = [];
    for (let i = 0; i < 5; i += 1) rules.push(await add_rule(biz.workspace_id, { name: `Rule ${i}` }));
    await add_rule(biz.workspace_id, { trigger_module: 'jobs' });
    const lead = await add_record(biz.workspace_id, 'leads', { lead: 'Roof', stage: 'New' });
    const before = biz.host.calls.length;
    await run_workflow_engine(lead_event(lead.id, { stage: 'Qualified' }, { stage: 'New' }));
    expect(biz.host.calls.slice(before).map((call) => call.cmd)).toEqual(['sql.select', 'sql.transaction']);
    expect(
      stored_runs(biz.db)
        .map((run) => [run.workflow_id, run.status, run.attempts])
        .sort(),
    ).toEqual(rules.map((rule) => [rule.id, 'success', 1]).sort());
    expect(stored_records(biz.db, 'tasks')).toHaveLength(5);
  });

  it('takes over the failed run of a rule that ran before, leaves a finished one, and runs a new one', async () => {
    const failed = await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ task: 'Failed before' }) });
    const done = await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ task: 'Done before' }) });
    const fresh = await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ task: 'New rule' }) });
    const insert_run = biz.db.prepare(
      "INSERT INTO workflow_runs VALUES (?, ?, ?, 'rec_a', ?, ?, 1, NULL, NULL, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:01.000Z')",
    );
    insert_run.run('run_failed', failed.id, biz.workspace_id, `${failed.id}:rec_a:stage:Qualified`, 'failed');
    insert_run.run('run_done', done.id, biz.workspace_id, `${done.id}:rec_a:stage:Qualified`, 'success');
    const before = biz.host.calls.length;
    await run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }, { stage: 'New' }));
    // The rules, then the new run written with the earlier runs read back in the same call.
    expect(biz.host.calls.slice(before, before + 2).map((call) => call.cmd)).toEqual(['sql.select', 'sql.transaction']);
    const runs = new Map(stored_runs(biz.db).map((run) => [run.workflow_id, run]));
    expect(runs.get(failed.id)).toMatchObject({ id: 'run_failed', status: 'success', attempts: 2, error: null });
    expect(runs.get(done.id)).toMatchObject({ id: 'run_done', status: 'success', attempts: 1 });
    expect(runs.get(fresh.id)).toMatchObject({ status: 'success', attempts: 1 });
    expect(
      stored_records(biz.db, 'tasks')
        .map((task) => task.data.task)
        .sort(),
    ).toEqual(['Failed before', 'New rule']);
  });

  it.each<{
    case: string;
    rules: Partial<Workflow>[];
    change: { after: RecordData; before?: RecordData };
    tasks: string[];
  }>([
    {
      case: 'nothing fires',
      rules: [
        { name: 'Other module', trigger_module: 'jobs' },
        { name: 'Other field', trigger_field: 'status' },
        { name: 'Other value', trigger_value: 'Won' },
        { name: 'Paused', enabled: 0 },
      ],
      change: { after: { stage: 'Qualified', status: 'Qualified' }, before: { stage: 'New', status: 'Qualified' } },
      tasks: [],
    },
    {
      case: 'the value was there before',
      rules: [{ name: 'Qualified' }],
      change: { after: { stage: 'Qualified', notes: 'Called' }, before: { stage: 'Qualified' } },
      tasks: [],
    },
    {
      case: 'several fire',
      rules: [
        { name: 'First' },
        { name: 'Second' },
        { name: 'Any save', trigger_field: '' },
        { name: 'Won', trigger_value: 'Won' },
      ],
      change: { after: { stage: 'Qualified' }, before: { stage: 'New' } },
      tasks: ['Any save', 'First', 'Second'],
    },
    {
      case: 'a new record',
      rules: [{ name: 'First' }, { name: 'Other module', trigger_module: 'jobs' }],
      change: { after: { stage: 'Qualified' } },
      tasks: ['First'],
    },
  ])('runs the rules a change matches: $case', async ({ rules, change, tasks }) => {
    for (const fields of rules) {
      await add_rule(biz.workspace_id, { ...fields, action_config_json: JSON.stringify({ task: fields.name }) });
    }
    const before = biz.host.calls.length;
    await run_workflow_engine(lead_event('rec_a', change.after, change.before));
    expect(
      stored_records(biz.db, 'tasks')
        .map((task) => task.data.task)
        .sort(),
    ).toEqual(tasks);
    expect(stored_runs(biz.db).map((run) => run.status)).toEqual(tasks.map(() => 'success'));
    // A change that no rule matches reads the rules and writes nothing.
    if (tasks.length === 0) expect(biz.host.calls.slice(before).map((call) => call.cmd)).toEqual(['sql.select']);
  });

  it('sees a rule added, paused or deleted between two saves at the second', async () => {
    const first = await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ task: 'First' }) });
    const qualify = (id: string) => run_workflow_engine(lead_event(id, { stage: 'Qualified' }, { stage: 'New' }));
    await qualify('rec_a');
    const second = await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ task: 'Second' }) });
    await qualify('rec_b');
    await set_workflow_enabled(first.id, false);
    await qualify('rec_c');
    await delete_workflow(second.id);
    await set_workflow_enabled(first.id, true);
    await qualify('rec_d');
    const made = stored_records(biz.db, 'tasks').map((task) => `${task.data.related_to} ${task.data.task}`);
    expect(made.sort()).toEqual(['rec_a First', 'rec_b First', 'rec_b Second', 'rec_c Second', 'rec_d First']);
  });

  it('fills task defaults; a non-numeric due_days gives today (UTC)', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-10T23:30:00.000Z'));
    await add_rule(biz.workspace_id, { action_config_json: JSON.stringify({ title: 'Titled', due_days: 'soon' }) });
    await add_rule(biz.workspace_id, { action_config_json: '' });
    await run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }));
    const tasks = stored_records(biz.db, 'tasks').map((task) => task.data);
    expect(tasks).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ task: 'Titled', due_date: '2026-03-10', priority: 'Medium', status: 'To Do' }),
        expect.objectContaining({ task: 'Follow up on rec_a', related_to: 'rec_a', due_date: '2026-03-10' }),
      ]),
    );
  });

  it('runs a rule without trigger field once per record ever', async () => {
    const wf = await add_rule(biz.workspace_id, { trigger_field: '', trigger_value: '' });
    for (const stage of ['New', 'Qualified', 'Won']) await run_workflow_engine(lead_event('rec_a', { stage }));
    await run_workflow_engine(lead_event('rec_b', { stage: 'New' }));
    expect(stored_runs(biz.db).map((run) => run.idempotency_key)).toEqual([
      `${wf.id}:rec_a::any`,
      `${wf.id}:rec_b::any`,
    ]);
  });

  it('creates a record from templates, idempotently', async () => {
    await add_rule(biz.workspace_id, {
      trigger_module: 'quotes',
      trigger_field: 'status',
      trigger_value: 'Sent',
      action_type: 'create_record',
      action_config_json: JSON.stringify({
        module_id: 'tasks',
        'field.task': 'Chase {{ customer }} ({{number}})',
        'field.note': '{{ missing }}',
      }),
    });
    const change = {
      workspaceId: biz.workspace_id,
      moduleId: 'quotes',
      recordId: 'rec_q',
      after: { status: 'Sent', customer: 'Ada $&' },
    };
    await run_workflow_engine(change);
    expect(stored_records(biz.db, 'tasks').map((task) => task.data)).toEqual([{ task: 'Chase Ada $& ()', note: '' }]);
    expect(stored_runs(biz.db)[0].result_json).toBe('{"created":"tasks"}');
  });

  it.each([
    ['create_record', '{}', 'Workflow action is missing module_id.'],
    ['send_email', '{}', 'Unsupported workflow action: send_email'],
    ['create_task', '{not json', 'Workflow action settings could not be read. Recreate this workflow.'],
  ])('records a failed %s action in its run without rejecting', async (action_type, config, message) => {
    await add_rule(biz.workspace_id, { action_type, action_config_json: config });
    await expect(run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }))).resolves.toBeTruthy();
    expect(stored_runs(biz.db)[0]).toMatchObject({ status: 'failed', attempts: 1, error: message });
    expect(stored_runs(biz.db)[0].finished_at).not.toBeNull();
  });

  it('retries a failed run on the next matching save, up to five attempts', async () => {
    await add_rule(biz.workspace_id, { action_type: 'create_record', action_config_json: '{}' });
    const qualify = () => run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }, { stage: 'New' }));
    await qualify();
    // A save that does not make the value change again does not retry.
    await run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }, { stage: 'Qualified' }));
    expect(stored_runs(biz.db)[0].attempts).toBe(1);
    for (let i = 0; i < 6; i += 1) await qualify();
    const [run] = stored_runs(biz.db);
    expect(stored_runs(biz.db)).toHaveLength(1);
    expect(run).toMatchObject({ status: 'failed', attempts: 5 });
  });

  it('a retried task action finds the task its first attempt created', async () => {
    const wf = await add_rule(biz.workspace_id);
    const key = `${wf.id}:rec_a:stage:Qualified`;
    // The first attempt created its task, then its run could not be finished.
    const id = action_record_id(biz.workspace_id, key);
    biz.db
      .prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)')
      .run(id, biz.workspace_id, 'tasks', '{"task":"first"}', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');
    biz.db
      .prepare(
        "INSERT INTO workflow_runs VALUES ('run_1', ?, ?, 'rec_a', ?, 'failed', 1, NULL, 'lost', '2026-01-01T00:00:00.000Z', NULL)",
      )
      .run(wf.id, biz.workspace_id, key);
    await run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }));
    expect(stored_records(biz.db, 'tasks').map((task) => task.data.task)).toEqual(['first']);
    expect(stored_runs(biz.db)[0]).toMatchObject({ status: 'success', attempts: 2, error: null });
  });

  it('leaves a running run alone for 299 seconds and takes it over at 300', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const wf = await add_rule(biz.workspace_id);
    const key = `${wf.id}:rec_a:stage:Qualified`;
    biz.db
      .prepare(
        "INSERT INTO workflow_runs VALUES ('run_1', ?, ?, 'rec_a', ?, 'running', 1, NULL, NULL, '2026-05-01T10:00:00.000Z', NULL)",
      )
      .run(wf.id, biz.workspace_id, key);
    vi.setSystemTime(new Date('2026-05-01T10:04:59.000Z'));
    await run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }));
    expect(stored_runs(biz.db)[0]).toMatchObject({ status: 'running', attempts: 1 });
    expect(stored_records(biz.db, 'tasks')).toHaveLength(0);
    vi.setSystemTime(new Date('2026-05-01T10:05:00.000Z'));
    await run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }));
    expect(stored_runs(biz.db)[0]).toMatchObject({
      status: 'success',
      attempts: 2,
      started_at: '2026-05-01T10:05:00.000Z',
    });
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
  });

  it('lets only one caller claim a run, and never an exhausted one', async () => {
    const wf = await add_rule(biz.workspace_id);
    biz.db
      .prepare(
        "INSERT INTO workflow_runs VALUES ('run_1', ?, ?, 'rec_a', 'k1', 'failed', 0, '{}', 'x', '2026-05-01T10:00:00.000Z', '2026-05-01T10:00:01.000Z')",
      )
      .run(wf.id, biz.workspace_id);
    biz.db
      .prepare(
        "INSERT INTO workflow_runs VALUES ('run_2', ?, ?, 'rec_a', 'k2', 'failed', 5, NULL, 'x', '2026-05-01T10:00:00.000Z', NULL)",
      )
      .run(wf.id, biz.workspace_id);
    const [first, exhausted] = stored_runs(biz.db);
    const at = '2026-05-01T11:00:00.000Z';
    const claims = await Promise.all([claim_workflow_run(first, at), claim_workflow_run(first, at)]);
    expect(claims.filter((claim) => claim !== null)).toHaveLength(1);
    expect(claims.find((claim) => claim !== null)).toMatchObject({
      status: 'running',
      attempts: 2,
      result_json: null,
      error: null,
      started_at: at,
      finished_at: null,
    });
    expect(await claim_workflow_run(exhausted, at)).toBeNull();
    expect(await claim_workflow_run({ ...first, attempts: Number.NaN }, at)).toBeNull();
    await expect(claim_workflow_run({ ...first, status: 'failed' }, 'not a time')).rejects.toThrow(
      'Workflow recovery requires a valid start time.',
    );
  });

  it('rejects when the store fails, and logs a failed hand-off without losing the rules', async () => {
    await add_rule(biz.workspace_id);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // A work order whose job is billed through checkout: the hand-off refuses.
    await add_record(biz.workspace_id, 'retail-sales', { job_id: 'rec_job', status: 'paid' });
    const report = await run_workflow_engine({
      workspaceId: biz.workspace_id,
      moduleId: 'work-orders',
      recordId: 'rec_wo',
      after: { status: 'Completed', job_id: 'rec_job' },
    });
    expect(report.handoffFailures).toEqual([
      'This job already has a checkout receipt. Open Sales to review it instead of preparing another invoice.',
    ]);
    expect(logged).toHaveBeenCalledWith('Ostrabel system handoff failed:', expect.any(Error));
    expect(handoff_failure_notice(report)).toBe(
      'The record was saved, but its automatic next step did not finish. ' +
        'Save the record again to retry: This job already has a checkout receipt. Open Sales to review it instead of preparing another invoice.',
    );
    expect(handoff_failure_notice({ handoffFailures: [] })).toBeNull();
    biz.db.exec('DROP TABLE workflow_runs');
    await expect(run_workflow_engine(lead_event('rec_a', { stage: 'Qualified' }))).rejects.toThrow(/workflow_runs/);
  });
});
