// supplier_bill_command: supplier bills of a purchase order and the payments, credit notes,
// refunds and credit applications recorded against them, through the request ledger.
import { describe, expect, it } from 'vitest';
import { ROLES, type Role } from './harness.js';
import { put_rows, record, setting } from './fixtures.js';
import { ORDER, VENDOR, command, data_of, new_id, use_shop } from './commerce_fixtures.js';

const { backend, shop } = use_shop();

interface Bill {
  id: string;
  version: number;
  status: string;
  total_minor: number;
  paid_minor: number;
  credited_minor: number;
  refunded_minor: number;
  credit_in_minor: number;
  credit_out_minor: number;
}

const bills = (action: string, payload: Record<string, unknown>, role: Role = 'owner') =>
  command(backend, 'supplier_bill_command', action, payload, shop.tokens[role]);

async function create_request(changes: Record<string, unknown> = {}) {
  const order = (await bills('order', { purchase_order_id: ORDER })).body;
  return {
    id: new_id(),
    action: 'create',
    purchase_order_id: ORDER,
    expected_order_updated_at: order.order.updated_at,
    supplier_id: VENDOR,
    invoice_number: 'INV-100',
    invoice_date: '2026-01-10',
    due_date: '2026-02-10',
    currency: order.currency,
    total_minor: 10_000,
    notes: '',
    ...changes,
  };
}

async function create_bill(changes: Record<string, unknown> = {}): Promise<Bill> {
  const reply = await bills('create', await create_request(changes));
  expect(reply.status, reply.text).toBe(200);
  return reply.body.bill;
}

const payment = (bill: Bill, amount_minor: number, changes: Record<string, unknown> = {}) => ({
  id: new_id(),
  action: 'record_payment',
  bill_id: bill.id,
  expected_version: bill.version,
  amount_minor,
  method: 'bank',
  reference: 'Wire 1',
  payment_date: '2026-01-20',
  confirmed: true,
  ...changes,
});

const credit = (bill: Bill, amount_minor: number, changes: Record<string, unknown> = {}) => ({
  id: new_id(),
  action: 'record_credit',
  bill_id: bill.id,
  expected_version: bill.version,
  amount_minor,
  credit_date: '2026-01-21',
  reference: 'CN-1',
  reason: 'Damaged bolts',
  confirmed: true,
  ...changes,
});

const amounts = (bill: Bill) => ({
  version: bill.version,
  paid: bill.paid_minor,
  credited: bill.credited_minor,
  refunded: bill.refunded_minor,
  in: bill.credit_in_minor,
  out: bill.credit_out_minor,
});

describe('create and read', () => {
  it('stores the bill in the business currency with the order and supplier named', async () => {
    await put_rows(backend, 'workspace_settings', [setting('ws_team', 'currency', 'eur')]);
    const order = await bills('order', { purchase_order_id: ORDER });
    expect(order.body).toMatchObject({ currency: 'EUR', canManage: true, order: { id: ORDER } });
    const bill = await create_bill({ currency: 'EUR', notes: 'Net 30' });
    expect(bill).toMatchObject({
      status: 'open',
      version: 1,
      invoice_number: 'INV-100',
      supplier_name: 'Acme Supply',
      order_number: 'PO-1',
      currency: 'EUR',
      total_minor: 10_000,
      paid_minor: 0,
      notes: 'Net 30',
    });
    const read = await bills('read', { bill_id: bill.id }, 'viewer');
    expect(read.body).toMatchObject({
      bill: { id: bill.id },
      payments: [],
      credits: [],
      refunds: [],
      transfers: [],
      canManage: false,
    });
    expect(await data_of(backend, ORDER)).toMatchObject({ status: 'Ordered' });
  });

  it.each([
    [{ invoice_number: '  ' }, 'Choose the supplier and enter their invoice number.'],
    [{ supplier_id: 'rec_none' }, 'Choose the supplier and enter their invoice number.'],
    [{ invoice_number: 'x'.repeat(101) }, 'Keep the invoice number within 100 characters.'],
    [{ invoice_date: '2026-02-30' }, 'Enter a valid date.'],
    [{ due_date: '2026-1-10' }, 'Enter a valid date.'],
    [{ due_date: '2026-01-09' }, 'The due date cannot precede the invoice date.'],
    [{ total_minor: 0 }, 'Enter a positive amount within the supported limit.'],
    [{ total_minor: 1_000_000_001 }, 'Enter a positive amount within the supported limit.'],
    [{ total_minor: 10.5 }, 'Enter a positive amount within the supported limit.'],
    [{ notes: 'n'.repeat(2001) }, 'Keep bill notes within 2,000 characters.'],
  ])('refuses %j: %s', async (changes, message) => {
    const reply = await bills('create', await create_request(changes));
    expect([reply.status, reply.body.message]).toEqual([400, message]);
    expect((await bills('list', { filter: 'all', purchase_order_id: '' })).body.total).toBe(0);
  });

  it('refuses a bill for an order changed since it was opened', async () => {
    const request = await create_request({ expected_order_updated_at: '2000-01-01T00:00:00.000Z' });
    const reply = await bills('create', request);
    expect([reply.status, reply.body.message]).toEqual([
      409,
      'This purchase order changed after it was opened. Reopen supplier bills before saving the bill.',
    ]);
  });

  it.each(ROLES)('as %s', async (role) => {
    const reply = await bills('create', await create_request(), role);
    const expected: Record<Role, number> = { owner: 200, admin: 200, member: 403, viewer: 403, stranger: 403 };
    expect(reply.status).toBe(expected[role]);
    if (role === 'member' || role === 'viewer') {
      expect(reply.body.message).toBe(
        'Owners and admins can record bills, credits, and payments. Your access is view-only.',
      );
    }
    const list = await bills('list', { filter: 'all', purchase_order_id: ORDER }, role);
    if (role === 'stranger') expect(list.status).toBe(403);
    else expect(list.body.canManage, role).toBe(role === 'owner' || role === 'admin');
  });
});

describe('payments', () => {
  it('a bill paid in two parts is settled; a payment over its balance is refused', async () => {
    let bill = await create_bill();
    bill = (await bills('record_payment', payment(bill, 4_000))).body.bill;
    const over = await bills('record_payment', payment(bill, 6_001));
    expect([over.status, over.body.message]).toEqual([409, 'The payment exceeds the outstanding balance.']);
    const second = await bills('record_payment', payment(bill, 6_000, { method: 'check', reference: 'Check 12' }));
    expect(second.body.operation).toMatchObject({ action: 'record_payment', status: 'posted', bill_id: bill.id });
    expect(amounts(second.body.bill)).toMatchObject({ version: 3, paid: 10_000 });
    expect(
      second.body.payments.map((p: { amount_minor: number; method: string }) => [p.amount_minor, p.method]),
    ).toEqual([
      [4_000, 'bank'],
      [6_000, 'check'],
    ]);
    const paid = await bills('list', { filter: 'paid', purchase_order_id: ORDER });
    expect(paid.body.bills.map((b: Bill) => b.id)).toEqual([bill.id]);
    expect((await bills('list', { filter: 'open', purchase_order_id: ORDER })).body.total).toBe(0);
  });

  it.each([
    [{ confirmed: false }, 'Confirm that this payment was already made outside Ostrabel.'],
    [{ reference: '   ' }, 'Enter a payment reference.'],
    [{ method: 'crypto' }, 'Choose a payment method.'],
    [{ payment_date: '2026-13-01' }, 'Enter a valid date.'],
    [{ amount_minor: -5 }, 'Enter a positive amount within the supported limit.'],
    [{ amount_minor: '500' }, 'Enter a positive amount within the supported limit.'],
  ])('refuses %j: %s', async (changes, message) => {
    const bill = await create_bill();
    const reply = await bills('record_payment', payment(bill, 500, changes));
    expect([reply.status, reply.body.message]).toEqual([400, message]);
    expect(amounts((await bills('read', { bill_id: bill.id })).body.bill)).toMatchObject({ version: 1, paid: 0 });
  });

  it('refuses a payment built on a stale version', async () => {
    const bill = await create_bill();
    await bills('record_payment', payment(bill, 100));
    const stale = await bills('record_payment', payment(bill, 100), 'admin');
    expect([stale.status, stale.body.message]).toEqual([
      409,
      'This bill changed after it was opened. Review the current balances and try again.',
    ]);
  });

  it('a replayed id answers the first payment; the same id with other details is refused', async () => {
    const bill = await create_bill();
    const request = payment(bill, 2_500);
    await bills('record_payment', request);
    const again = await bills('record_payment', request);
    expect(again.body.operation).toEqual({
      id: request.id,
      action: 'record_payment',
      status: 'posted',
      bill_id: bill.id,
    });
    expect(amounts(again.body.bill)).toMatchObject({ version: 2, paid: 2_500 });
    const changed = await bills('record_payment', { ...request, amount_minor: 2_600 });
    expect([changed.status, changed.body.message]).toEqual([
      409,
      'This request was already sent with different details.',
    ]);
  });

  it('an answer lost after commit is recovered by checking the request, without a second payment', async () => {
    const bill = await create_bill();
    const request = payment(bill, 3_000);
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'drop_after_commit', method: 'POST', path: '/rest/v1/rpc/supplier_bill_command' }],
    });
    await expect(bills('record_payment', request)).rejects.toThrow();
    const check = await bills('cancel_request', request);
    expect(check.body.operation).toEqual({
      id: request.id,
      action: 'record_payment',
      status: 'posted',
      bill_id: bill.id,
    });
    expect(amounts(check.body.bill)).toMatchObject({ version: 2, paid: 3_000 });
  });

  it('a cancelled id that arrives late never posts', async () => {
    const bill = await create_bill();
    const request = payment(bill, 3_000);
    const cancelled = await bills('cancel_request', request);
    expect(cancelled.body.operation).toEqual({
      id: request.id,
      action: 'record_payment',
      status: 'cancelled',
      bill_id: bill.id,
    });
    expect(cancelled.body.bill).toBeUndefined();
    const late = await bills('record_payment', request);
    expect(late.body.operation.status).toBe('cancelled');
    expect(amounts((await bills('read', { bill_id: bill.id })).body.bill)).toMatchObject({ version: 1, paid: 0 });
  });

  it('two payments of the whole balance at once record one of them', async () => {
    const bill = await create_bill();
    const replies = await Promise.all([
      bills('record_payment', payment(bill, 10_000)),
      bills('record_payment', payment(bill, 10_000), 'admin'),
    ]);
    expect(replies.map((r) => r.status).sort()).toEqual([200, 409]);
    expect(amounts((await bills('read', { bill_id: bill.id })).body.bill)).toMatchObject({ version: 2, paid: 10_000 });
  });
});

describe('corrections and voiding', () => {
  it('a bill is voided only once its recorded payments are reversed, and then never changes', async () => {
    let bill = await create_bill();
    const paid = await bills('record_payment', payment(bill, 1_000));
    bill = paid.body.bill;
    const void_request = (b: Bill, reason = 'Duplicate invoice') => ({
      id: new_id(),
      action: 'void_bill',
      bill_id: b.id,
      expected_version: b.version,
      reason,
    });
    const refused = await bills('void_bill', void_request(bill));
    expect([refused.status, refused.body.message]).toEqual([
      409,
      'Correct the recorded payments, credits, refunds and credit applications before voiding this bill.',
    ]);
    const reverse = {
      id: new_id(),
      action: 'reverse_payment',
      bill_id: bill.id,
      expected_version: bill.version,
      payment_id: paid.body.payments[0].id,
      reason: 'Paid the wrong bill',
    };
    const reversed = await bills('reverse_payment', reverse);
    expect(reversed.body.payments[0]).toMatchObject({ status: 'reversed', reversal_reason: 'Paid the wrong bill' });
    bill = reversed.body.bill;
    expect(amounts(bill)).toMatchObject({ version: 3, paid: 0 });
    const twice = await bills('reverse_payment', { ...reverse, id: new_id(), expected_version: bill.version });
    expect([twice.status, twice.body.message]).toEqual([409, 'This record was already corrected.']);
    const voided = await bills('void_bill', void_request(bill));
    expect(voided.body.bill).toMatchObject({ status: 'void', void_reason: 'Duplicate invoice' });
    const after = await bills('record_payment', payment(voided.body.bill, 100));
    expect([after.status, after.body.message]).toEqual([409, 'This bill is voided and cannot change.']);
    expect((await bills('list', { filter: 'void', purchase_order_id: '' })).body.total).toBe(1);
  });

  it.each([
    ['no', 'Explain why this record needs correcting.'],
    ['  ab  ', 'Explain why this record needs correcting.'],
    ['r'.repeat(1001), 'Keep the reason within 1,000 characters.'],
  ])('refuses the reason %j: %s', async (reason, message) => {
    const bill = await create_bill();
    const reply = await bills('void_bill', {
      id: new_id(),
      action: 'void_bill',
      bill_id: bill.id,
      expected_version: 1,
      reason,
    });
    expect([reply.status, reply.body.message]).toEqual([400, message]);
  });
});

describe('credits, refunds and credit applications', () => {
  it('a credit beyond what was paid is owed back, refunded in part and applied to another bill', async () => {
    let source = await create_bill();
    let target = await create_bill({ invoice_number: 'INV-200', total_minor: 5_000 });
    source = (await bills('record_payment', payment(source, 10_000))).body.bill;
    const over = await bills('record_credit', credit(source, 10_001));
    expect([over.status, over.body.message]).toEqual([409, 'Total credits cannot exceed this invoice total.']);
    source = (await bills('record_credit', credit(source, 3_000))).body.bill;

    const refund = {
      id: new_id(),
      action: 'record_refund',
      bill_id: source.id,
      expected_version: source.version,
      amount_minor: 1_000,
      settlement_date: '2026-01-25',
      reference: 'Refund 1',
      method: 'bank',
      confirmed: true,
    };
    const too_much = await bills('record_refund', { ...refund, amount_minor: 3_001 });
    expect([too_much.status, too_much.body.message]).toEqual([
      409,
      'The amount exceeds the credit still owed back by this supplier.',
    ]);
    source = (await bills('record_refund', refund)).body.bill;
    expect(
      (await bills('list', { filter: 'credit_due', purchase_order_id: '' })).body.bills.map((b: Bill) => b.id),
    ).toEqual([source.id]);

    const targets = await bills('credit_targets', { bill_id: source.id, search: '' });
    expect(targets.body.bills.map((b: Bill) => b.id)).toEqual([target.id]);
    const transfer = {
      id: new_id(),
      action: 'transfer_credit',
      bill_id: source.id,
      expected_version: source.version,
      amount_minor: 2_000,
      settlement_date: '2026-01-26',
      reference: 'Agreed by phone',
      confirmed: true,
      target_bill_id: target.id,
      expected_target_version: target.version,
    };
    const applied = await bills('transfer_credit', transfer);
    expect(applied.status, applied.text).toBe(200);
    expect(amounts(applied.body.bill)).toMatchObject({ paid: 10_000, credited: 3_000, refunded: 1_000, out: 2_000 });
    expect(applied.body.transfers).toEqual([
      expect.objectContaining({
        id: transfer.id,
        status: 'recorded',
        source_bill_id: source.id,
        target_bill_id: target.id,
      }),
    ]);
    target = (await bills('read', { bill_id: target.id })).body.bill;
    expect(amounts(target)).toMatchObject({ version: 2, in: 2_000 });
    const list = await bills('list', { filter: 'all', purchase_order_id: ORDER });
    expect(list.body.totals).toEqual([
      { currency: 'USD', outstanding_minor: 3_000, overdue_minor: 3_000, supplier_owed_minor: 0 },
    ]);

    const reversal = await bills('reverse_transfer', {
      id: new_id(),
      action: 'reverse_transfer',
      bill_id: source.id,
      expected_version: applied.body.bill.version,
      transfer_id: transfer.id,
      target_bill_id: target.id,
      expected_target_version: target.version,
      reason: 'Supplier withdrew the agreement',
    });
    expect(reversal.body.transfers).toEqual([expect.objectContaining({ id: transfer.id, status: 'reversed' })]);
    expect(amounts((await bills('read', { bill_id: target.id })).body.bill)).toMatchObject({ version: 3, in: 0 });
  });

  it('refuses a credit application to a bill of another supplier or above the target balance', async () => {
    await put_rows(backend, 'module_records', [record('rec_vendor2', 'ws_team', 'vendors', { name: 'Bolt Brothers' })]);
    let source = await create_bill();
    source = (await bills('record_payment', payment(source, 10_000))).body.bill;
    source = (await bills('record_credit', credit(source, 5_000))).body.bill;
    const other = await create_bill({ supplier_id: 'rec_vendor2', invoice_number: 'BB-1' });
    const small = await create_bill({ invoice_number: 'INV-300', total_minor: 1_000 });
    const apply = (target: Bill, amount_minor: number) =>
      bills('transfer_credit', {
        id: new_id(),
        action: 'transfer_credit',
        bill_id: source.id,
        expected_version: source.version,
        amount_minor,
        settlement_date: '2026-01-26',
        reference: 'Agreed',
        confirmed: true,
        target_bill_id: target.id,
        expected_target_version: target.version,
      });
    const wrong = await apply(other, 500);
    expect([wrong.status, wrong.body.message]).toEqual([400, 'Choose a bill for this supplier.']);
    const above = await apply(small, 1_001);
    expect([above.status, above.body.message]).toEqual([409, 'The credit exceeds the target bill balance.']);
    expect(
      (await bills('credit_targets', { bill_id: source.id, search: '' })).body.bills.map((b: Bill) => b.id),
    ).toEqual([small.id]);
  });
});

describe('list', () => {
  it('pages by 25, searches invoice, supplier and order, and refuses an unknown filter', async () => {
    await backend.sql(
      `INSERT INTO private.supplier_bills (id, workspace_id, purchase_order_id, order_number, supplier_id, supplier_name,
                                           invoice_number, invoice_date, due_date, currency, total_minor)
       SELECT 'bill-' || n, 'ws_team', $1, 'PO-1', $2, 'Acme Supply', 'INV-' || lpad(n::text, 3, '0'),
              DATE '2026-01-01', DATE '2026-03-01', 'USD', 100
       FROM generate_series(1, 26) AS n`,
      [ORDER, VENDOR],
    );
    const first = await bills('list', { filter: 'open', purchase_order_id: '', search: '', offset: 0 });
    expect([first.body.total, first.body.bills.length]).toEqual([26, 25]);
    expect(first.body.today).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    const second = await bills('list', { filter: 'open', purchase_order_id: '', search: '', offset: 25 });
    expect(second.body.bills.map((b: Bill & { invoice_number: string }) => b.invoice_number)).toEqual(['INV-026']);
    expect((await bills('list', { filter: 'open', purchase_order_id: '', search: 'inv-02' })).body.total).toBe(7);
    expect((await bills('list', { filter: 'open', purchase_order_id: '', search: 'ACME' })).body.total).toBe(26);
    expect((await bills('list', { filter: 'open', purchase_order_id: 'rec_other', search: '' })).body.total).toBe(0);
    const bad = await bills('list', { filter: 'late', purchase_order_id: '' });
    expect([bad.status, bad.body.message]).toEqual([400, 'Choose a bill status.']);
  });
});
