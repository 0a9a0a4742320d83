// Mirroring paid invoices and expenses into the bookkeeping sheet, on the desktop back end
// (the fake host's database), in a time zone with clock changes.
import { describe, expect, it, vi } from 'vitest';
import { delete_module_record, update_module_record } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { in_time_zone, local } from '../../test/time_zone';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { expense_mirror_row, invoice_mirror_row, sync_bookkeeping, sync_notice } from './sync_bookkeeping';
import { desktop_business_each_test } from '../../test/desktop_business';

in_time_zone();

const NOW = () => local(2026, 3, 10, 9, 0);
const biz = desktop_business_each_test('Plumber');

const books = () => stored_records(biz.db, 'bookkeeping');

async function pay(invoice: ModuleRecord, changes: RecordData): Promise<void> {
  await update_module_record(invoice.id, { ...JSON.parse(invoice.data_json), ...changes }, invoice.data_json);
}

function insert_raw(id: string, data: RecordData, updated_at = '2026-03-01T00:00:00.000Z'): void {
  biz.db
    .prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    )
    .run(id, biz.workspace_id, 'bookkeeping', JSON.stringify(data), updated_at, updated_at);
}

describe('the rows a source calls for', () => {
  const today = '2026-03-10';
  it.each<[string, RecordData, RecordData | null]>([
    ['nothing paid', { number: 'INV-1', paid: '0', total: '100' }, null],
    ['a negative paid amount', { number: 'INV-1', paid: '-20' }, null],
    [
      'paid with a payment date',
      { number: ' INV-7 ', customer: 'Ana', paid: '$1,250', last_payment_date: '2026-03-02', status: 'Paid' },
      {
        date: '2026-03-02',
        description: 'Invoice INV-7',
        party: 'Ana',
        amount: '1250.00',
        payment_method: 'Ostrabel invoice',
        memo: 'Invoice status: Paid',
        cleared: 'Yes',
      },
    ],
    [
      'no number, no status, no dates',
      { paid: '40', payment_method: 'Check' },
      {
        date: today,
        description: 'Invoice',
        payment_method: 'Check',
        memo: 'Synced from invoice payments',
        party: '',
      },
    ],
    ['falls back to the due date', { paid: '40', paid_date: ' ', due_date: '2026-02-20' }, { date: '2026-02-20' }],
  ])('invoice: %s', (_name, invoice, expected) => {
    const row = invoice_mirror_row('rec_inv', invoice, today);
    if (expected === null) expect(row).toBeNull();
    else
      expect(row).toMatchObject({
        type: 'Income',
        category: 'Sales',
        account: 'Business Checking',
        tax: '',
        source_module: 'invoices',
        source_id: 'rec_inv',
        ...expected,
      });
  });

  it.each<[string, RecordData, RecordData | null]>([
    ['no amount', { description: 'Fuel', amount: '' }, null],
    [
      'the total when the amount is blank, status Paid',
      { total: '80.5', vendor: 'Shell', status: 'Paid', tax: '4.10', notes: 'card' },
      {
        date: today,
        description: 'Business expense',
        party: 'Shell',
        category: 'Uncategorized',
        account: 'Business Checking',
        amount: '80.50',
        tax: '4.10',
        memo: 'card',
        cleared: 'Yes',
      },
    ],
    [
      'its own fields',
      { amount: '12', date: '2026-03-04', category: 'Fuel', account: 'Cash', status: 'paid', memo: 'm' },
      { date: '2026-03-04', description: 'Fuel', category: 'Fuel', account: 'Cash', memo: 'm', cleared: 'No' },
    ],
  ])('expense: %s', (_name, expense, expected) => {
    const row = expense_mirror_row('rec_exp', expense, today);
    if (expected === null) expect(row).toBeNull();
    else expect(row).toMatchObject({ type: 'Expense', source_module: 'expenses', source_id: 'rec_exp', ...expected });
  });
});

describe('sync_bookkeeping', () => {
  it('mirrors a payment once, refreshes it after another payment and adds nothing again', async () => {
    const invoice = await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-1',
      total: '400',
      paid: '250',
      last_payment_date: '2026-03-02',
      status: 'Partial',
    });
    expect(await sync_bookkeeping(biz.workspace_id, NOW())).toMatchObject({ added: 1, refreshed: 0, removed: 0 });
    expect(books()).toHaveLength(1);
    expect(books()[0].data).toMatchObject({
      date: '2026-03-02',
      type: 'Income',
      amount: '250.00',
      payment_method: 'Ostrabel invoice',
      cleared: 'Yes',
      source_id: invoice.id,
    });

    await pay(invoice, { paid: '400', last_payment_date: '2026-03-09', status: 'Paid' });
    expect(await sync_bookkeeping(biz.workspace_id, NOW())).toMatchObject({ added: 0, refreshed: 1, writes: 1 });
    expect(books()).toHaveLength(1);
    expect(books()[0].data).toMatchObject({ date: '2026-03-09', amount: '400.00', memo: 'Invoice status: Paid' });

    const again = await sync_bookkeeping(biz.workspace_id, NOW());
    expect(again).toEqual({ added: 0, refreshed: 1, removed: 0, writes: 0 });
    expect(sync_notice(again)).toBe(
      'Bookkeeping sync complete: 0 added, 1 refreshed, 0 stale source rows removed. Existing source rows were not duplicated.',
    );
  });

  it('replaces a hand edit of a mirrored row', async () => {
    await add_record(biz.workspace_id, 'expenses', { amount: '30', description: 'Paper' });
    await sync_bookkeeping(biz.workspace_id, NOW());
    const [row] = books();
    await update_module_record(row.id, { ...row.data, description: 'Edited' }, row.data_json);
    expect(await sync_bookkeeping(biz.workspace_id, NOW())).toMatchObject({ refreshed: 1, writes: 1 });
    expect(books()[0].data.description).toBe('Paper');
  });

  it('removes the rows of deleted and fully reversed invoices', async () => {
    const deleted = await add_record(biz.workspace_id, 'invoices', { number: 'A', paid: '10' });
    const reversed = await add_record(biz.workspace_id, 'invoices', { number: 'B', paid: '20' });
    await add_record(biz.workspace_id, 'invoices', { number: 'C', paid: '30' });
    await sync_bookkeeping(biz.workspace_id, NOW());
    await delete_module_record(deleted.id);
    await pay(reversed, { paid: '0' });
    const result = await sync_bookkeeping(biz.workspace_id, NOW());
    expect(result).toMatchObject({ added: 0, refreshed: 1, removed: 2 });
    expect(sync_notice({ ...result, removed: 1 })).toContain('1 stale source row removed.');
    expect(books().map((row) => row.data.description)).toEqual(['Invoice C']);
  });

  it('keeps hand-typed rows and rows posted by sales, and removes repeats of one source', async () => {
    const invoice = await add_record(biz.workspace_id, 'invoices', { number: 'A', paid: '10' });
    insert_raw('rec_commerce_sale1', { type: 'Income', amount: '5.00', source_module: 'invoices', source_id: 'gone' });
    insert_raw('rec_hand', { type: 'Expense', amount: '7.00' });
    insert_raw('rec_first', { type: 'Income', amount: '1.00', source_module: 'invoices', source_id: invoice.id });
    insert_raw(
      'rec_repeat',
      { type: 'Income', amount: '1.00', source_module: 'invoices', source_id: invoice.id },
      '2026-03-05T00:00:00.000Z',
    );
    expect(await sync_bookkeeping(biz.workspace_id, NOW())).toMatchObject({ added: 0, refreshed: 1, removed: 1 });
    const ids = books().map((row) => row.id);
    expect(ids.sort()).toEqual(['rec_commerce_sale1', 'rec_first', 'rec_hand']);
    expect(books().find((row) => row.id === 'rec_first')?.data.amount).toBe('10.00');
  });

  it('dates a row without source dates by the local day, not the UTC one', async () => {
    await add_record(biz.workspace_id, 'expenses', { amount: '9' });
    // 23:30 on 1 March in New York is already 2 March in UTC.
    await sync_bookkeeping(biz.workspace_id, local(2026, 3, 1, 23, 30));
    expect(books()[0].data.date).toBe('2026-03-01');
  });

  it('makes one row when two windows sync at once', async () => {
    await add_record(biz.workspace_id, 'invoices', { number: 'A', paid: '10' });
    vi.resetModules();
    const other = await import('./sync_bookkeeping');
    const results = await Promise.all([
      sync_bookkeeping(biz.workspace_id, NOW()),
      other.sync_bookkeeping(biz.workspace_id, NOW()),
    ]);
    expect(books()).toHaveLength(1);
    expect(results.map((result) => result.added).sort()).toEqual([0, 1]);
  });
});
