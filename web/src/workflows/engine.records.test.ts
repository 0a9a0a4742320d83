// The engine's run for many saved records (an import) against the engine run for each record in
// turn: from copies of one business (a copy of the database file on the desktop, of browser
// storage in the browser), both must write the same runs, keys, results and records; on the
// desktop the batched run does it in a few calls.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import {
  WORKFLOW_RUNS_KEY,
  create_workspace,
  insert_module_records,
  insert_workflow_run,
  now_iso,
  read_local_collection,
  read_record_store,
  replace_record_store,
} from '../data/store';
import type { ModuleRecord, RecordEvent, WorkflowRun } from '../data/types';
import { desktop_store } from '../test/desktop_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import { add_rule } from '../test/workflow_fixtures';
import { install_web_locks } from '../test/web_locks';
import { empty_browser_store } from '../test/stock_business';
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
// On the desktop more records than one batch holds, so that the second batch is tried too; in the
// browser, whose single steps each rewrite the whole collection, fewer.
const DESKTOP_RECORDS = 503;
const BROWSER_RECORDS = 25;

/**
 * One business with its rules on invoices (one of each kind of outcome), the saved invoices, and
 * earlier runs of two of them: one failed, one finished.
 */
async function seed(count: number): Promise<RecordEvent[]> {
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
  const rows = Array.from({ length: count }, (_, i) => ({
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
  const at = now_iso();
  const earlier = (id: string, record: number, status: 'failed' | 'success'): WorkflowRun => ({
    id,
    workflow_id: sent.id,
    workspace_id,
    source_record_id: events[record].recordId,
    idempotency_key: `${sent.id}:${events[record].recordId}:status:Sent`,
    status,
    attempts: 1,
    result_json: status === 'success' ? '{"created":"task"}' : null,
    error: status === 'failed' ? 'busy' : null,
    started_at: at,
    finished_at: at,
  });
  await insert_workflow_run(earlier('run_failed', 0, 'failed'));
  await insert_workflow_run(earlier('run_done', 3, 'success'));
  return events;
}

interface Written {
  runs: unknown[];
  records: unknown[];
}

/** What the engine wrote: the runs by key (without their own ids and times) and the other records. */
function written(runs: WorkflowRun[], records: ModuleRecord[]): Written {
  return {
    runs: runs
      .map(({ id: _id, started_at: _started, finished_at: _finished, ...run }) => run)
      .sort((a, b) => a.idempotency_key.localeCompare(b.idempotency_key)),
    records: records
      .filter((record) => record.module_id !== 'invoices')
      .map(({ created_at: _created, updated_at: _updated, ...record }) => record)
      .sort((a, b) => a.id.localeCompare(b.id)),
  };
}

/** A business to copy: `copy()` puts a fresh copy in place and answers the reader of what it holds. */
interface Backend {
  seeded(): Promise<RecordEvent[]>;
  copy(name: string): Promise<() => Promise<Written>>;
  calls(): string[];
}

const desktop: Backend = {
  async seeded() {
    await open(join(folder, 'seeded.db'));
    const events = await seed(DESKTOP_RECORDS);
    host?.uninstall();
    host = null;
    return events;
  },
  async copy(name) {
    copyFileSync(join(folder, 'seeded.db'), join(folder, `${name}.db`));
    const db = (await open(join(folder, `${name}.db`))).database();
    return async () =>
      written(
        db.prepare('SELECT * FROM workflow_runs').all() as WorkflowRun[],
        db.prepare('SELECT * FROM module_records').all() as ModuleRecord[],
      );
  },
  // A transaction call is named by what its first statement does.
  calls: () =>
    host?.calls.map((call) =>
      call.cmd === 'sql.transaction'
        ? `${call.cmd} ${/^\w+( INTO)? \w+/.exec((call.args.statements as { query: string }[])[0]?.query ?? '')?.[0]}`
        : call.cmd,
    ) ?? [],
};

let saved_storage: { local: [string, string][]; records: ModuleRecord[] } | null = null;

const in_browser: Backend = {
  async seeded() {
    empty_browser_store();
    remove_locks ??= install_web_locks();
    const events = await seed(BROWSER_RECORDS);
    const local: [string, string][] = [];
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i) as string;
      local.push([key, localStorage.getItem(key) as string]);
    }
    saved_storage = { local, records: await read_record_store() };
    return events;
  },
  async copy() {
    empty_browser_store();
    for (const [key, text] of saved_storage?.local ?? []) localStorage.setItem(key, text);
    await replace_record_store(saved_storage?.records ?? []);
    return async () => written(read_local_collection<WorkflowRun>(WORKFLOW_RUNS_KEY), await read_record_store());
  },
  calls: () => [],
};

describe.each([
  ['desktop', desktop],
  ['browser', in_browser],
] as const)('the engine run for many saved records on the %s back end', (backend_name, backend) => {
  it('writes what running the engine for each record in turn writes', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-04T10:00:00.000Z'));
    const events = await backend.seeded();

    const read_one_by_one = await backend.copy('one-by-one');
    const one_by_one: WorkflowEngineOutcome[] = [];
    for (const event of events) one_by_one.push({ report: await run_workflow_engine(event) });
    const expected = await read_one_by_one();

    const read_batched = await backend.copy('batched');
    const outcomes = await run_workflow_engine_for_records(events);
    const got = await read_batched();

    expect(outcomes).toEqual(one_by_one);
    expect(got).toEqual(expected);
    // Every kind of outcome is in the fixture: tasks, jobs, failed settings and actions, a
    // retried run and a finished one left alone.
    const runs = got.runs as WorkflowRun[];
    expect(new Set(runs.map((run) => run.status))).toEqual(new Set(['success', 'failed']));
    expect(runs.filter((run) => run.attempts === 2)).toHaveLength(1);
    expect(new Set((got.records as ModuleRecord[]).map((record) => record.module_id))).toEqual(
      new Set(['tasks', 'jobs']),
    );
    if (backend_name === 'desktop') {
      // The rules once, the runs of each batch of records in a few reads, and each batch's first
      // runs in one transaction.
      const calls = backend.calls();
      expect(calls.filter((cmd) => cmd === 'sql.transaction INSERT INTO workflow_runs')).toHaveLength(2);
      expect(calls.filter((cmd) => cmd === 'sql.select').length).toBeLessThan(20);
    }
  });
});

describe('the engine run for many saved records', () => {
  it('refuses records of two modules in one run', async () => {
    await expect(
      run_workflow_engine_for_records([
        { workspaceId: 'ws_1', moduleId: 'invoices', recordId: 'rec_1', after: {} },
        { workspaceId: 'ws_1', moduleId: 'quotes', recordId: 'rec_2', after: {} },
      ]),
    ).rejects.toThrow('The records of one engine run must belong to one business and one module.');
  });
});
