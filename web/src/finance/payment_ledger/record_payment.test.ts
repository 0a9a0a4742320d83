import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData, RecordEvent } from '../../data/types';
import { parse_payment_history } from './payment_history';
import {
  PAYMENT_DETAILS_DIFFER,
  REVERSAL_DETAILS_DIFFER,
  record_invoice_payment,
  reverse_invoice_payment,
  type LedgerStore,
} from './record_payment';

const CHANGED = 'This record changed or is no longer available.';

/** Records in memory; the n-th write (1-based) can be made to fail once. */
function fake_store(records: ModuleRecord[], fail_write?: number) {
  let writes = 0;
  const events: RecordEvent[] = [];
  const store: LedgerStore = {
    read_invoice: async (_, id) => records.find((row) => row.id === id) ?? null,
    collection_tasks: async (_, invoice_id) =>
      records.filter((row) => row.module_id === 'tasks' && row.data_json.includes(invoice_id)),
    async write_record(record, before_text, next) {
      writes += 1;
      if (writes === fail_write) throw new Error('Disk is full.');
      const row = records.find((candidate) => candidate.id === record.id);
      if (!row || row.data_json !== before_text) throw new Error(CHANGED);
      row.data_json = JSON.stringify(next);
      return null;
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
