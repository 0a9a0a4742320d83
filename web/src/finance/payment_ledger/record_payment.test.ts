import { describe, expect, it, vi } from 'vitest';
import type { ModuleRecord, RecordData, RecordEvent } from '../../data/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import { host_writes } from '../../test/host_writes';
import { add_record } from '../../test/workflow_fixtures';
import * as engine from '../../workflows/engine';
import { SAVE_INTENT_KEY_PREFIX } from '../../workflows/save_intents';
import { parse_payment_history } from './payment_history';
import {
  PAYMENT_DETAILS_DIFFER,
  REVERSAL_DETAILS_DIFFER,
  record_invoice_payment,
  reverse_invoice_payment,
  write_invoice_payment,
  type LedgerStore,
} from './record_payment';

const CHANGED = 'This record changed or is no longer available.';

/** Records in memory; the n-th write asked for (1-based) can be made to fail once. Counts the writes stored. */
function fake_store(records: ModuleRecord[], fail_write?: number) {
  let asked = 0;
  let writes = 0;
  const events: RecordEvent[] = [];
  const store: LedgerStore = {
    read_invoice: async (_, id) => records.find((row) => row.id === id) ?? null,
    collection_tasks: async (_, invoice_id) =>
      records.filter((row) => row.module_id === 'tasks' && row.data_json.includes(invoice_id)),
    async write_record(record, before_text, next) {
      asked += 1;
      if (asked === fail_write) throw new Error('Disk is full.');
      const row = records.find((candidate) => candidate.id === record.id);
      if (!row || row.data_json !== before_text) throw new Error(CHANGED);
      row.data_json = JSON.stringify(next);
      writes += 1;
      return { record: { ...row }, intent: null };
    },
    follow_up: async (event) => {
      events.push(event);
    },
    finish_save: async () => undefined,
  };
  return { store, events, writes: () => writes };
}

const row = (id: string, module_id: string, data: RecordData, text = JSON.stringify(data)): ModuleRecord => ({
  id,
  workspace_id: 'w1',
  module_id,
  data_json: text,
  created_at: '',
  updated_at: '',
});

const data_of = (records: ModuleRecord[], id: string): RecordData =>
  JSON.parse(records.find((r) => r.id === id)!.data_json) as RecordData;

function business() {
  const invoice = row('inv-1', 'invoices', { number: 'INV-1', status: 'Sent', total: '100', due_date: '2026-01-01' });
  const task = row('task-1', 'tasks', {
    task: 'Follow up',
    status: 'Open',
    collection_task: 'true',
    source_invoice_id: 'inv-1',
  });
  return [invoice, task];
}

const pay = (amount: string, operationId = 'op-1') => ({ operationId, amount, date: '2026-03-01', method: 'Cash' });

describe('record_invoice_payment', () => {
  it('records once per operation id and completes the open collection task once', async () => {
    const records = business();
    const { store, writes } = fake_store(records);
    const read = { ...records[0] };
    const first = await record_invoice_payment('w1', read, pay('100'), store);
    expect(first.completedTasks).toBe(1);
    expect(first.data).toMatchObject({ status: 'Paid', paid: '100.00', balance: '0.00' });
    expect(data_of(records, 'task-1')).toMatchObject({ status: 'Completed', collection_resolution: 'Invoice paid' });

    const again = await record_invoice_payment('w1', read, pay('100'), store);
    expect(again.completedTasks).toBe(0);
    expect(parse_payment_history(data_of(records, 'inv-1').payment_history)).toHaveLength(1);
    expect(writes()).toBe(2);
  });

  it('answers the invoice as its write stored it before the follow-up runs, and as stored on a repeated press', async () => {
    const records = business();
    const { store, events } = fake_store(records);
    const read = { ...records[0] };
    const written = await write_invoice_payment('w1', read, pay('100'), store);
    expect(events).toEqual([]);
    expect(JSON.parse(written.record.data_json)).toMatchObject({ status: 'Paid', paid: '100.00', balance: '0.00' });
    expect(written.data).toEqual(JSON.parse(written.record.data_json));
    expect(data_of(records, 'task-1').status).toBe('Open');
    expect(await written.follow_up()).toBe(1);
    expect(events.map((event) => event.recordId)).toEqual(['inv-1', 'task-1']);

    const again = await write_invoice_payment('w1', read, pay('100'), store);
    expect(again.record.data_json).toBe(records[0].data_json);
    expect(await again.follow_up()).toBe(0);
  });

  it('refuses the same operation id with other details', async () => {
    const records = business();
    const { store } = fake_store(records);
    const read = { ...records[0] };
    await record_invoice_payment('w1', read, pay('40'), store);
    await expect(record_invoice_payment('w1', read, pay('41'), store)).rejects.toThrow(PAYMENT_DETAILS_DIFFER);
    await expect(record_invoice_payment('w1', read, { ...pay('40'), reference: 'other' }, store)).rejects.toThrow(
      PAYMENT_DETAILS_DIFFER,
    );
  });

  it('reports a failed follow-up after the write, and the retry finishes it without a second entry', async () => {
    const records = business();
    const { store } = fake_store(records, 2);
    const read = { ...records[0] };
    await expect(record_invoice_payment('w1', read, pay('100'), store)).rejects.toThrow(
      'Payment was recorded, but follow-up work could not finish. Retry this same form to finish without recording it again. Disk is full.',
    );
    expect(data_of(records, 'inv-1').status).toBe('Paid');
    expect(data_of(records, 'task-1').status).toBe('Open');

    const retry = await record_invoice_payment('w1', read, pay('100'), store);
    expect(retry.completedTasks).toBe(1);
    expect(parse_payment_history(data_of(records, 'inv-1').payment_history)).toHaveLength(1);
    expect(data_of(records, 'task-1').status).toBe('Completed');
  });

  it('gives the review hint when the payment carried no operation id', async () => {
    const records = business();
    const { store } = fake_store(records, 2);
    await expect(record_invoice_payment('w1', { ...records[0] }, pay('100', ''), store)).rejects.toThrow(
      'Payment was recorded, but follow-up work could not finish. Reopen the invoice and review its history before another entry. Disk is full.',
    );
  });

  it('compares the write against the stored text as read, however it is spaced', async () => {
    const spaced = '{ "status": "Sent",\n  "total": "100" }';
    const records = [row('inv-1', 'invoices', {}, spaced)];
    const { store } = fake_store(records);
    const result = await record_invoice_payment('w1', { ...records[0] }, pay('40'), store);
    expect(result.data).toMatchObject({ status: 'Partial', paid: '40.00', balance: '60.00' });
  });

  it('refuses when the invoice changed since the dialog read it, writing nothing', async () => {
    const records = business();
    const { store } = fake_store(records);
    const read = { ...records[0] };
    records[0].data_json = JSON.stringify({ ...data_of(records, 'inv-1'), total: '90' });
    await expect(record_invoice_payment('w1', read, pay('40'), store)).rejects.toThrow(CHANGED);
    expect(data_of(records, 'inv-1').payment_history).toBeUndefined();
  });

  it('hands the invoice change and each task change to the follow-up', async () => {
    const records = business();
    const { store, events } = fake_store(records);
    await record_invoice_payment('w1', { ...records[0] }, pay('100'), store);
    expect(events.map((event) => [event.moduleId, event.recordId, event.before?.status, event.after.status])).toEqual([
      ['invoices', 'inv-1', 'Sent', 'Paid'],
      ['tasks', 'task-1', 'Open', 'Completed'],
    ]);
  });
});

describe('reverse_invoice_payment', () => {
  const now = () => new Date(2026, 2, 10, 12);
  const undo = (operationId = 'rev-1') => ({ operationId, date: '2026-03-10', reason: 'Bounced' });

  async function paid_business() {
    const records = business();
    const { store } = fake_store(records);
    await record_invoice_payment('w1', { ...records[0] }, pay('100', 'p1'), store);
    return records;
  }

  it('returns a past-due invoice to Overdue, reopens its task once, and keeps both entries', async () => {
    const records = await paid_business();
    const { store } = fake_store(records);
    const read = { ...records[0] };
    const first = await reverse_invoice_payment('w1', read, 'p1', undo(), store, { now });
    expect(first.reopenedTasks).toBe(1);
    expect(first.data).toMatchObject({ status: 'Overdue', paid: '0.00', balance: '100.00' });
    expect(data_of(records, 'task-1')).toMatchObject({ status: 'Open', collection_reopen_reason: 'Payment reversed' });
    expect(parse_payment_history(first.data.payment_history).map((entry) => entry.kind)).toEqual([
      'payment',
      'reversal',
    ]);

    const again = await reverse_invoice_payment('w1', read, 'p1', undo(), store, { now });
    expect(again.reopenedTasks).toBe(0);
    await expect(
      reverse_invoice_payment('w1', read, 'p1', { ...undo(), reason: 'Other' }, store, { now }),
    ).rejects.toThrow(REVERSAL_DETAILS_DIFFER);
  });

  it('refuses a second reversal of the same payment under a new operation id', async () => {
    const records = await paid_business();
    const { store } = fake_store(records);
    await reverse_invoice_payment('w1', { ...records[0] }, 'p1', undo(), store, { now });
    await expect(reverse_invoice_payment('w1', { ...records[0] }, 'p1', undo('rev-2'), store, { now })).rejects.toThrow(
      'This payment has already been reversed.',
    );
  });

  it('reports a failed reopening as a reversal follow-up', async () => {
    const records = await paid_business();
    const { store } = fake_store(records, 2);
    await expect(reverse_invoice_payment('w1', { ...records[0] }, 'p1', undo(), store, { now })).rejects.toThrow(
      'Reversal was recorded, but follow-up work could not finish. Retry this same form to finish without recording it again. Disk is full.',
    );
  });
});

describe('the data store ledger on the desktop', () => {
  const biz = desktop_business_each_test();
  const notes = () =>
    biz.db
      .prepare('SELECT setting_value FROM workspace_settings WHERE setting_key LIKE ?')
      .pluck()
      .all(`${SAVE_INTENT_KEY_PREFIX}%`)
      .map((value) => JSON.parse(value as string) as { module_id: string; record_id: string; after: string });
  const stored = (id: string) =>
    JSON.parse(
      biz.db.prepare('SELECT data_json FROM module_records WHERE id = ?').pluck().get(id) as string,
    ) as RecordData;

  async function invoice_with_task() {
    const [invoice_data, task_data] = business().map((record) => JSON.parse(record.data_json) as RecordData);
    const invoice = await add_record(biz.workspace_id, 'invoices', invoice_data);
    const task = await add_record(biz.workspace_id, 'tasks', { ...task_data, source_invoice_id: invoice.id });
    return { invoice, task };
  }

  // Each write of a record goes with the note of its save in one call; each note goes once that
  // record's follow-up finished.
  const ONE_CALL_EACH = [
    'UPDATE module_records + INSERT INTO workspace_settings',
    'DELETE FROM workspace_settings',
    'UPDATE module_records + INSERT INTO workspace_settings',
    'DELETE FROM workspace_settings',
  ];

  it('records a payment: the invoice and then its task, each written with its note in one call', async () => {
    const { invoice, task } = await invoice_with_task();
    biz.host.calls.length = 0;
    const result = await record_invoice_payment(biz.workspace_id, invoice, pay('100'));
    expect(host_writes(biz.host)).toEqual(ONE_CALL_EACH);
    expect(result.completedTasks).toBe(1);
    expect(stored(task.id).status).toBe('Completed');
    expect(notes()).toEqual([]);
  });

  it('reverses a payment: the invoice and then its task, each written with its note in one call', async () => {
    const { invoice, task } = await invoice_with_task();
    const paid = await record_invoice_payment(biz.workspace_id, invoice, pay('100', 'p1'));
    const read = { ...invoice, data_json: JSON.stringify(paid.data) };
    biz.host.calls.length = 0;
    const now = () => new Date(2026, 2, 10, 12);
    const result = await reverse_invoice_payment(
      biz.workspace_id,
      read,
      'p1',
      { operationId: 'rev-1', date: '2026-03-10', reason: 'Bounced' },
      undefined,
      { now },
    );
    expect(host_writes(biz.host)).toEqual(ONE_CALL_EACH);
    expect(result.reopenedTasks).toBe(1);
    expect(stored(task.id).status).toBe('Open');
    expect(notes()).toEqual([]);
  });

  it('sends the invoice write as the first call of a press, reading nothing before it', async () => {
    const { invoice } = await invoice_with_task();
    biz.host.calls.length = 0;
    await write_invoice_payment(biz.workspace_id, invoice, pay('100'));
    expect(biz.host.calls.map((call) => call.cmd)).toEqual(['sql.transaction']);
  });

  it('refuses a payment on an invoice changed since it was read, storing neither the entry nor a note', async () => {
    const { invoice } = await invoice_with_task();
    biz.db
      .prepare('UPDATE module_records SET data_json = ? WHERE id = ?')
      .run(JSON.stringify({ ...stored(invoice.id), total: '90' }), invoice.id);
    biz.host.calls.length = 0;
    await expect(record_invoice_payment(biz.workspace_id, invoice, pay('40'))).rejects.toThrow(CHANGED);
    expect(host_writes(biz.host)).toEqual(['UPDATE module_records + INSERT INTO workspace_settings']);
    expect(stored(invoice.id).payment_history).toBeUndefined();
    expect(notes()).toEqual([]);
  });

  it.each([
    { failing: "the invoice's follow-up", run: 1, left: 'invoices', completed: 1 },
    { failing: "the task's follow-up", run: 2, left: 'tasks', completed: 0 },
  ])(
    'answers the note $failing left, and a press of the same form given it finishes it, recording once',
    async ({ run, left, completed }) => {
      const { invoice, task } = await invoice_with_task();
      const actual = engine.run_workflow_engine;
      const spy = vi.spyOn(engine, 'run_workflow_engine');
      // The runs before the failing one go through.
      for (let at = 1; at < run; at += 1) spy.mockImplementationOnce(actual);
      spy.mockRejectedValueOnce(new Error('database is locked'));
      const first = await write_invoice_payment(biz.workspace_id, invoice, pay('100'));
      await expect(first.follow_up()).rejects.toThrow('database is locked');
      const unfinished = first.unfinished();
      expect(unfinished.map((note) => note.moduleId)).toEqual([left]);
      expect(notes().map((note) => note.module_id)).toEqual([left]);

      const again = await write_invoice_payment(biz.workspace_id, invoice, { ...pay('100'), unfinished });
      expect(await again.follow_up()).toBe(completed);
      expect(again.unfinished()).toEqual([]);
      expect(notes()).toEqual([]);
      expect(parse_payment_history(stored(invoice.id).payment_history)).toHaveLength(1);
      expect(stored(task.id).status).toBe('Completed');
      spy.mockRestore();
    },
  );

  it('keeps the note of a stored payment whose follow-up failed, for the next start to finish', async () => {
    const { invoice } = await invoice_with_task();
    vi.spyOn(engine, 'run_workflow_engine').mockRejectedValueOnce(new Error('database is locked'));
    await expect(record_invoice_payment(biz.workspace_id, invoice, pay('100'))).rejects.toThrow(
      'Payment was recorded, but follow-up work could not finish. Retry this same form to finish without recording it again. database is locked',
    );
    expect(stored(invoice.id).status).toBe('Paid');
    expect(notes()).toMatchObject([
      { module_id: 'invoices', record_id: invoice.id, after: JSON.stringify(stored(invoice.id)) },
    ]);
  });
});
