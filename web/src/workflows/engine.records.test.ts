// The engine's run for many saved records (an import) against the engine run for each record in
// turn: from copies of one database file, both must write the same runs, keys, results and
// records; the batched run does it in a few calls.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import type Database from 'better-sqlite3';
import { insert_module_records, now_iso } from '../data/store';
import type { RecordEvent } from '../data/types';
import { desktop_store } from '../test/desktop_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import { add_rule } from '../test/workflow_fixtures';
import { install_web_locks } from '../test/web_locks';
import { create_workspace } from '../data/store';
import { run_workflow_engine, run_workflow_engine_for_records, type WorkflowEngineOutcome } from './engine';

const folder = mkdtempSync(join(tmpdir(), 'ostrabel-engine-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

let host: FakeDesktopHost | null = null;
let remove_locks: (() => void) | null = null;
afterEach(() => {
  host?.uninstall();
  host = null;
  remove_locks?.();
  remove_locks = null;
  vi.useRealTimers();
});

async function open(path: string): Promise<FakeDesktopHost> {
  host?.uninstall();
  remove_locks ??= install_web_locks();
  host = await desktop_store({ path });
  // The copies are thrown away: no need to wait for the disk at every commit.
  host.database().pragma('synchronous = OFF');
  return host;
}

const STATUSES = ['Sent', 'Paid', 'Draft', 'Sent', 'Void'];
// More records than one batch holds, so that the second batch is tried too.
const RECORDS = 503;

/**
 * A database file with one business, its rules on invoices (one of each kind of outcome), the
 * saved invoices, and earlier runs of two of them: one failed, one finished.
 */
async function seed(path: string): Promise<RecordEvent[]> {
  await open(path);
  const workspace_id = (await create_workspace('Books', 'Plumber')).id;
  const sent = await add_rule(workspace_id, {
    name: 'Sent follow-up',
    trigger_module: 'invoices',
    trigger_field: 'status',
    trigger_value: 'Sent',
    action_config_json: JSON.stringify({ task: 'Chase {{number}}', due_days: '3', priority: 'High' }),
  });
  await add_rule(workspace_id, {
    name: 'Every invoice makes a job',
    trigger_module: 'invoices',
    trigger_field: '',
    trigger_value: '',
    action_type: 'create_record',
    action_config_json: JSON.stringify({
      module_id: 'jobs',
      'field.title': 'Job for {{ customer }}',
      'field.x': '{{nope}}',
    }),
  });
  await add_rule(workspace_id, {
    name: 'Paid, unreadable settings',
    trigger_module: 'invoices',
    trigger_field: 'status',
    trigger_value: 'Paid',
    action_config_json: '{oops',
  });
  await add_rule(workspace_id, {
    name: 'Paid, no module',
    trigger_module: 'invoices',
    trigger_field: 'status',
    trigger_value: 'Paid',
    action_type: 'create_record',
    action_config_json: '{}',
  });
  await add_rule(workspace_id, {
    name: 'Draft, unknown action',
    trigger_module: 'invoices',
    trigger_field: 'status',
    trigger_value: 'Draft',
    action_type: 'send_fax',
  });
  await add_rule(workspace_id, { name: 'Paused', trigger_module: 'invoices', trigger_field: '', enabled: 0 });
  await add_rule(workspace_id, { name: 'Other module', trigger_module: 'quotes', trigger_field: '' });
  const rows = Array.from({ length: RECORDS }, (_, i) => ({
    number: `INV-${i}`,
    customer: `Customer ${i % 7}`,
    status: STATUSES[i % STATUSES.length],
  }));
  const stored = await insert_module_records(workspace_id, 'invoices', rows);
  const events = stored.map((record, i) => ({
    workspaceId: workspace_id,
    moduleId: 'invoices',
    recordId: record.id,
    after: rows[i],
  }));
  // An earlier save of the first invoice failed its "Sent" rule; the fourth one's finished it.
  const db = host?.database() as Database.Database;
  const earlier = db.prepare(
    'INSERT INTO workflow_runs (id, workflow_id, workspace_id, source_record_id, idempotency_key, status, attempts, result_json, error, started_at, finished_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
  );
  const at = now_iso();
  earlier.run(
    'run_failed',
    sent.id,
    workspace_id,
    events[0].recordId,
    `${sent.id}:${events[0].recordId}:status:Sent`,
    'failed',
    1,
    null,
    'busy',
    at,
    at,
  );
  earlier.run(
    'run_done',
    sent.id,
    workspace_id,
    events[3].recordId,
    `${sent.id}:${events[3].recordId}:status:Sent`,
    'success',
    1,
    '{"created":"task"}',
    null,
    at,
    at,
  );
  host?.uninstall();
  host = null;
  return events;
}

/** What the engine wrote: runs by key (without their own ids and times) and the other records. */
function written(db: Database.Database) {
  const runs = db
    .prepare(
      'SELECT workflow_id, workspace_id, source_record_id, idempotency_key, status, attempts, result_json, error FROM workflow_runs ORDER BY idempotency_key',
    )
    .all();
  const records = db
    .prepare(
      "SELECT id, workspace_id, module_id, data_json FROM module_records WHERE module_id <> 'invoices' ORDER BY id",
    )
    .all();
  return { runs, records };
}

describe('the engine run for many saved records', () => {
  it('writes what running the engine for each record in turn writes, in a few calls', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-04T10:00:00.000Z'));
    const seeded = join(folder, 'seeded.db');
    const events = await seed(seeded);
    copyFileSync(seeded, join(folder, 'one-by-one.db'));
    copyFileSync(seeded, join(folder, 'batched.db'));

    const single = await open(join(folder, 'one-by-one.db'));
    const one_by_one: WorkflowEngineOutcome[] = [];
    for (const event of events) one_by_one.push({ report: await run_workflow_engine(event) });
    const expected = written(single.database());

    const batched_host = await open(join(folder, 'batched.db'));
    const outcomes = await run_workflow_engine_for_records(events);
    const got = written(batched_host.database());

    expect(outcomes).toEqual(one_by_one);
    expect(got).toEqual(expected);
    // Every kind of outcome is in the fixture: tasks, jobs, failed settings and actions, a
    // retried run and a finished one left alone.
    expect(new Set(got.runs.map((run) => (run as { status: string }).status))).toEqual(new Set(['success', 'failed']));
    expect(got.runs.find((run) => (run as { attempts: number }).attempts === 2)).toBeDefined();
    expect(got.records.map((record) => (record as { module_id: string }).module_id)).toContain('tasks');
    expect(got.records.map((record) => (record as { module_id: string }).module_id)).toContain('jobs');

    // The rules once, the runs of each batch of records in a few reads, and each batch's first
    // runs in one transaction.
    const calls = batched_host.calls.map((call) => call.cmd);
    expect(calls.filter((cmd) => cmd === 'sql.transaction')).toHaveLength(2);
    expect(calls.filter((cmd) => cmd === 'sql.select').length).toBeLessThan(20);
  });

  it('refuses records of two modules in one run', async () => {
    await expect(
      run_workflow_engine_for_records([
        { workspaceId: 'ws_1', moduleId: 'invoices', recordId: 'rec_1', after: {} },
        { workspaceId: 'ws_1', moduleId: 'quotes', recordId: 'rec_2', after: {} },
      ]),
    ).rejects.toThrow('The records of one engine run must belong to one business and one module.');
  });
});
