// @vitest-environment jsdom
// One record save followed by the workflow engine, beside the same save alone, in a
// business with 50 enabled rules and 5,000 records in every module the save touches.
// Desktop back end: the page's store over the SQL service stand-in of the page tests (a
// better-sqlite3 adapter that passes everything through JSON, as the bridge does).
// Beside the times, the bridge calls of one save with its engine. Goals: a save that matches no
// rule within 1.3x a plain save, one that fires five rules within 4x. Figures are printed, never
// asserted.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../src/test/fake_desktop_host';
import { create_local_schema, create_workflow, create_workspace, update_module_record } from '../src/data/store';
import type { ModuleRecord, RecordData } from '../src/data/types';
import { run_workflow_engine } from '../src/workflows/engine';
import { convert_lead_to_customer } from '../src/workflows/customer_links';
import { bench_options, once, ratio_line, timed } from './timing';
import { seed_records } from './module_records';

const PER_MODULE = 5_000;
const MODULES = [
  'leads',
  'tasks',
  'quotes',
  'pipeline',
  'jobs',
  'work-orders',
  'invoices',
  'contacts',
  'calendar',
  'retail-sales',
];

function sample(module_id: string, i: number): RecordData {
  const base: RecordData = {
    name: `Customer ${i}`,
    customer: `Customer ${i}`,
    email: `c${i}@example.com`,
    notes: 'Side gate.',
  };
  switch (module_id) {
    case 'leads':
      return { ...base, lead: `Roof ${i}`, stage: 'New' };
    case 'quotes':
      return { ...base, number: `Q-${i}`, status: 'Sent', total: '100.00' };
    case 'jobs':
      return { ...base, number: `JOB-${i}`, status: 'Scheduled', service: 'Repair' };
    case 'work-orders':
      return { ...base, number: `WO-${i}`, status: 'Draft', inventory_lines_json: '[]' };
    case 'tasks':
      return { ...base, task: `Call back ${i}`, status: 'To Do', due_date: '2026-03-02', recurrence: 'Weekly' };
    default:
      return { ...base, status: 'Open' };
  }
}

let host: FakeDesktopHost | null = null;
let folder = '';
process.on('exit', () => {
  host?.uninstall();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const business = once(async () => {
  folder = mkdtempSync(join(tmpdir(), 'ostrabel-workflow-bench-'));
  host = install_fake_desktop_host({ path: join(folder, 'lindenvale.db') });
  const db = host.database();
  await create_local_schema();
  const ws = (await create_workspace('Bench plumbing', 'Plumber')).id;
  const seeded = new Map<string, ModuleRecord[]>();
  for (const module_id of MODULES)
    seeded.set(
      module_id,
      seed_records(db, ws, module_id, PER_MODULE, (i) => sample(module_id, i)),
    );
  // 50 enabled rules: 45 on other lead stages, modules or fields; 5 that fire on "Qualified".
  for (let i = 0; i < 50; i += 1) {
    const fires = i < 5;
    await create_workflow({
      workspace_id: ws,
      name: `Rule ${i}`,
      trigger_module: fires ? 'leads' : MODULES[i % MODULES.length],
      trigger_field: fires ? 'stage' : i % 2 ? 'status' : 'stage',
      trigger_value: fires ? 'Qualified' : `Value ${i}`,
      action_type: 'create_task',
      action_config_json: JSON.stringify({ task: `Follow up ${i}`, due_days: '2' }),
      enabled: 1,
    });
  }
  return { ws, seeded, next: new Map<string, number>() };
});

type Business = Awaited<ReturnType<typeof business>>;

/** The next not-yet-used seeded record of a module, with its stored data. */
function take(b: Business, module_id: string): { record: ModuleRecord; data: RecordData } {
  const index = b.next.get(module_id) ?? 0;
  b.next.set(module_id, index + 1);
  const record = (b.seeded.get(module_id) as ModuleRecord[])[index];
  return { record, data: JSON.parse(record.data_json) as RecordData };
}

// Bridge calls of the last save with its engine, per case.
const calls = new Map<string, number>();

async function save(b: Business, module_id: string, patch: RecordData, engine: boolean, title = ''): Promise<void> {
  const { record, data } = take(b, module_id);
  const after = { ...data, ...patch };
  const before = host?.calls.length ?? 0;
  await update_module_record(record.id, after, record.data_json);
  if (engine)
    await run_workflow_engine({ workspaceId: b.ws, moduleId: module_id, recordId: record.id, before: data, after });
  if (title) calls.set(title, (host?.calls.length ?? 0) - before);
}

const CASES: { title: string; module_id: string; patch: RecordData; goal?: number }[] = [
  { title: 'lead saved with no rule matching', module_id: 'leads', patch: { notes: 'Called back.' }, goal: 1.3 },
  {
    title: 'lead moved to Qualified (5 rules fire, 5 tasks)',
    module_id: 'leads',
    patch: { stage: 'Qualified' },
    goal: 4,
  },
  { title: 'quote accepted (deal and job handed off)', module_id: 'quotes', patch: { status: 'Accepted' } },
  {
    title: 'work order completed (draft invoice, job completed)',
    module_id: 'work-orders',
    patch: { status: 'Completed' },
  },
  { title: 'weekly task done (next occurrence created)', module_id: 'tasks', patch: { status: 'Done' } },
];

describe(`one save with 50 enabled rules and ${PER_MODULE.toLocaleString('en-US')} records per module`, () => {
  for (const { title, module_id, patch, goal } of CASES) {
    const measure = `desktop: ${title}`;
    bench(
      `${title}: save + workflow engine`,
      async () => {
        const b = await business();
        await timed(measure, 'save + engine', () => save(b, module_id, patch, true, title));
      },
      bench_options(10),
    );
    bench(
      `${title}: plain save`,
      async () => {
        const b = await business();
        await timed(measure, 'plain save', () => save(b, module_id, patch, false));
      },
      bench_options(10, measure, async () => {
        ratio_line(`${title}: save + engine over a plain save`, measure, measure, 'save + engine', goal, 'plain save');
        console.log(`[figures] ${title}: ${calls.get(title) ?? 0} bridge calls for the save and its engine`);
      }),
    );
  }
});

describe(`a lead converted to its customer among ${PER_MODULE.toLocaleString('en-US')} contacts`, () => {
  const measure = 'desktop: lead converted to the customer it matches';
  bench(
    'lead → customer (contact found by e-mail, lead linked)',
    async () => {
      const b = await business();
      const { record } = take(b, 'leads');
      const before = host?.calls.length ?? 0;
      await timed(measure, 'conversion', () => convert_lead_to_customer(b.ws, record));
      calls.set(measure, (host?.calls.length ?? 0) - before);
    },
    bench_options(10, measure, async () => {
      ratio_line(
        'lead converted to its customer over a plain save',
        measure,
        'desktop: lead saved with no rule matching',
        'conversion',
        undefined,
        'plain save',
      );
      console.log(`[figures] lead converted to its customer: ${calls.get(measure) ?? 0} bridge calls`);
    }),
  );
});
