// The supplier-bills dialog against a stand-in of the hosted bill procedure: the bills and totals
// of an order, a new bill, a payment saved before it is sent and refused over the balance, a lost
// answer kept and settled by check/cancel, a credit application the answer does not confirm, a
// list that fails to refresh after a confirmed write, and the dialog blocked outside shared mode,
// by a damaged saved request or by another tab.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

type Handler = (payload: Record<string, unknown>) => unknown;

interface HostedFake {
  user: string | null;
  shared: boolean;
  /** Answers queued per action; an action with none queued uses its standing answer. */
  queued: Record<string, (Handler | Error)[]>;
  standing: Record<string, Handler>;
  calls: { action: string; payload: Record<string, unknown>; saved: string | null }[];
}

const hosted = vi.hoisted((): HostedFake => ({ user: null, shared: true, queued: {}, standing: {}, calls: [] }));

vi.mock('../../account/session/operations', () => ({
  current_session: vi.fn(async () => (hosted.user ? { user: { id: hosted.user } } : null)),
}));

vi.mock('../../account/cloud/hosted_commands', async () => {
  const { hosted_procedure } = await import('./test_support/hosted_procedure');
  return {
    uses_shared_inventory: vi.fn(async () => {
      if (!hosted.shared) return false;
      if (!hosted.user) throw new Error('Sign in again before changing shared inventory.');
      return true;
    }),
    call_supplier_bill_command: vi.fn(
      hosted_procedure(
        hosted,
        () => KEY,
        (action) => hosted.queued[action]?.shift() ?? hosted.standing[action],
      ),
    ),
  };
});

import { SupplierBillsDialog } from './SupplierBillsDialog';

const KEY = 'ostrabel.supplier-bills.user_1.ws_1.v1';
const REQUEST_ID = '11111111-2222-3333-4444-555555555555';

const vendors = [
  {
    id: 'v_1',
    module_id: 'vendors',
    workspace_id: 'ws_1',
    data_json: JSON.stringify({ name: 'Harbor Copper', account_number: 'AC-4', email: 'ap@harbor.test' }),
    created_at: '',
    updated_at: '',
  },
];

const bill = (overrides: Record<string, unknown> = {}) => ({
  id: 'bill_1',
  status: 'open',
  version: 3,
  invoice_number: 'INV-77',
  supplier_name: 'Harbor Copper',
  order_number: 'PO-8',
  invoice_date: '2026-03-01',
  due_date: '2099-03-31',
  currency: 'USD',
  notes: '',
  total_minor: 10000,
  paid_minor: 4000,
  ...overrides,
});

const list_answer = (bills = [bill()], can_manage = true) => ({
  bills,
  total: bills.length,
  totals: [{ currency: 'USD', outstanding_minor: 6000, overdue_minor: 0, supplier_owed_minor: 0 }],
  today: '2026-03-10',
  canManage: can_manage,
});

const detail = (shown = bill(), entries: Record<string, unknown> = {}) => ({
  bill: shown,
  payments: [],
  credits: [],
  refunds: [],
  transfers: [],
  canManage: true,
  ...entries,
});

const order_answer = {
  order: {
    id: 'po_1',
    updated_at: '2026-03-01T10:00:00.000Z',
    data_json: JSON.stringify({ number: 'PO-8', vendor: 'Harbor Copper' }),
  },
  currency: 'USD',
  canManage: true,
};

/** The answer of a posted (or cancelled) write: the operation and the bill's new detail. */
const write_answer =
  (status: string, shown: Record<string, unknown> = bill()) =>
  (payload: Record<string, unknown>) => ({
    operation: { id: payload.id, action: payload.action, status, bill_id: shown.id },
    ...(status === 'posted' ? detail(shown as ReturnType<typeof bill>) : {}),
  });

beforeEach(() => {
  localStorage.clear();
  hosted.user = 'user_1';
  hosted.shared = true;
  hosted.queued = {};
  hosted.calls = [];
  hosted.standing = {
    list: () => list_answer(),
    order: () => order_answer,
    read: () => detail(),
  };
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function open_dialog(order_id = 'po_1') {
  const user = userEvent.setup();
  render(<SupplierBillsDialog workspaceId="ws_1" orderId={order_id} vendors={vendors} onClose={vi.fn()} />);
  const dialog = await screen.findByRole('dialog', { name: 'Supplier bills & payments' });
  await waitFor(() => expect(screen.getByRole('button', { name: 'Search / refresh' })).toBeEnabled());
  return { user, dialog };
}

async function open_bill(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole('button', { name: 'Open bill' }));
  return screen.findByRole('region', { name: 'Open bill' });
}

async function fill_payment(user: ReturnType<typeof userEvent.setup>, amount: string) {
  await user.click(screen.getByRole('button', { name: 'Record payment already made' }));
  await user.type(screen.getByLabelText('Payment amount (USD)'), amount);
  await user.type(screen.getByLabelText('Payment reference'), 'BR-204');
  await user.click(screen.getByLabelText('I confirmed this payment was already made outside Ostrabel.'));
}

const calls_of = (action: string) => hosted.calls.filter((call) => call.action === action);

describe('supplier bills dialog', () => {
  it('shows the order, its totals and bills in the bill’s currency', async () => {
    const { dialog } = await open_dialog();
    expect(calls_of('list')[0].payload).toEqual({ filter: 'open', search: '', offset: 0, purchase_order_id: 'po_1' });
    expect(calls_of('order')[0].payload).toEqual({ purchase_order_id: 'po_1' });
    expect(dialog).toHaveTextContent('Purchase order: PO-8 · Harbor Copper');
    expect(dialog).toHaveTextContent('This order · USD');
    expect(dialog).toHaveTextContent('$60.00 outstanding');
    expect(dialog).toHaveTextContent('INV-77 · Harbor Copper');
    expect(dialog).toHaveTextContent('Partially paid · $60.00 due · $100.00 total');
    expect(dialog).toHaveTextContent('1–1 of 1');

    const shown = await open_bill(userEvent.setup());
    expect(shown).toHaveTextContent(
      'Partially paid · total $100.00 · recorded payments $40.00 · credits $0.00 · refunds received $0.00 · ' +
        'credit from other bills $0.00 · credit applied elsewhere $0.00 · remaining $60.00',
    );
    expect(shown).toHaveTextContent('No payments recorded.');
    expect(within(shown).getByRole('button', { name: 'Void bill' })).toBeDisabled();
    expect(within(shown).getByRole('button', { name: 'Record refund received' })).toBeDisabled();
  });

  it('records a payment, saving it before it is sent and removing it once confirmed', async () => {
    const { user, dialog } = await open_dialog();
    await open_bill(user);
    await fill_payment(user, '60');
    hosted.queued.record_payment = [write_answer('posted', bill({ paid_minor: 10000, version: 4 }))];
    hosted.queued.list = [() => list_answer([])];
    await user.click(screen.getByRole('button', { name: 'Save payment record' }));

    await screen.findByText('Payment record saved. Ostrabel did not send money.');
    const [sent] = calls_of('record_payment');
    expect(sent.payload).toMatchObject({
      action: 'record_payment',
      bill_id: 'bill_1',
      expected_version: 3,
      amount_minor: 6000,
      method: 'bank',
      reference: 'BR-204',
      confirmed: true,
    });
    expect(JSON.parse(sent.saved ?? 'null')).toEqual(sent.payload);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(calls_of('list')).toHaveLength(2);
    expect(dialog).toHaveTextContent('No bills match this view.');
    expect(within(dialog).getByRole('region', { name: 'Open bill' })).toHaveTextContent('Paid (recorded)');
    expect(screen.queryByLabelText('Payment amount (USD)')).not.toBeInTheDocument();
  });

  it.each([
    ['over the balance', '60.01', 'The payment exceeds the outstanding balance.'],
    ['with three decimals', '12.345', 'Enter an amount with no more than two decimal places.'],
    ['of nothing', '0', 'Enter a positive amount within the supported limit.'],
  ])('refuses a payment %s and saves nothing', async (_case, amount, message) => {
    const { user } = await open_dialog();
    await open_bill(user);
    await fill_payment(user, amount);
    await user.click(screen.getByRole('button', { name: 'Save payment record' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(calls_of('record_payment')).toHaveLength(0);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('adds a bill for the order with its total in minor units', async () => {
    const { user } = await open_dialog();
    await user.click(screen.getByRole('button', { name: '+ Add supplier bill' }));
    const form = await screen.findByRole('form', { name: 'Add the supplier’s invoice' });
    expect(calls_of('order')).toHaveLength(2);
    await user.selectOptions(within(form).getByLabelText('Supplier'), 'Harbor Copper · AC-4 · ap@harbor.test');
    await user.type(within(form).getByLabelText('Supplier invoice number'), ' INV-90 ');
    await user.clear(within(form).getByLabelText('Invoice date'));
    await user.type(within(form).getByLabelText('Invoice date'), '2026-03-05');
    await user.clear(within(form).getByLabelText('Due date'));
    await user.type(within(form).getByLabelText('Due date'), '2026-03-04');
    await user.type(within(form).getByLabelText('Total including tax and delivery (USD)'), '120.50');
    await user.click(within(form).getByRole('button', { name: 'Save supplier bill' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The due date cannot precede the invoice date.');

    await user.clear(within(form).getByLabelText('Due date'));
    await user.type(within(form).getByLabelText('Due date'), '2026-04-04');
    hosted.queued.create = [write_answer('posted', bill({ id: 'bill_2', invoice_number: 'INV-90', paid_minor: 0 }))];
    await user.click(within(form).getByRole('button', { name: 'Save supplier bill' }));
    await screen.findByText('Supplier bill saved. Stock is unchanged.');
    expect(calls_of('create')[0].payload).toMatchObject({
      purchase_order_id: 'po_1',
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      supplier_id: 'v_1',
      invoice_number: 'INV-90',
      invoice_date: '2026-03-05',
      due_date: '2026-04-04',
      currency: 'USD',
      total_minor: 12050,
    });
  });

  it('keeps a payment whose answer was lost, and check/cancel settles it', async () => {
    const { user, dialog } = await open_dialog();
    await open_bill(user);
    await fill_payment(user, '10');
    hosted.queued.record_payment = [
      new Error('Could not confirm the save. Keep this draft and retry with the same request.'),
    ];
    await user.click(screen.getByRole('button', { name: 'Save payment record' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not confirm the save. Keep this draft and retry with the same request.',
    );
    const kept = JSON.parse(localStorage.getItem(KEY) ?? 'null');
    const notice = within(dialog).getByRole('region', { name: 'Saved request awaiting confirmation' });
    expect(notice).toHaveTextContent(`record payment · reference ${kept.id}`);
    expect(screen.getByRole('button', { name: 'Open bill' })).toBeDisabled();

    hosted.queued.cancel_request = [write_answer('cancelled')];
    await user.click(within(notice).getByRole('button', { name: 'Check / cancel pending request' }));
    await screen.findByText(
      'The pending request was cancelled before it posted. You can review the current records and try again.',
    );
    expect(calls_of('cancel_request')[0].payload).toEqual(kept);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('keeps a credit application the answer does not show', async () => {
    const owing = bill({ paid_minor: 10000, credited_minor: 500 });
    hosted.standing.read = () => detail(owing);
    hosted.standing.credit_targets = () => ({
      bills: [bill({ id: 'bill_9', invoice_number: 'INV-99', version: 7, paid_minor: 0 })],
      total: 1,
    });
    const { user } = await open_dialog();
    const shown = await open_bill(user);
    expect(shown).toHaveTextContent('$5.00 owed back by this supplier.');
    await user.click(within(shown).getByRole('button', { name: 'Apply credit to another bill' }));
    const form = await screen.findByRole('form', { name: 'Apply available credit to another bill' });
    expect(form).toHaveTextContent('Available credit: $5.00');
    expect(form).toHaveTextContent('1 eligible bills · showing 1–1');
    await user.selectOptions(within(form).getByLabelText('Apply to bill'), 'bill_9');
    await user.type(within(form).getByLabelText('Credit to apply (USD)'), '5');
    await user.type(within(form).getByLabelText('Credit application reference'), 'Agreed by phone');
    await user.click(
      within(form).getByLabelText('I confirmed the supplier agreed to apply this credit to the selected bill.'),
    );
    hosted.queued.transfer_credit = [(payload) => ({ ...write_answer('posted', owing)(payload), transfers: [] })];
    await user.click(within(form).getByRole('button', { name: 'Apply supplier credit' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The credit application was not confirmed. Retry the saved request.',
    );
    expect(JSON.parse(localStorage.getItem(KEY) ?? 'null')).toMatchObject({
      action: 'transfer_credit',
      bill_id: 'bill_1',
      amount_minor: 500,
      target_bill_id: 'bill_9',
      expected_target_version: 7,
    });
  });

  it('says when a confirmed request leaves the list unrefreshed', async () => {
    const { user } = await open_dialog();
    await open_bill(user);
    await fill_payment(user, '10');
    hosted.queued.record_payment = [write_answer('posted')];
    hosted.queued.list = [new Error('The service is busy.')];
    await user.click(screen.getByRole('button', { name: 'Save payment record' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The request is confirmed, but the list could not refresh. The service is busy.',
    );
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(screen.queryByRole('region', { name: 'Supplier bills' })).not.toBeInTheDocument();
  });

  it('clears the list when a bill cannot be read', async () => {
    const { user } = await open_dialog();
    hosted.queued.read = [new Error('Supplier bill was not found.')];
    await user.click(screen.getByRole('button', { name: 'Open bill' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Supplier bill was not found.');
    expect(screen.queryByRole('region', { name: 'Supplier bills' })).not.toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Open bill' })).not.toBeInTheDocument();
  });

  it('lists the bills of every order without adding one, and a viewer only reads', async () => {
    hosted.standing.list = () => list_answer([bill()], false);
    const { dialog } = await open_dialog('');
    expect(calls_of('order')).toHaveLength(0);
    expect(dialog).toHaveTextContent('This location · USD');
    expect(dialog).toHaveTextContent('To add a bill, open Supplier bills beside its purchase order.');
    expect(dialog).toHaveTextContent(
      'Owners and admins can record bills, credits, and payments. Your access is view-only.',
    );
  });

  it.each([
    ['outside shared mode', () => (hosted.shared = false), 'Sign in on the website to track shared supplier bills.'],
    ['signed out', () => (hosted.user = null), 'Sign in to continue.'],
    [
      'with a damaged saved request',
      () => localStorage.setItem(KEY, JSON.stringify({ id: REQUEST_ID, action: 'record_payment' })),
      'This saved request could not be read. Keep browser data and contact support.',
    ],
    [
      'with a damaged saved credit application',
      () =>
        localStorage.setItem(
          KEY,
          JSON.stringify({ id: REQUEST_ID, action: 'transfer_credit', bill_id: 'bill_1', expected_version: 3 }),
        ),
      'The saved credit application could not be read. Keep browser data and contact support.',
    ],
  ])('is blocked %s', async (_case, arrange, message) => {
    arrange();
    render(<SupplierBillsDialog workspaceId="ws_1" orderId="po_1" vendors={vendors} onClose={vi.fn()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: 'Search / refresh' })).toBeDisabled();
    expect(hosted.calls).toHaveLength(0);
  });

  it('is blocked when another tab changes its saved request', async () => {
    await open_dialog();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: KEY }));
    });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'A different tab changed the pending request. Close and reopen supplier bills.',
    );
    expect(screen.getByRole('button', { name: '+ Add supplier bill' })).toBeDisabled();
  });
});
