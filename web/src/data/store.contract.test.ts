// One table of cases run against both back ends of the data store: the desktop back end
// through the fake desktop host (SQLite), and the browser back end on jsdom's
// localStorage with an in-memory IndexedDB.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { desktop_store } from '../test/desktop_business';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import type { ModuleRecord, RecordData } from './types';
import {
  INDEXED_DB_MARKER,
  RECORD_CHANGED_MESSAGE,
  RecordChangedError,
  apply_inventory_adjustment,
  create_local_schema,
  create_module_record,
  create_module_record_once,
  create_workflow,
  create_workspace,
  delete_module_record,
  delete_workflow,
  delete_workspace,
  get_workspace_setting,
  insert_module_records,
  insert_workflow_run,
  list_module_records,
  list_workflow_runs,
  list_workflows,
  list_workspaces,
  read_local_collection,
  read_record_store,
  set_workflow_enabled,
  set_workspace_setting,
  update_module_record,
  update_module_records,
  update_workflow_run,
  uses_local_database,
} from './store';

interface Backend {
  name: 'desktop' | 'browser';
  setup(): void;
  teardown(): void;
  /** Message for a recovery id already used by a record of another business or module. */
  other_record_message: string;
}

let host: FakeDesktopHost | null = null;

const backends: Backend[] = [
  {
    name: 'desktop',
    setup: () => {
      host = install_fake_desktop_host();
    },
    teardown: () => {
      host?.uninstall();
      host = null;
    },
    other_record_message: 'Recovery reference could not be verified.',
  },
  {
    name: 'browser',
    setup: () => {
      globalThis.indexedDB = new IDBFactory();
    },
    teardown: () => undefined,
    other_record_message: 'Recovery reference belongs to another record.',
  },
];

const RECOVERY = 'rec_recovery_0f8fad5b-d9cb-469f-a165-70867728950e';

describe.each(backends)('data store, $name back end', (backend) => {
  beforeEach(async () => {
    localStorage.clear();
    backend.setup();
    await create_local_schema();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    backend.teardown();
  });

  it('takes the back end of the runtime', () => {
    expect(uses_local_database()).toBe(backend.name === 'desktop');
  });

  it('creates and lists businesses in creation order with prefixed ids and millisecond UTC times', async () => {
    const a = await create_workspace('Alder Plumbing', 'Plumbing');
    const b = await create_workspace('Birch Bakery', 'Bakery');
    expect(a.id).toMatch(/^ws_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(a.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect((await list_workspaces()).map((w) => w.id)).toEqual([a.id, b.id]);
  });

  it('lists the records of one business and module, with the raw stored text', async () => {
    const ws = await create_workspace('A', 'Retail');
    const other = await create_workspace('B', 'Retail');
    const first = await create_module_record(ws.id, 'contacts', { name: 'Ann', phone: '1' });
    await create_module_record(ws.id, 'tasks', { title: 'x' });
    await create_module_record(other.id, 'contacts', { name: 'Bo' });
    const listed = await list_module_records(ws.id, 'contacts');
    expect(listed).toEqual([first]);
    expect(listed[0].data_json).toBe('{"name":"Ann","phone":"1"}');
    expect(first.id).toMatch(/^rec_[0-9a-f-]{36}$/);
    expect(first.created_at).toBe(first.updated_at);
  });

  it('lists only the first records of a module, newest first, when given a limit', async () => {
    const ws = await create_workspace('A', 'Retail');
    vi.useFakeTimers({ toFake: ['Date'] });
    const names = ['Ann', 'Bo', 'Cy', 'Di'];
    for (const [index, name] of names.entries()) {
      vi.setSystemTime(Date.UTC(2026, 0, 1, 9, index));
      await create_module_record(ws.id, 'contacts', { name });
    }
    await create_module_record(ws.id, 'tasks', { title: 'x' });
    const names_of = (records: { data_json: string }[]) =>
      records.map((record) => (JSON.parse(record.data_json) as RecordData).name);
    expect(names_of(await list_module_records(ws.id, 'contacts', 2))).toEqual(['Di', 'Cy']);
    expect(names_of(await list_module_records(ws.id, 'contacts', 10))).toEqual(['Di', 'Cy', 'Bo', 'Ann']);
    expect(await list_module_records(ws.id, 'contacts', 0)).toEqual([]);
    expect(names_of(await list_module_records(ws.id, 'contacts'))).toEqual(['Di', 'Cy', 'Bo', 'Ann']);
  });

  describe('compare-and-swap update', () => {
    const cases: {
      name: string;
      between?: (rec: ModuleRecord) => Promise<unknown>;
      expected: (rec: ModuleRecord) => unknown;
      fails: boolean;
    }[] = [
      { name: 'stored text unchanged', expected: (r) => r.data_json, fails: false },
      {
        name: 'expected text in another key order and spacing',
        expected: () => '{ "b": "2", "a": "1" }',
        fails: false,
      },
      {
        name: 'stored in another key order by someone else',
        between: (r) => update_module_record(r.id, { b: '2', a: '1' }, r.data_json),
        expected: (r) => r.data_json,
        fails: false,
      },
      {
        name: 'a value changed in between',
        between: (r) => update_module_record(r.id, { a: '1', b: 'changed' }, r.data_json),
        expected: (r) => r.data_json,
        fails: true,
      },
      {
        name: 'record deleted in between',
        between: (r) => delete_module_record(r.id),
        expected: (r) => r.data_json,
        fails: true,
      },
      { name: 'expected text is not a text', expected: () => undefined, fails: true },
      { name: 'expected text does not parse', expected: () => '{"a":', fails: true },
    ];
    // Each case again with a setting written by the same update: stored with the record, or not
    // at all when the update is refused.
    const with_settings = cases.flatMap((c) => [
      { ...c, setting: false },
      { ...c, name: `${c.name}, with a setting`, setting: true },
    ]);
    it.each(with_settings)('$name', async ({ between, expected, fails, setting }) => {
      const ws = await create_workspace('A', 'Retail');
      const rec = await create_module_record(ws.id, 'contacts', { a: '1', b: '2' });
      if (between) await between(rec);
      const stored_before = (await list_module_records(ws.id, 'contacts')).map((r) => r.data_json);
      const note = setting ? { workspace_id: ws.id, key: 'save.note', value: '{"saving":true}' } : undefined;
      const attempt = update_module_record(rec.id, { a: '1', b: '2', c: 'new' }, expected(rec) as string, note);
      if (fails) {
        await expect(attempt).rejects.toBeInstanceOf(RecordChangedError);
        await expect(attempt).rejects.toThrow(RECORD_CHANGED_MESSAGE);
        expect((await list_module_records(ws.id, 'contacts')).map((r) => r.data_json)).toEqual(stored_before);
        expect(await get_workspace_setting(ws.id, 'save.note')).toBeNull();
      } else {
        const answered = await attempt;
        expect(await get_workspace_setting(ws.id, 'save.note')).toBe(setting ? '{"saving":true}' : null);
        const [saved] = await list_module_records(ws.id, 'contacts');
        // The update answers the record exactly as it is now stored.
        expect(answered).toEqual(saved);
        expect(JSON.parse(saved.data_json)).toEqual({ a: '1', b: '2', c: 'new' });
        expect(saved.created_at).toBe(rec.created_at);
        expect(saved.updated_at >= rec.updated_at).toBe(true);
      }
    });
    // A setting already stored under the key: an update that is stored writes over it, one that
    // is refused leaves it as it was.
    it.each([
      { name: 'stored', changed_between: false, after: '{"saving":"second"}' },
      { name: 'refused', changed_between: true, after: '{"saving":"first"}' },
    ])('an update $name with a setting under a key already set', async ({ changed_between, after }) => {
      const ws = await create_workspace('A', 'Retail');
      const rec = await create_module_record(ws.id, 'contacts', { a: '1' });
      await set_workspace_setting(ws.id, 'save.note', '{"saving":"first"}');
      if (changed_between) await update_module_record(rec.id, { a: 'changed' }, rec.data_json);
      const note = { workspace_id: ws.id, key: 'save.note', value: '{"saving":"second"}' };
      const attempt = update_module_record(rec.id, { a: '2' }, rec.data_json, note);
      if (changed_between) await expect(attempt).rejects.toBeInstanceOf(RecordChangedError);
      else await attempt;
      expect(await get_workspace_setting(ws.id, 'save.note')).toBe(after);
    });
  });

  describe('several records saved at once', () => {
    const cases: {
      name: string;
      between?: (second: ModuleRecord) => Promise<unknown>;
      fails: boolean;
    }[] = [
      { name: 'both as read', fails: false },
      {
        name: 'the second stored in another key order by someone else',
        between: (r) => update_module_record(r.id, { n: '2', a: '1' }, r.data_json),
        fails: false,
      },
      {
        name: 'the second changed in between',
        between: (r) => update_module_record(r.id, { a: '1', n: 'changed' }, r.data_json),
        fails: true,
      },
      { name: 'the second deleted in between', between: (r) => delete_module_record(r.id), fails: true },
    ];
    it.each(cases)('all or none: $name', async ({ between, fails }) => {
      const ws = await create_workspace('A', 'Retail');
      const first = await create_module_record(ws.id, 'jobs', { a: '1', n: '1' });
      const second = await create_module_record(ws.id, 'calendar', { a: '1', n: '2' });
      if (between) await between(second);
      const stored = async () =>
        [...(await list_module_records(ws.id, 'jobs')), ...(await list_module_records(ws.id, 'calendar'))].map(
          (r) => JSON.parse(r.data_json) as RecordData,
        );
      const before = await stored();
      const attempt = update_module_records([
        { id: first.id, data: { a: '1', n: '1', link: second.id }, expected_data_json: first.data_json },
        { id: second.id, data: { a: '1', n: '2', link: first.id }, expected_data_json: second.data_json },
      ]);
      if (fails) {
        await expect(attempt).rejects.toBeInstanceOf(RecordChangedError);
        expect(await stored()).toEqual(before);
      } else {
        await attempt;
        expect(await stored()).toEqual([
          { a: '1', n: '1', link: second.id },
          { a: '1', n: '2', link: first.id },
        ]);
      }
    });

    it('refuses data that is not a set of named values, writing nothing', async () => {
      const ws = await create_workspace('A', 'Retail');
      const first = await create_module_record(ws.id, 'jobs', { a: '1' });
      const second = await create_module_record(ws.id, 'jobs', { a: '2' });
      await expect(
        update_module_records([
          { id: first.id, data: { a: 'x' }, expected_data_json: first.data_json },
          { id: second.id, data: [] as unknown as RecordData, expected_data_json: second.data_json },
        ]),
      ).rejects.toThrow();
      expect((await list_module_records(ws.id, 'jobs')).map((r) => r.data_json).sort()).toEqual([
        '{"a":"1"}',
        '{"a":"2"}',
      ]);
    });

    it('writes nothing for an empty list', async () => {
      await expect(update_module_records([])).resolves.toBeUndefined();
    });
  });

  describe('create once', () => {
    it('returns the first record for a repeated recovery id, whatever the second data', async () => {
      const ws = await create_workspace('A', 'Retail');
      const first = await create_module_record(ws.id, 'invoices', { total: '10' }, RECOVERY);
      const again = await create_module_record(ws.id, 'invoices', { total: '99' }, RECOVERY);
      expect(first.id).toBe(RECOVERY);
      expect(again).toEqual(first);
      expect(await list_module_records(ws.id, 'invoices')).toEqual([first]);
    });

    it('stores a setting with the record it creates, and none when it meets the stored record', async () => {
      const ws = await create_workspace('A', 'Retail');
      const note = (key: string) => ({ workspace_id: ws.id, key, value: `{"note":"${key}"}` });
      const first = await create_module_record_once(ws.id, 'invoices', { total: '10' }, RECOVERY, note('first'));
      const again = await create_module_record_once(ws.id, 'invoices', { total: '99' }, RECOVERY, note('again'));
      expect(first.created).toBe(true);
      expect(again).toEqual({ created: false, record: first.record });
      expect(await get_workspace_setting(ws.id, 'first')).toBe('{"note":"first"}');
      expect(await get_workspace_setting(ws.id, 'again')).toBeNull();
    });

    it('says whether the create-once insert wrote the record or met the stored one', async () => {
      const ws = await create_workspace('A', 'Retail');
      const first = await create_module_record_once(ws.id, 'invoices', { total: '10' }, RECOVERY);
      const again = await create_module_record_once(ws.id, 'invoices', { total: '99' }, RECOVERY);
      expect(first).toMatchObject({ created: true, record: { id: RECOVERY, data_json: '{"total":"10"}' } });
      expect(again).toEqual({ created: false, record: first.record });
      expect(await list_module_records(ws.id, 'invoices')).toEqual([first.record]);
    });

    const refusals: {
      name: string;
      id: string;
      other_ws?: boolean;
      module?: string;
      message: (b: Backend) => string;
    }[] = [
      { name: 'same id in another business', id: RECOVERY, other_ws: true, message: (b) => b.other_record_message },
      { name: 'same id in another module', id: RECOVERY, module: 'quotes', message: (b) => b.other_record_message },
      {
        name: 'upper-case hexadecimal',
        id: RECOVERY.toUpperCase().replace('REC_RECOVERY_', 'rec_recovery_'),
        message: () => 'Invalid recovery reference.',
      },
      {
        name: 'wrong prefix',
        id: RECOVERY.replace('rec_recovery_', 'rec_'),
        message: () => 'Invalid recovery reference.',
      },
      { name: 'too short', id: 'rec_recovery_abc', message: () => 'Invalid recovery reference.' },
      {
        name: 'SQL text',
        id: "rec_recovery_'; DROP TABLE module_records; --",
        message: () => 'Invalid recovery reference.',
      },
    ];
    it.each(refusals)('refuses $name and changes nothing', async ({ id, other_ws, module, message }) => {
      const ws = await create_workspace('A', 'Retail');
      const ws2 = await create_workspace('B', 'Retail');
      const first = await create_module_record(ws.id, 'invoices', { total: '10' }, RECOVERY);
      await expect(
        create_module_record(other_ws ? ws2.id : ws.id, module ?? 'invoices', { total: '5' }, id),
      ).rejects.toThrow(message(backend));
      // Refused the same with a setting, which is not stored either.
      const note = { workspace_id: ws.id, key: 'save.note', value: '{}' };
      await expect(
        create_module_record_once(other_ws ? ws2.id : ws.id, module ?? 'invoices', { total: '5' }, id, note),
      ).rejects.toThrow(message(backend));
      expect(await get_workspace_setting(ws.id, 'save.note')).toBeNull();
      expect(await list_module_records(ws.id, 'invoices')).toEqual([first]);
      expect(await list_module_records(ws2.id, 'invoices')).toEqual([]);
      expect(await list_module_records(ws.id, 'quotes')).toEqual([]);
    });

    it('never reports a colliding new id as saved', async () => {
      const ws = await create_workspace('A', 'Retail');
      vi.spyOn(crypto, 'randomUUID').mockReturnValue('11111111-2222-4333-8444-555555555555');
      const first = await create_module_record(ws.id, 'contacts', { name: 'first' });
      await expect(create_module_record(ws.id, 'contacts', { name: 'second' })).rejects.toThrow(
        'The new record was not saved because its reference is already in use. Save it again.',
      );
      expect(await list_module_records(ws.id, 'contacts')).toEqual([first]);
    });
  });

  describe('batch insert', () => {
    it('answers an empty list for an empty batch without touching storage', async () => {
      const ws = await create_workspace('A', 'Retail');
      const calls_before = host?.calls.length;
      expect(await insert_module_records(ws.id, 'contacts', [])).toEqual([]);
      if (host) expect(host.calls.length).toBe(calls_before);
    });

    it('stores every row with one shared time and answers them in list order', async () => {
      const ws = await create_workspace('A', 'Retail');
      const rows = await insert_module_records(ws.id, 'contacts', [{ n: '1' }, { n: '2' }, { n: '3' }]);
      expect(rows.map((r) => JSON.parse(r.data_json).n)).toEqual(['1', '2', '3']);
      expect(new Set(rows.map((r) => r.created_at)).size).toBe(1);
      const listed = await list_module_records(ws.id, 'contacts');
      expect(listed.map((r) => r.id).sort()).toEqual(rows.map((r) => r.id).sort());
    });
  });

  describe('inventory adjustment', () => {
    async function item() {
      const ws = await create_workspace('A', 'Retail');
      const rec = await create_module_record(ws.id, 'inventory', { name: 'Valve', quantity: '5' });
      return { ws, rec };
    }

    it('saves the item and its movement, and answers false for the same movement again', async () => {
      const { ws, rec } = await item();
      const movement = { inventory_id: rec.id, type: 'count', quantity: '7', source_id: 'src-1' };
      expect(await apply_inventory_adjustment(rec, { name: 'Valve', quantity: '7' }, movement)).toBe(true);
      const [saved] = await list_module_records(ws.id, 'inventory');
      expect(JSON.parse(saved.data_json).quantity).toBe('7');
      expect(await apply_inventory_adjustment(saved, { name: 'Valve', quantity: '9' }, movement)).toBe(false);
      const movements = await list_module_records(ws.id, 'stock-movements');
      expect(movements.map((m) => JSON.parse(m.data_json))).toEqual([movement]);
      expect(JSON.parse((await list_module_records(ws.id, 'inventory'))[0].data_json).quantity).toBe('7');
    });

    it.each([
      {
        name: 'same source with other details',
        message:
          'This inventory operation was already recorded with different details. Review its movement history before retrying.',
        stale: false,
        quantity: '8',
      },
      { name: 'item changed since it was read', message: RECORD_CHANGED_MESSAGE, stale: true, quantity: '7' },
    ])('refuses $name', async ({ message, stale, quantity }) => {
      const { ws, rec } = await item();
      const movement = { inventory_id: rec.id, type: 'count', quantity: '7', source_id: stale ? '' : 'src-1' };
      await apply_inventory_adjustment(rec, { name: 'Valve', quantity: '7' }, movement);
      const listed = await list_module_records(ws.id, 'inventory');
      await expect(
        apply_inventory_adjustment(stale ? rec : listed[0], { name: 'Valve', quantity }, { ...movement, quantity }),
      ).rejects.toThrow(message);
      expect(await list_module_records(ws.id, 'inventory')).toEqual(listed);
      expect(await list_module_records(ws.id, 'stock-movements')).toHaveLength(1);
    });

    it('refuses a movement of another item or a record that is not an item', async () => {
      const { ws, rec } = await item();
      const message = 'The inventory movement does not match the selected item.';
      await expect(
        apply_inventory_adjustment(rec, {}, { inventory_id: 'rec_other', type: 'count', quantity: '1' }),
      ).rejects.toThrow(message);
      const contact = await create_module_record(ws.id, 'contacts', {});
      await expect(
        apply_inventory_adjustment(contact, {}, { inventory_id: contact.id, type: 'count', quantity: '1' }),
      ).rejects.toThrow(message);
      expect(await list_module_records(ws.id, 'stock-movements')).toEqual([]);
    });
  });

  describe('workflows and runs', () => {
    const run_fields = (workflow_id: string, workspace_id: string, key: string, started_at: string) => ({
      workflow_id,
      workspace_id,
      source_record_id: 'rec_x',
      idempotency_key: key,
      status: 'running' as const,
      attempts: 1,
      result_json: null,
      error: null,
      started_at,
      finished_at: null,
    });

    it('creates, lists newest first, switches and deletes workflows with their runs', async () => {
      const ws = await create_workspace('A', 'Retail');
      const base = {
        workspace_id: ws.id,
        trigger_module: 'leads',
        trigger_field: 'status',
        trigger_value: 'won',
        action_type: 'create_task',
        action_config_json: '{}',
        enabled: 1,
      };
      const w1 = await create_workflow({ ...base, name: 'one' });
      // The second rule comes a minute later by the clock, however fast the machine is.
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(Date.now() + 60_000);
      const w2 = await create_workflow({ ...base, name: 'two' });
      vi.useRealTimers();
      expect(w1.id).toMatch(/^wf_/);
      expect((await list_workflows(ws.id)).map((w) => w.id)).toEqual([w2.id, w1.id]);
      await set_workflow_enabled(w1.id, false);
      expect((await list_workflows(ws.id)).find((w) => w.id === w1.id)?.enabled).toBe(0);
      await insert_workflow_run(run_fields(w1.id, ws.id, 'k1', '2026-01-01T00:00:00.000Z'));
      await insert_workflow_run(run_fields(w2.id, ws.id, 'k2', '2026-01-01T00:00:01.000Z'));
      await delete_workflow(w1.id);
      expect((await list_workflows(ws.id)).map((w) => w.id)).toEqual([w2.id]);
      expect((await list_workflow_runs(ws.id)).map((r) => r.idempotency_key)).toEqual(['k2']);
    });

    it('answers null for a repeated idempotency key and keeps the stored run; merges patches', async () => {
      const ws = await create_workspace('A', 'Retail');
      const wf = await create_workflow({
        workspace_id: ws.id,
        name: 'n',
        trigger_module: 'leads',
        trigger_field: '',
        trigger_value: 'x',
        action_type: 'a',
        action_config_json: '{}',
        enabled: 1,
      });
      const run = await insert_workflow_run(run_fields(wf.id, ws.id, 'key', '2026-01-01T00:00:00.000Z'));
      expect(run?.id).toMatch(/^run_/);
      expect(
        await insert_workflow_run({ ...run_fields(wf.id, ws.id, 'key', '2026-02-01T00:00:00.000Z'), status: 'failed' }),
      ).toBeNull();
      await update_workflow_run(run!.id, {
        status: 'success',
        result_json: '{"ok":true}',
        finished_at: '2026-01-01T00:00:02.000Z',
      });
      await update_workflow_run('run_missing', { status: 'failed' });
      expect(await list_workflow_runs(ws.id)).toEqual([
        { ...run, status: 'success', result_json: '{"ok":true}', finished_at: '2026-01-01T00:00:02.000Z' },
      ]);
    });
  });

  describe('record fields that are not a set of named values', () => {
    const INVALID = 'The record was not saved because its fields are not a set of named values.';
    const bad: { name: string; data: unknown }[] = [
      { name: 'a list', data: [] },
      { name: 'null', data: null },
      { name: 'a text', data: 'name=Ann' },
    ];
    it.each(bad)('are refused for $name and nothing is written', async ({ data }) => {
      const ws = await create_workspace('A', 'Retail');
      const rec = await create_module_record(ws.id, 'contacts', { name: 'Ann' });
      await expect(create_module_record(ws.id, 'contacts', data as RecordData)).rejects.toThrow(INVALID);
      await expect(create_module_record(ws.id, 'contacts', data as RecordData, RECOVERY)).rejects.toThrow(INVALID);
      await expect(insert_module_records(ws.id, 'contacts', [{ n: '1' }, data as RecordData])).rejects.toThrow(INVALID);
      await expect(update_module_record(rec.id, data as RecordData, rec.data_json)).rejects.toThrow(INVALID);
      expect(await list_module_records(ws.id, 'contacts')).toEqual([rec]);
    });
  });

  it('keeps every record when many are created at once', async () => {
    const ws = await create_workspace('A', 'Retail');
    const made = await Promise.all(
      Array.from({ length: 25 }, (_, i) => create_module_record(ws.id, 'tasks', { n: String(i) })),
    );
    const listed = await list_module_records(ws.id, 'tasks');
    expect(listed.map((r) => r.id).sort()).toEqual(made.map((r) => r.id).sort());
  });

  it('reads an empty setting as null and keeps one value per key', async () => {
    const ws = await create_workspace('A', 'Retail');
    expect(await get_workspace_setting(ws.id, 'currency')).toBeNull();
    await set_workspace_setting(ws.id, 'currency', 'EUR');
    await set_workspace_setting(ws.id, 'currency', 'JPY');
    expect(await get_workspace_setting(ws.id, 'currency')).toBe('JPY');
    await set_workspace_setting(ws.id, 'currency', '');
    expect(await get_workspace_setting(ws.id, 'currency')).toBeNull();
  });

  it('deleting a business removes its rows from all five collections and leaves others alone', async () => {
    const gone = await create_workspace('Gone', 'Retail');
    const kept = await create_workspace('Kept', 'Retail');
    for (const ws of [gone, kept]) {
      await create_module_record(ws.id, 'contacts', { name: ws.name });
      const wf = await create_workflow({
        workspace_id: ws.id,
        name: 'n',
        trigger_module: 'leads',
        trigger_field: '',
        trigger_value: 'x',
        action_type: 'a',
        action_config_json: '{}',
        enabled: 1,
      });
      await insert_workflow_run({
        workflow_id: wf.id,
        workspace_id: ws.id,
        source_record_id: 'r',
        idempotency_key: `k-${ws.id}`,
        status: 'running',
        attempts: 0,
        result_json: null,
        error: null,
        started_at: '2026-01-01T00:00:00.000Z',
        finished_at: null,
      });
      await set_workspace_setting(ws.id, 'currency', 'EUR');
    }
    await delete_workspace(gone.id);
    expect((await list_workspaces()).map((w) => w.id)).toEqual([kept.id]);
    for (const [ws, n] of [
      [gone, 0],
      [kept, 1],
    ] as const) {
      expect(await list_module_records(ws.id, 'contacts')).toHaveLength(n);
      expect(await list_workflows(ws.id)).toHaveLength(n);
      expect(await list_workflow_runs(ws.id)).toHaveLength(n);
      expect(await get_workspace_setting(ws.id, 'currency')).toBe(n ? 'EUR' : null);
    }
  });
});

describe('desktop back end only', () => {
  let h: FakeDesktopHost;
  beforeEach(async () => {
    h = await desktop_store();
  });
  afterEach(() => h.uninstall());

  it('creates exactly the five tables and eleven indexes, idempotently', async () => {
    await create_local_schema();
    const objects = h
      .database()
      .prepare("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name")
      .all();
    expect(objects).toEqual([
      { type: 'index', name: 'idx_appointments_crew' },
      { type: 'index', name: 'idx_appointments_date' },
      { type: 'index', name: 'idx_appointments_status' },
      { type: 'index', name: 'idx_appointments_work_order' },
      { type: 'index', name: 'idx_document_numbers' },
      { type: 'index', name: 'idx_invoice_figures' },
      { type: 'index', name: 'idx_movements_source' },
      { type: 'index', name: 'idx_records_module_created' },
      { type: 'index', name: 'idx_records_module_updated' },
      { type: 'index', name: 'idx_records_workspace_module' },
      { type: 'index', name: 'idx_runs_workspace' },
      { type: 'index', name: 'idx_workflows_workspace' },
      { type: 'table', name: 'module_records' },
      { type: 'table', name: 'workflow_runs' },
      { type: 'table', name: 'workflows' },
      { type: 'table', name: 'workspace_settings' },
      { type: 'table', name: 'workspaces' },
    ]);
  });

  it('reads the first rows of a module through its index, without sorting the module', () => {
    const plan = h
      .database()
      .prepare(
        'EXPLAIN QUERY PLAN SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ? ORDER BY updated_at DESC LIMIT ?',
      )
      .all('ws', 'contacts', 100) as { detail: string }[];
    const details = plan.map((step) => step.detail).join('; ');
    expect(details).toContain('idx_records_module_updated');
    expect(details).not.toContain('TEMP B-TREE');
  });

  it('lists the 500 most recently started runs', async () => {
    const ws = await create_workspace('A', 'Retail');
    const wf = await create_workflow({
      workspace_id: ws.id,
      name: 'n',
      trigger_module: 'm',
      trigger_field: '',
      trigger_value: 'v',
      action_type: 'a',
      action_config_json: '{}',
      enabled: 1,
    });
    const insert = h
      .database()
      .prepare(
        'INSERT INTO workflow_runs (id, workflow_id, workspace_id, source_record_id, idempotency_key, status, attempts, started_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      );
    for (let i = 0; i < 520; i += 1) {
      insert.run(
        `run_${i}`,
        wf.id,
        ws.id,
        'r',
        `k${i}`,
        'success',
        1,
        new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
      );
    }
    const runs = await list_workflow_runs(ws.id);
    expect(runs).toHaveLength(500);
    expect(runs[0].id).toBe('run_519');
    expect(runs[499].id).toBe('run_20');
    expect(typeof runs[0].attempts).toBe('number');
  });

  it('passes the host batch the rows in list order and rejects with the host message when it fails', async () => {
    const ws = await create_workspace('A', 'Retail');
    h.handle('insert_desktop_records_batch', () => {
      throw new Error('The records could not be imported: disk full');
    });
    await expect(insert_module_records(ws.id, 'contacts', [{ n: '1' }, { n: '2' }])).rejects.toThrow(
      'The records could not be imported: disk full',
    );
    const call = h.calls.find((c) => c.cmd === 'insert_desktop_records_batch');
    expect(call?.args.workspaceId).toBe(ws.id);
    expect((call?.args.records as ModuleRecord[]).map((r) => JSON.parse(r.data_json).n)).toEqual(['1', '2']);
  });

  it('undoes every update of several records when one changed between their read and their write', async () => {
    const ws = await create_workspace('A', 'Retail');
    const first = await create_module_record(ws.id, 'jobs', { n: '1' });
    const second = await create_module_record(ws.id, 'calendar', { n: '2' });
    const db = h.database();
    h.handle('sql.transaction', (args) => {
      // Another window saves the second record just before this call's transaction runs.
      db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run('{"n":"other"}', second.id);
      const statements = args.statements as { query: string; values: unknown[] }[];
      return db.transaction(() =>
        statements.map(({ query, values }) => ({
          rowsAffected: db.prepare(query).run(...values).changes,
          lastInsertId: 0,
        })),
      )();
    });
    await expect(
      update_module_records([
        { id: first.id, data: { n: '1', link: second.id }, expected_data_json: first.data_json },
        { id: second.id, data: { n: '2', link: first.id }, expected_data_json: second.data_json },
      ]),
    ).rejects.toBeInstanceOf(RecordChangedError);
    const rows = db.prepare('SELECT id, data_json FROM module_records ORDER BY module_id').all();
    expect(rows).toEqual([
      { id: second.id, data_json: '{"n":"other"}' },
      { id: first.id, data_json: '{"n":"1"}' },
    ]);
  });

  it('passes SQL failures through as Errors with the service text', async () => {
    await expect(create_module_record('ws_missing', 'contacts', {})).rejects.toThrow('FOREIGN KEY constraint failed');
  });
});

describe('browser back end only', () => {
  beforeEach(() => {
    localStorage.clear();
    globalThis.indexedDB = new IDBFactory();
  });
  afterEach(() => vi.restoreAllMocks());

  const big = (n: number) => 'x'.repeat(n);

  it('moves the records to IndexedDB at 1,000,000 characters, sets both markers and stays there', async () => {
    const ws = await create_workspace('A', 'Retail');
    await create_module_record(ws.id, 'notes', { text: big(500_000) });
    expect(localStorage.getItem('lindenvale.records')?.startsWith('[')).toBe(true);
    await create_module_record(ws.id, 'notes', { text: big(500_000) });
    expect(localStorage.getItem('lindenvale.records')).toBe(INDEXED_DB_MARKER);
    expect(localStorage.getItem('lindenvale.records.storage')).toBe(INDEXED_DB_MARKER);
    const notes = await list_module_records(ws.id, 'notes');
    await delete_module_record(notes[0].id);
    await delete_module_record(notes[1].id);
    const small = await create_module_record(ws.id, 'contacts', { name: 'small' });
    expect(localStorage.getItem('lindenvale.records')).toBe(INDEXED_DB_MARKER);
    expect(await read_record_store()).toEqual([small]);
  });

  it('moves to IndexedDB when localStorage is over quota', async () => {
    const ws = await create_workspace('A', 'Retail');
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === 'lindenvale.records' && value !== INDEXED_DB_MARKER)
        throw new DOMException('full', 'QuotaExceededError');
      return setItem.call(this, key, value);
    });
    const rec = await create_module_record(ws.id, 'contacts', { name: 'a' });
    expect(localStorage.getItem('lindenvale.records')).toBe(INDEXED_DB_MARKER);
    expect(await list_module_records(ws.id, 'contacts')).toEqual([rec]);
  });

  it.each([
    { name: 'records in IndexedDB while the key still holds an array', flag: false },
    { name: 'the companion marker set while the key still holds an array', flag: true },
  ])('refuses the mixed state: $name', async ({ flag }) => {
    const ws = await create_workspace('A', 'Retail');
    await create_module_record(ws.id, 'notes', { text: big(1_000_000) });
    const old_text = JSON.stringify([]);
    // An older tab wrote the array to localStorage after the switch.
    localStorage.setItem('lindenvale.records', old_text);
    if (!flag) localStorage.removeItem('lindenvale.records.storage');
    const message =
      'An older Ostrabel tab changed local records. Close older tabs, keep browser data, and contact support to reconcile the saved copies.';
    await expect(list_module_records(ws.id, 'notes')).rejects.toThrow(message);
    await expect(create_module_record(ws.id, 'notes', { text: 'x' })).rejects.toThrow(message);
    expect(localStorage.getItem('lindenvale.records')).toBe(old_text);
  });

  it('refuses collections that do not hold an array', async () => {
    for (const text of ['{"a":1}', 'not json']) {
      localStorage.setItem('lindenvale.workspaces', text);
      expect(() => read_local_collection('lindenvale.workspaces')).toThrow(
        'Saved business data could not be read. Keep browser data and contact support before saving or restoring anything.',
      );
      await expect(list_workspaces()).rejects.toThrow('Saved business data could not be read.');
    }
  });

  it('puts every collection back when deleting a business fails part-way', async () => {
    const ws = await create_workspace('A', 'Retail');
    await create_module_record(ws.id, 'contacts', { name: 'Ann' });
    await create_workflow({
      workspace_id: ws.id,
      name: 'n',
      trigger_module: 'm',
      trigger_field: '',
      trigger_value: 'v',
      action_type: 'a',
      action_config_json: '{}',
      enabled: 1,
    });
    await set_workspace_setting(ws.id, 'currency', 'EUR');
    const keys = [
      'lindenvale.workspaces',
      'lindenvale.records',
      'lindenvale.workflows',
      'lindenvale.workflow-runs',
      'lindenvale.settings',
    ];
    const before = keys.map((k) => localStorage.getItem(k));
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === 'lindenvale.settings' && value === '[]') throw new Error('storage unavailable');
      return setItem.call(this, key, value);
    });
    await expect(delete_workspace(ws.id)).rejects.toThrow('storage unavailable');
    expect(keys.map((k) => localStorage.getItem(k))).toEqual(before);
  });
});
