// The store's reads of a few rows and its one-call recording of new workflow runs, on both back
// ends: the desktop back end through the fake desktop host (SQLite), the browser back end on
// localStorage with an in-memory IndexedDB.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { desktop_store } from '../test/desktop_business';
import { empty_browser_store } from '../test/stock_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import type { ModuleRecord, WorkflowRun } from './types';
import { contains_pattern, digits_pattern } from './store/queries';
import {
  RECOVERY_NOT_VERIFIED_MESSAGE,
  RECOVERY_OTHER_RECORD_MESSAGE,
  create_module_record,
  create_workflow,
  create_workspace,
  data_revision,
  distinct_text_fields,
  find_appointments_between,
  find_appointments_with_status,
  find_document_numbers,
  find_linked_work_orders,
  find_module_records,
  find_stock_movements,
  find_workflow_runs,
  get_module_records,
  page_record_values,
  page_module_records,
  page_module_data,
  list_module_records,
  delete_module_record,
  update_module_record,
  type RecordsCursor,
  read_record_fields,
  summarize_records,
  insert_workflow_run,
  list_appointment_crews,
  list_enabled_workflows,
  list_records_not_in_status,
  list_workflow_runs,
  read_record_store,
  record_new_workflow_runs,
  set_workflow_enabled,
  type NewWorkflowRun,
} from './store';

let host: FakeDesktopHost | null = null;

const STARTED = '2026-04-01T09:00:00.000Z';
const FINISHED = '2026-04-01T09:00:00.050Z';
const recovery = (n: number) => `rec_recovery_0000000${n}-0000-4000-8000-000000000000`;

describe.each(['desktop', 'browser'] as const)('%s back end', (backend) => {
  beforeEach(async () => {
    if (backend === 'desktop') host = await desktop_store();
    else empty_browser_store();
  });
  afterEach(() => {
    vi.useRealTimers();
    host?.uninstall();
    host = null;
  });

  const ids = (rows: readonly ModuleRecord[]) => rows.map((row) => row.id).sort();

  describe('a module listed a page at a time', () => {
    // Every page from the first, joined.
    async function read_in_pages(
      ws: string,
      module_id: string,
      limit: number,
      between?: (at: number) => Promise<void>,
    ) {
      const pages: string[][] = [];
      let after: RecordsCursor | null = null;
      do {
        const page = await page_module_records(ws, module_id, after, limit);
        pages.push(page.records.map((record) => record.id));
        after = page.next;
        if (between) await between(pages.length);
      } while (after !== null);
      return pages;
    }

    it('holds the records of the list in its order, ties of update time included, and nothing else', async () => {
      vi.useFakeTimers({ toFake: ['Date'] });
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      const made: string[] = [];
      for (const [n, minute] of [0, 0, 0, 1, 1, 2, 2, 2, 3].entries()) {
        vi.setSystemTime(new Date(Date.UTC(2026, 2, 2, 9, minute)));
        made.push((await create_module_record(ws, 'invoices', { number: `INV-${n}` })).id);
        await create_module_record(ws, 'quotes', { number: `Q-${n}` });
        await create_module_record(other, 'invoices', { number: `INV-${n}` });
      }
      vi.setSystemTime(new Date(Date.UTC(2026, 2, 2, 9, 1)));
      const first = (await list_module_records(ws, 'invoices')).find((record) => record.id === made[0]);
      await update_module_record(made[0], { number: 'INV-0', total: '5' }, first?.data_json ?? '');
      const listed = (await list_module_records(ws, 'invoices')).map((record) => record.id);
      expect([...listed].sort()).toEqual([...made].sort());
      for (const limit of [1, 2, 4, 9, 10, 50]) {
        const pages = await read_in_pages(ws, 'invoices', limit);
        expect(pages.flat()).toEqual(listed);
        expect(pages.slice(0, -1).every((page) => page.length === limit)).toBe(true);
      }
      expect(await read_in_pages(ws, 'expenses', 3)).toEqual([[]]);
    });

    it('answers the data texts of the same pages, and nothing else of the records', async () => {
      vi.useFakeTimers({ toFake: ['Date'] });
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      for (const [n, minute] of [0, 0, 1, 2, 2, 2, 3].entries()) {
        vi.setSystemTime(new Date(Date.UTC(2026, 2, 2, 9, minute)));
        await create_module_record(ws, 'invoices', { number: `INV-${n}`, total: String(n) });
        await create_module_record(other, 'invoices', { number: `X-${n}` });
      }
      for (const limit of [1, 3, 7, 8]) {
        let after: RecordsCursor | null = null;
        let data_after: RecordsCursor | null = null;
        do {
          const page = await page_module_records(ws, 'invoices', after, limit);
          const data = await page_module_data(ws, 'invoices', data_after, limit);
          expect(data.data).toEqual(page.records.map((record) => record.data_json));
          expect(data.next).toEqual(page.next);
          after = page.next;
          data_after = data.next;
        } while (after !== null);
      }
      expect(await page_module_data(ws, 'expenses', null, 5)).toEqual({ data: [], next: null });
    });

    it('goes on after the last record read when it is deleted before the next page', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      for (let n = 0; n < 7; n += 1) await create_module_record(ws, 'invoices', { number: `INV-${n}` });
      const listed = (await list_module_records(ws, 'invoices')).map((record) => record.id);
      const pages = await read_in_pages(ws, 'invoices', 3, async (at) => {
        if (at === 1) await delete_module_record(listed[2]);
      });
      expect(pages.flat()).toEqual(listed);
    });
  });

  describe('reads of a few records', () => {
    it('reads records by id in their business only, leaving out ids not stored', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      const a = await create_module_record(ws, 'jobs', { number: 'J-1' });
      const b = await create_module_record(ws, 'contacts', { name: 'Ann' });
      const c = await create_module_record(other, 'jobs', { number: 'J-9' });
      expect(ids(await get_module_records(ws, [a.id, b.id, c.id, 'rec_missing', a.id]))).toEqual(ids([a, b]));
      const calls = host?.calls.length ?? 0;
      expect(await get_module_records(ws, [])).toEqual([]);
      expect(host?.calls.length ?? 0).toBe(calls); // nothing to ask the host
    });

    it('finds records by the text of their fields: alternatives, all fields of one, a limit', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      const smith = await create_module_record(ws, 'jobs', { customer: 'Smith', service: 'Boiler' });
      const boiler = await create_module_record(ws, 'jobs', { customer: 'Jones', service: 'Boiler' });
      await create_module_record(ws, 'contacts', { customer: 'Smith' });
      await create_module_record(other, 'jobs', { customer: 'Smith' });
      if (backend === 'desktop') {
        host
          ?.database()
          .prepare("INSERT INTO module_records VALUES ('rec_bad', ?, 'jobs', '{oops', 'x', '9999')")
          .run(ws);
      }
      const find = (alternatives: Record<string, string>[], limit?: number) =>
        find_module_records(ws, 'jobs', alternatives, limit);
      expect(ids(await find([{ customer: 'Smith' }]))).toEqual([smith.id]);
      expect(ids(await find([{ service: 'Boiler' }]))).toEqual(ids([smith, boiler]));
      expect(await find([{ service: 'Boiler' }], 1)).toHaveLength(1);
      expect(ids(await find([{ customer: 'Jones', service: 'Boiler' }, { id: smith.id }]))).toEqual(
        ids([smith, boiler]),
      );
      expect(await find([{ customer: 'Jones', service: 'Pump' }])).toEqual([]);
      // Empty values, odd keys and no alternatives never match (and reach no SQL).
      expect(await find([{ customer: '' }, { "x') OR 1=1 --": 'a' }])).toEqual([]);
      expect(await find([])).toEqual([]);
    });

    it('finds stock movements by source id in one business', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      const a = await create_module_record(ws, 'stock-movements', { source_id: 'po:1:a', type: 'Receive' });
      const b = await create_module_record(ws, 'stock-movements', { source_id: 'po:1:b', type: 'Receive' });
      await create_module_record(ws, 'stock-movements', { source_id: 'po:2:a' });
      await create_module_record(ws, 'inventory', { source_id: 'po:1:a' });
      await create_module_record(other, 'stock-movements', { source_id: 'po:1:a' });
      expect(ids(await find_stock_movements(ws, ['po:1:a', 'po:1:b', 'po:9', '']))).toEqual(ids([a, b]));
      expect(await find_stock_movements(ws, [])).toEqual([]);
    });

    it('finds the stored document numbers that numbers would repeat, trimmed and in any letter case', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      await create_module_record(ws, 'invoices', { number: 'INV-1' });
      await create_module_record(ws, 'invoices', { number: ' inv-2 ' });
      await create_module_record(ws, 'invoices', { number: 'INV-3' });
      await create_module_record(ws, 'invoices', { number: 'FACTURE-É4' });
      await create_module_record(ws, 'invoices', { number: '\u00a0INV-5' });
      await create_module_record(ws, 'invoices', { number: 6 } as never);
      await create_module_record(ws, 'invoices', { number: '  ' });
      await create_module_record(ws, 'quotes', { number: 'INV-2' });
      await create_module_record(other, 'invoices', { number: 'INV-2' });
      if (backend === 'desktop') {
        host
          ?.database()
          .prepare("INSERT INTO module_records VALUES ('rec_bad', ?, 'invoices', '{oops', 'x', '9999')")
          .run(ws);
      }
      const found = async (numbers: string[]) => {
        const stored = await find_document_numbers(ws, 'invoices', numbers);
        // The desktop may answer numbers outside ASCII besides: the caller compares them itself.
        const wanted = new Set(numbers.map((number) => number.trim().toLowerCase()));
        return stored.filter((number) => wanted.has(number.trim().toLowerCase())).sort();
      };
      expect(await found(['inv-1', 'INV-2', 'inv-4', '6', ' ', ''])).toEqual([' inv-2 ', 'INV-1']);
      expect(await found(['facture-é4', 'INV-5'])).toEqual(['FACTURE-É4', '\u00a0INV-5']);
      // The Kelvin sign lower-cases to an ASCII "k".
      await create_module_record(ws, 'invoices', { number: 'K-7' });
      expect(await found(['\u212a-7'])).toEqual(['K-7']);
      expect(await find_document_numbers(ws, 'invoices', [])).not.toContain('INV-1');
      await expect(find_document_numbers(ws, 'jobs', ['J-1'])).rejects.toThrow(
        'Not a module of numbered documents: jobs',
      );
    });

    it('reads the appointments of a run of days, both ends included, in one business', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      const visit = (date: unknown, extra: Record<string, string> = {}) =>
        create_module_record(ws, 'calendar', { event: 'Visit', date, ...extra } as never);
      const before = await visit('2026-03-01', { start_time: '23:30', end_time: '' });
      const first = await visit('2026-03-02', { start_time: '00:00' });
      // Times and time zones do not move an appointment off its day.
      const tokyo = await visit('2026-03-04', { start_time: '23:59', time_zone: 'Asia/Tokyo' });
      const last = await visit('2026-03-08', { start_time: '23:30' });
      const after = await visit('2026-03-09', { start_time: '00:00' });
      await visit(20260303);
      await visit('');
      await create_module_record(ws, 'jobs', { date: '2026-03-03' });
      await create_module_record(other, 'calendar', { date: '2026-03-03' });
      if (backend === 'desktop') {
        host
          ?.database()
          .prepare("INSERT INTO module_records VALUES ('rec_bad', ?, 'calendar', '{oops', 'x', '9999')")
          .run(ws);
      }
      expect(ids(await find_appointments_between(ws, '2026-03-02', '2026-03-08'))).toEqual(ids([first, tokyo, last]));
      expect(ids(await find_appointments_between(ws, '2026-03-01', '2026-03-01'))).toEqual([before.id]);
      expect(ids(await find_appointments_between(ws, '2026-03-09', '2026-03-09'))).toEqual([after.id]);
      expect(await find_appointments_between(ws, '2026-03-08', '2026-03-02')).toEqual([]);
    });

    it('reads the distinct combinations of text fields of a module', async () => {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const other = (await create_workspace('C', 'Plumbing')).id;
      await create_module_record(ws, 'calendar', { crew: 'North', owner: 'Sam' });
      await create_module_record(ws, 'calendar', { crew: 'North', owner: 'Sam' });
      await create_module_record(ws, 'calendar', { owner: 'Sam' });
      await create_module_record(ws, 'calendar', { crew: 7, owner: 'Ann' } as never);
      await create_module_record(ws, 'jobs', { crew: 'South' });
      await create_module_record(other, 'calendar', { crew: 'West' });
      if (backend === 'desktop') {
        host
          ?.database()
          .prepare("INSERT INTO module_records VALUES ('rec_bad', ?, 'calendar', '{oops', 'x', '9999')")
          .run(ws);
      }
      const rows = await distinct_text_fields(ws, 'calendar', ['crew', 'owner']);
      const sorted = rows.map((row) => `${row.crew}|${row.owner}`).sort();
      expect(sorted).toEqual(['North|Sam', '|Ann', '|Sam']);
      await expect(distinct_text_fields(ws, 'calendar', ["crew') OR 1=1 --"])).rejects.toThrow('Not a field name');
    });

    describe('what the schedule shows of the whole calendar', () => {
      const bad_row = (ws: string, module_id: string) => {
        if (backend === 'desktop') {
          host
            ?.database()
            .prepare("INSERT INTO module_records VALUES ('rec_bad', ?, ?, '{oops', 'x', '9999')")
            .run(ws, module_id);
        }
      };

      it('finds which work orders an appointment links, on any day and in any status', async () => {
        const ws = (await create_workspace('B', 'Plumbing')).id;
        const other = (await create_workspace('C', 'Plumbing')).id;
        const visit = (data: Record<string, unknown>) => create_module_record(ws, 'calendar', data as never);
        await visit({ date: '2019-01-02', work_order_id: 'wo_old' });
        await visit({ date: '2026-03-02', work_order_id: 'wo_cancelled', status: 'Cancelled' });
        await visit({ date: '2026-03-02', work_order_id: 'wo_twice' });
        await visit({ date: '2026-03-03', work_order_id: 'wo_twice' });
        await visit({ date: '2026-03-02', work_order_id: 7 });
        await create_module_record(ws, 'jobs', { work_order_id: 'wo_job' });
        await create_module_record(other, 'calendar', { work_order_id: 'wo_other' });
        bad_row(ws, 'calendar');
        const wanted = ['wo_old', 'wo_cancelled', 'wo_twice', '7', 'wo_job', 'wo_other', 'wo_free', ''];
        expect([...(await find_linked_work_orders(ws, wanted))].sort()).toEqual(['wo_cancelled', 'wo_old', 'wo_twice']);
        // More ids than one statement binds.
        const many = Array.from({ length: 1_200 }, (_, i) => `wo_${i}`);
        expect([...(await find_linked_work_orders(ws, [...many, 'wo_old']))]).toEqual(['wo_old']);
        expect(await find_linked_work_orders(ws, [])).toEqual(new Set());
      });

      it('finds the appointments of one status, matched exactly, on any day', async () => {
        const ws = (await create_workspace('B', 'Plumbing')).id;
        const other = (await create_workspace('C', 'Plumbing')).id;
        const old = await create_module_record(ws, 'calendar', { date: '2019-01-02', status: 'Needs rescheduling' });
        const soon = await create_module_record(ws, 'calendar', { date: '2026-03-02', status: 'Needs rescheduling' });
        await create_module_record(ws, 'calendar', { status: 'needs rescheduling ' });
        await create_module_record(ws, 'calendar', { status: 'Scheduled' });
        await create_module_record(ws, 'jobs', { status: 'Needs rescheduling' });
        await create_module_record(other, 'calendar', { status: 'Needs rescheduling' });
        bad_row(ws, 'calendar');
        expect(ids(await find_appointments_with_status(ws, 'Needs rescheduling'))).toEqual(ids([old, soon]));
        expect(await find_appointments_with_status(ws, '')).toEqual([]);
      });

      it('reads the crews of all appointments: the crew, else the owner, when more than white space', async () => {
        const ws = (await create_workspace('B', 'Plumbing')).id;
        const other = (await create_workspace('C', 'Plumbing')).id;
        const visit = (data: Record<string, unknown>) => create_module_record(ws, 'calendar', data as never);
        // A crew seen only in an appointment of years ago still counts.
        await visit({ date: '2019-01-02', crew: 'Old crew' });
        await visit({ crew: 'North', owner: 'Sam' });
        await visit({ crew: 'North' });
        await visit({ crew: 'north ' });
        await visit({ crew: ' ', owner: 'Ann' });
        await visit({ crew: '\u00a0\t', owner: 'Bea' });
        await visit({ crew: 7, owner: 'Cy' });
        await visit({ owner: '\u3000' });
        await visit({ crew: '', owner: '' });
        await visit({ crew: ' Kim ' });
        await visit({ crew: 'Zoë' });
        await create_module_record(ws, 'jobs', { crew: 'South' });
        await create_module_record(other, 'calendar', { crew: 'West' });
        bad_row(ws, 'calendar');
        expect((await list_appointment_crews(ws)).sort()).toEqual(
          [' Kim ', 'Ann', 'Bea', 'Cy', 'North', 'Old crew', 'north ', 'Zoë'].sort(),
        );
        expect(await list_appointment_crews(other)).toEqual(['West']);
        expect(await list_appointment_crews((await create_workspace('D', 'Plumbing')).id)).toEqual([]);
      });

      it("lists a module's records whose status is not one of some, in the order of its list", async () => {
        vi.useFakeTimers({ toFake: ['Date'] });
        const ws = (await create_workspace('B', 'Plumbing')).id;
        const order = async (minute: number, data: Record<string, unknown>) => {
          vi.setSystemTime(new Date(Date.UTC(2026, 2, 2, 9, minute)));
          return create_module_record(ws, 'work-orders', data as never);
        };
        const scheduled = await order(1, { status: 'Scheduled' });
        await order(2, { status: ' Completed ' });
        await order(3, { status: 'CLOSED' });
        await order(4, { status: 'canceled\n' });
        const bare = await order(5, {});
        const numbered = await order(6, { status: 5 });
        const open = await order(7, { status: 'Open' });
        await create_module_record(ws, 'jobs', { status: 'Open' });
        const closed = ['completed', 'closed', 'cancelled', 'canceled'];
        expect((await list_records_not_in_status(ws, 'work-orders', closed)).map((row) => row.id)).toEqual([
          open.id,
          numbered.id,
          bare.id,
          scheduled.id,
        ]);
        expect(await list_records_not_in_status(ws, 'work-orders', [])).toHaveLength(7);
      });
    });

    it("reads a module's enabled rules newest first, and runs by their keys", async () => {
      vi.useFakeTimers({ toFake: ['Date'] });
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const rule = (name: string, trigger_module: string) =>
        create_workflow({
          workspace_id: ws,
          name,
          trigger_module,
          trigger_field: 'stage',
          trigger_value: 'Qualified',
          action_type: 'create_task',
          action_config_json: '{}',
          enabled: 1,
        });
      vi.setSystemTime(new Date('2026-04-01T09:00:00.000Z'));
      const older = await rule('Older', 'leads');
      vi.setSystemTime(new Date('2026-04-01T10:00:00.000Z'));
      const newer = await rule('Newer', 'leads');
      const paused = await rule('Paused', 'leads');
      await set_workflow_enabled(paused.id, false);
      await rule('Jobs', 'jobs');
      expect((await list_enabled_workflows(ws, 'leads')).map((w) => w.name)).toEqual([newer.name, older.name]);

      for (const key of ['k1', 'k2', 'k3']) {
        await insert_workflow_run({
          workflow_id: older.id,
          workspace_id: ws,
          source_record_id: 'rec_a',
          idempotency_key: key,
          status: 'success',
          attempts: 1,
          result_json: null,
          error: null,
          started_at: STARTED,
          finished_at: STARTED,
        });
      }
      const found = await find_workflow_runs(ws, ['k1', 'k3', 'k9']);
      expect(found.map((run) => run.idempotency_key).sort()).toEqual(['k1', 'k3']);
      expect(await find_workflow_runs('ws_other', ['k1'])).toEqual([]);
    });
  });

  describe('recording new runs with their actions', () => {
    async function business() {
      const ws = (await create_workspace('B', 'Plumbing')).id;
      const rule = await create_workflow({
        workspace_id: ws,
        name: 'Follow-up',
        trigger_module: 'leads',
        trigger_field: 'stage',
        trigger_value: 'Qualified',
        action_type: 'create_task',
        action_config_json: '{}',
        enabled: 1,
      });
      return { ws, rule };
    }

    function new_run(ws: string, workflow_id: string, key: string, action: NewWorkflowRun['action']): NewWorkflowRun {
      return {
        run: {
          workflow_id,
          workspace_id: ws,
          source_record_id: 'rec_lead',
          idempotency_key: key,
          status: 'running',
          attempts: 1,
          result_json: null,
          error: null,
          started_at: STARTED,
          finished_at: null,
        },
        action,
        finished_at: FINISHED,
      };
    }

    const runs_by_key = async (ws: string) =>
      new Map((await list_workflow_runs(ws)).map((run): [string, WorkflowRun] => [run.idempotency_key, run]));

    // A run stored before, under a key.
    const earlier_run = (ws: string, workflow_id: string, key: string, status: 'running' | 'failed') =>
      insert_workflow_run({
        workflow_id,
        workspace_id: ws,
        source_record_id: 'rec_lead',
        idempotency_key: key,
        status,
        attempts: 1,
        result_json: null,
        error: null,
        started_at: STARTED,
        finished_at: status === 'running' ? null : STARTED,
      });

    // A first run whose action creates a task under the n-th create-once id.
    const task_run = (ws: string, workflow_id: string, key: string, n: number, task: string) =>
      new_run(ws, workflow_id, key, {
        module_id: 'tasks',
        data: { task },
        recovery_id: recovery(n),
        result_json: '{}',
      });

    it('writes each run finished with its outcome and the records its action creates', async () => {
      const { ws, rule } = await business();
      // A record already under the third run's create-once id, in another module.
      await create_module_record(ws, 'contacts', { name: 'Ann' }, recovery(3));
      const task = { task: 'Call back', status: 'To Do' };
      const revision = data_revision(ws);
      const answer = await record_new_workflow_runs([
        new_run(ws, rule.id, 'k1', {
          module_id: 'tasks',
          data: task,
          recovery_id: recovery(1),
          result_json: '{"created":"task"}',
        }),
        new_run(ws, rule.id, 'k2', { error: 'Workflow action is missing module_id.' }),
        new_run(ws, rule.id, 'k3', {
          module_id: 'tasks',
          data: task,
          recovery_id: recovery(3),
          result_json: '{"created":"task"}',
        }),
        new_run(ws, rule.id, 'k4', {
          module_id: 'tasks',
          data: task,
          recovery_id: 'rec_not_recovery',
          result_json: '{}',
        }),
      ]);
      expect(answer).toEqual([{ written: true }, { written: true }, { written: true }, { written: true }]);
      expect(data_revision(ws)).not.toBe(revision); // readers that keep what they read read again
      if (backend === 'desktop') {
        // Everything in one call of the SQL service, as one transaction.
        expect(host?.calls.filter((call) => call.cmd.startsWith('sql.')).at(-1)?.cmd).toBe('sql.transaction');
      }
      const runs = await runs_by_key(ws);
      const common = {
        workflow_id: rule.id,
        source_record_id: 'rec_lead',
        attempts: 1,
        started_at: STARTED,
        finished_at: FINISHED,
      };
      expect(runs.get('k1')).toMatchObject({
        ...common,
        status: 'success',
        result_json: '{"created":"task"}',
        error: null,
      });
      expect(runs.get('k2')).toMatchObject({
        ...common,
        status: 'failed',
        result_json: null,
        error: 'Workflow action is missing module_id.',
      });
      expect(runs.get('k3')).toMatchObject({
        ...common,
        status: 'failed',
        result_json: null,
        error: backend === 'desktop' ? RECOVERY_NOT_VERIFIED_MESSAGE : RECOVERY_OTHER_RECORD_MESSAGE,
      });
      expect(runs.get('k4')).toMatchObject({ ...common, status: 'failed', error: 'Invalid recovery reference.' });
      const records = await read_record_store_or_db(ws);
      expect(
        records.filter((row) => row.module_id === 'tasks').map((row) => [row.id, JSON.parse(row.data_json)]),
      ).toEqual([[recovery(1), task]]);
    });

    it('writes nothing of a run whose key exists already, and keeps the stored run and record', async () => {
      const { ws, rule } = await business();
      const stored = await earlier_run(ws, rule.id, 'k1', 'running');
      const answer = await record_new_workflow_runs([
        task_run(ws, rule.id, 'k1', 1, 'A'),
        task_run(ws, rule.id, 'k2', 2, 'B'),
      ]);
      // The run that holds the key is answered as it is stored, read in the same call on the desktop.
      expect(answer).toEqual([{ written: false, holder: stored }, { written: true }]);
      if (backend === 'desktop') {
        expect(host?.calls.filter((call) => call.cmd.startsWith('sql.')).at(-1)?.cmd).toBe('sql.transaction');
      }
      const runs = await runs_by_key(ws);
      expect(runs.get('k1')).toEqual(stored);
      expect(runs.get('k2')?.status).toBe('success');
      expect((await read_record_store_or_db(ws)).map((row) => row.id)).toEqual([recovery(2)]);
    });

    it("answers no run for a key held by another business's run, and writes nothing of it", async () => {
      const { ws, rule } = await business();
      const other = await business();
      await earlier_run(other.ws, other.rule.id, 'k1', 'failed');
      const answer = await record_new_workflow_runs([task_run(ws, rule.id, 'k1', 1, 'A')]);
      expect(answer).toEqual([{ written: false, holder: null }]);
      expect(await list_workflow_runs(ws)).toEqual([]);
      expect(await read_record_store_or_db(ws)).toEqual([]);
    });

    it('writes the first of two runs with one key in one call, and nothing of the second', async () => {
      const { ws, rule } = await business();
      const answer = await record_new_workflow_runs([
        task_run(ws, rule.id, 'k1', 1, 'A'),
        task_run(ws, rule.id, 'k1', 2, 'B'),
      ]);
      const [kept] = (await runs_by_key(ws)).values();
      expect(kept.status).toBe('success');
      expect(answer).toEqual([{ written: true }, { written: false, holder: expect.objectContaining({ id: kept.id }) }]);
      const records = await read_record_store_or_db(ws);
      expect(records.map((row) => [row.id, JSON.parse(row.data_json)])).toEqual([[recovery(1), { task: 'A' }]]);
    });

    if (backend === 'desktop') {
      it('writes nothing at all when one statement fails', async () => {
        const { ws, rule } = await business();
        const failing = new_run(ws, 'wf_gone', 'k2', { error: 'x' }); // its rule does not exist
        await expect(
          record_new_workflow_runs([
            new_run(ws, rule.id, 'k1', {
              module_id: 'tasks',
              data: { task: 'A' },
              recovery_id: recovery(1),
              result_json: '{}',
            }),
            failing,
          ]),
        ).rejects.toThrow(/FOREIGN KEY/);
        expect(await list_workflow_runs(ws)).toEqual([]);
        expect(await read_record_store_or_db(ws)).toEqual([]);
      });
    }
  });

  async function read_record_store_or_db(ws: string): Promise<ModuleRecord[]> {
    if (backend === 'desktop') {
      return host?.database().prepare('SELECT * FROM module_records WHERE workspace_id = ?').all(ws) as ModuleRecord[];
    }
    return (await read_record_store<ModuleRecord>()).filter((row) => row.workspace_id === ws);
  }
});

// Every step of the plan by which SQLite runs the last query the store sent to the host.
function last_select_plan(): string {
  const sent = host?.calls.filter((call) => call.cmd === 'sql.select' || call.cmd === 'sql.select_columns').at(-1)
    ?.args as {
    query: string;
    values: unknown[];
  };
  const plan = host
    ?.database()
    .prepare(`EXPLAIN QUERY PLAN ${sent.query}`)
    .all(...sent.values) as { detail: string }[];
  return plan.map((step) => step.detail).join('\n');
}

describe('desktop back end only: indexes', () => {
  beforeEach(async () => {
    host = await desktop_store();
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
  });

  it('finds stock movements through the index of movements by source id', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await find_stock_movements(ws, ['po:1:a', 'po:1:b']);
    expect(last_select_plan()).toMatch(/USING INDEX idx_movements_source/);
  });

  it('finds document numbers through the index of document numbers, reading no other document', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await find_document_numbers(ws, 'invoices', ['INV-1', 'inv-2']);
    const plan = last_select_plan();
    expect(plan).toMatch(/USING INDEX idx_document_numbers \(workspace_id=\? AND module_id=\? AND <expr>=\?\)/);
    expect(plan).not.toMatch(/SCAN module_records/);
  });

  it('reads records by their ids through their ids, never through the business', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    // Ten ids or more: SQLite, knowing nothing of the file, would guess the business holds fewer records.
    await get_module_records(
      ws,
      Array.from({ length: 12 }, (_, i) => `rec_${i}`),
    );
    const plan = last_select_plan();
    expect(plan).toMatch(/USING INDEX sqlite_autoindex_module_records_1 \(id=\?\)/);
    expect(plan).not.toMatch(/workspace_id=\?/);
  });

  it('finds the appointments of a run of days through the index of appointments by day', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await find_appointments_between(ws, '2026-03-02', '2026-03-08');
    expect(last_select_plan()).toMatch(/USING INDEX idx_appointments_date/);
  });

  it.each([
    [
      'invoices',
      (ws: string) =>
        read_record_fields(ws, 'invoices', ['status', 'total'], { created_since: '2026-03-01T00:00:00.000Z' }),
    ],
    [
      'quotes, added up',
      (ws: string) =>
        summarize_records(ws, 'quotes', { group_by: ['status'] }, { created_since: '2026-03-01T00:00:00.000Z' }),
    ],
  ])('reads the %s created since a moment through the index of creation moments', async (_label, read) => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await read(ws);
    const plan = last_select_plan();
    expect(plan).toMatch(/USING INDEX idx_records_module_created \(workspace_id=\? AND module_id=\?/);
    expect(plan).not.toMatch(/SCAN module_records(?! USING)/);
  });

  it.each([
    [
      'sums invoices by customer',
      (ws: string) =>
        summarize_records(
          ws,
          'invoices',
          { group_by: ['customer'], sums: [['total', 'amount']] },
          { status_not_in: ['void'] },
        ),
    ],
    [
      'reads the invoices still owed',
      (ws: string) =>
        read_record_fields(ws, 'invoices', ['number', 'due_date'], {
          status_not_in: ['draft'],
          settled: { paid: 'paid', owed: ['total'] },
        }),
    ],
  ])('%s through the index of invoice figures, parsing no invoice', async (_label, read) => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await create_module_record(ws, 'invoices', { customer: 'Ann', total: '12.00', status: 'Sent' });
    await read(ws);
    const plan = last_select_plan();
    expect(plan).toContain('USING INDEX idx_invoice_figures');
    expect(plan).not.toMatch(/SCAN module_records(?! USING)/);
  });

  it('counts the appointments by day through the index of appointments by day, reading only records without one', async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await create_module_record(ws, 'calendar', { date: '2026-03-02', title: 'Boiler' });
    await summarize_records(ws, 'calendar', { group_by: ['date'] });
    const plan = last_select_plan();
    expect(plan).toMatch(/USING INDEX idx_appointments_date \(workspace_id=\?\)/);
    expect(plan).toMatch(/SEARCH m USING INTEGER PRIMARY KEY \(rowid=\?\)/);
    expect(plan).not.toMatch(/SCAN module_records(?! USING)/);
  });

  it("reads a module's records a page at a time through the index of its module", async () => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    const first = await page_record_values(ws, 'contacts', ['name'], null, 100);
    await page_record_values(ws, 'contacts', ['name'], first.next ?? '7', 100);
    const plan = last_select_plan();
    expect(plan).toMatch(/USING INDEX idx_records_workspace_module \(workspace_id=\? AND module_id=\? AND rowid>\?\)/);
    expect(plan).not.toMatch(/SCAN module_records(?! USING)/);
  });
});

describe('desktop back end only: what the schedule reads through its indexes', () => {
  beforeEach(async () => {
    host = await desktop_store();
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
  });

  it.each([
    [
      'linked work orders',
      (ws: string) => find_linked_work_orders(ws, ['wo_1', 'wo_2']),
      'idx_appointments_work_order',
    ],
    ['a status', (ws: string) => find_appointments_with_status(ws, 'Needs rescheduling'), 'idx_appointments_status'],
    ['the crews', (ws: string) => list_appointment_crews(ws), 'idx_appointments_crew'],
    [
      'open work orders',
      (ws: string) => list_records_not_in_status(ws, 'work-orders', ['completed']),
      'idx_records_module_updated',
    ],
  ])('reads %s through an index, scanning no module', async (_label, read, index) => {
    const ws = (await create_workspace('B', 'Plumbing')).id;
    await read(ws);
    const plan = last_select_plan();
    expect(plan).toContain(`INDEX ${index}`);
    expect(plan).not.toMatch(/SCAN module_records(?! USING)/);
    expect(plan).not.toMatch(/TEMP B-TREE/);
  });
});

describe('loose patterns of a contact lookup', () => {
  it.each([
    ['ada@example.com', '%ada@example.com%'],
    ['a_b%c\\d', '%a\\_b\\%c\\\\d%'],
    ['émile', '%%mile%'],
    ['', '%%'],
  ])('%s reads as %s', (text, pattern) => {
    expect(contains_pattern(text)).toBe(pattern);
  });

  it('spreads digits apart', () => {
    expect(digits_pattern('5550102')).toBe('%5%5%5%0%1%0%2%');
  });
});
