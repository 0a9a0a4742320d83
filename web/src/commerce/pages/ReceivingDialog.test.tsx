// The receiving dialog against a stand-in of the hosted purchase procedure: a delivery entered
// and confirmed, entry errors that save nothing, a lost answer recovered by check/cancel, and the
// saved receipt that another tab or a damaged copy blocks.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

const hosted = vi.hoisted(() => ({
  user: null as string | null,
  replies: [] as (((payload: Record<string, unknown>) => unknown) | Error)[],
  calls: [] as { action: string; payload: Record<string, unknown>; saved: string | null }[],
  merged: [] as unknown[],
}));

vi.mock('../../account/session/operations', () => ({
  current_session: vi.fn(async () => (hosted.user ? { user: { id: hosted.user } } : null)),
}));

vi.mock('../../account/cloud/hosted_commands', async () => {
  const { hosted_procedure } = await import('./test_support/hosted_procedure');
  return {
    call_purchase_command: vi.fn(
      hosted_procedure(
        hosted,
        () => KEY,
        () => hosted.replies.shift(),
      ),
    ),
    merge_cloud_rows: vi.fn(async (rows: unknown[]) => {
      hosted.merged.push(...rows);
    }),
  };
});

import { ReceivingDialog } from './ReceivingDialog';

const KEY = 'ostrabel.receiving.user_1.ws_1.po_1';
const REQUEST_ID = '11111111-2222-3333-4444-555555555555';

const order = {
  id: 'po_1',
  updated_at: '2026-03-01T10:00:00.000Z',
  data_json: JSON.stringify({
    number: 'PO-8',
    line_items_json: JSON.stringify([{ id: 'line_1', supplier_code: 'HC-22', pack_size: '1', purchase_unit: 'each' }]),
  }),
};

const line = {
  line_id: 'line_1',
  item: 'Copper pipe',
  sku: 'CP-1',
  unit: 'each',
  ordered: 10,
  received: 0,
  damaged: 0,
  cancelled: 0,
  remaining: 10,
};

const state = (overrides: Record<string, unknown> = {}) => ({
  order,
  version: 4,
  lines: [line],
  receipts: [],
  canReceive: true,
  ...overrides,
});

/** The answer of a receipt: its status, the order's new balances and the changed records. */
const receipt_answer = (status: string) => (payload: Record<string, unknown>) => ({
  ...state({
    version: 5,
    lines: [{ ...line, received: 6, damaged: 1, remaining: 4 }],
    receipts: [{ id: payload.id, status, created_at: '2026-03-02T09:30:00.000Z', request: payload }],
  }),
  receipt: { id: payload.id, status },
  records: [order, { id: 'item_1', data_json: '{"on_hand":"8"}' }],
});

beforeEach(() => {
  localStorage.clear();
  hosted.user = 'user_1';
  hosted.replies = [];
  hosted.calls = [];
  hosted.merged = [];
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function open_dialog(on_settled = vi.fn()) {
  const user = userEvent.setup();
  render(<ReceivingDialog workspaceId="ws_1" orderId="po_1" onClose={vi.fn()} onSettled={on_settled} />);
  const dialog = await screen.findByRole('dialog', { name: 'Receive delivered quantities' });
  await waitFor(() => expect(within(dialog).queryByText('Loading current order balances…')).not.toBeInTheDocument());
  return { user, dialog };
}

async function enter(user: ReturnType<typeof userEvent.setup>, label: string, value: string) {
  const field = screen.getByLabelText(label);
  await user.clear(field);
  await user.type(field, value);
}

describe('receiving dialog', () => {
  it('confirms a delivery of usable and damaged units, saving it before it is sent', async () => {
    hosted.replies = [() => state(), receipt_answer('posted')];
    const settled = vi.fn();
    const { user, dialog } = await open_dialog(settled);
    expect(hosted.calls[0]).toMatchObject({ action: 'read', payload: { purchase_order_id: 'po_1' } });
    expect(dialog).toHaveTextContent('PO-8 · Outstanding quantities shown below');
    expect(dialog).toHaveTextContent('Copper pipe · CP-1');
    expect(dialog).toHaveTextContent(
      'Supplier code: HC-22 · 1 stock units per each. Receive quantities in each below.',
    );
    expect(dialog).toHaveTextContent('Ordered 10 · usable received 0 · damaged 0 · cancelled 0 · 10 each outstanding');

    await enter(user, 'Usable received now', '6');
    await enter(user, 'Damaged on this delivery', '1');
    await user.type(screen.getByLabelText('Delivery note / supplier reference'), 'Packing slip 4471');
    await user.click(screen.getByRole('button', { name: 'Confirm this receipt' }));

    expect(await screen.findByRole('status')).toHaveTextContent(
      'Receipt confirmed. Usable quantities are in stock; damaged items did not increase sellable stock.',
    );
    const sent = hosted.calls[1];
    expect(sent.action).toBe('receive');
    expect(sent.payload).toMatchObject({
      purchase_order_id: 'po_1',
      expected_version: 4,
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      lines: [{ line_id: 'line_1', quantity: 6, damaged: 1, cancelled: 0 }],
      notes: 'Packing slip 4471',
    });
    expect(JSON.parse(sent.saved ?? 'null')).toEqual(sent.payload);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(hosted.merged).toHaveLength(2);
    expect(settled).toHaveBeenCalledTimes(1);
    expect(dialog).toHaveTextContent('Ordered 10 · usable received 6 · damaged 1 · cancelled 0 · 4 each outstanding');
    expect(screen.getByLabelText('Usable received now')).toHaveValue(null);
    expect(dialog).toHaveTextContent('Recent receipt history (1)');
    expect(dialog).toHaveTextContent('Confirmed receipt');
    expect(dialog).toHaveTextContent('Copper pipe: 6 usable · 1 damaged · 0 cancelled');
  });

  it.each([
    ['a fourth decimal', [['Usable received now', '1.2345']], 'Use nonnegative quantities with up to three decimals.'],
    ['a part of an item', [['Usable received now', '1.5']], 'Copper pipe: receive whole items.'],
    [
      'more than is outstanding',
      [
        ['Usable received now', '9'],
        ['Damaged on this delivery', '2'],
      ],
      'Copper pipe: quantities exceed the outstanding balance of 10.',
    ],
    ['nothing', [], 'Enter the quantities delivered or cancelled on this receipt.'],
  ])('refuses %s before anything is saved or sent', async (_case, typed, message) => {
    hosted.replies = [() => state()];
    const { user } = await open_dialog();
    for (const [label, value] of typed) await enter(user, label, value);
    await user.click(screen.getByRole('button', { name: 'Confirm this receipt' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(hosted.calls.map((call) => call.action)).toEqual(['read']);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('keeps a receipt whose answer was lost, and check/cancel settles it without a second receipt', async () => {
    hosted.replies = [
      () => state(),
      new Error('Could not confirm the save. Keep this draft and retry with the same request.'),
    ];
    const { user, dialog } = await open_dialog();
    await enter(user, 'Usable received now', '6');
    await user.click(screen.getByRole('button', { name: 'Confirm this receipt' }));

    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not confirm the save. Keep this draft and retry with the same request.',
    );
    const saved = JSON.parse(localStorage.getItem(KEY) ?? 'null') as { id: string };
    expect(dialog).toHaveTextContent('Saved receipt awaiting confirmation');
    expect(dialog).toHaveTextContent(`Receipt reference: ${saved.id}`);
    expect(dialog).toHaveTextContent('Copper pipe: 6 usable · 0 damaged · 0 cancelled');
    expect(screen.getByLabelText('Usable received now')).toBeDisabled();

    // The server had posted it: the check answers the first receipt.
    hosted.replies = [receipt_answer('posted')];
    await user.click(screen.getByRole('button', { name: 'Check / cancel pending request' }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Receipt confirmed. Usable quantities are in stock; damaged items did not increase sellable stock.',
    );
    expect(hosted.calls[2]).toMatchObject({ action: 'cancel_request', payload: { id: saved.id } });
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(dialog).not.toHaveTextContent('Saved receipt awaiting confirmation');
  });

  it.each([
    [
      'cancelled',
      null,
      'Pending request cancelled. It cannot add stock later. Review the current balances before creating another receipt.',
    ],
    ['pending', REQUEST_ID, 'The receipt was not confirmed. Keep this saved request and retry.'],
  ])(
    'settles a saved receipt checked as %s only when the server posted or cancelled it',
    async (status, kept, message) => {
      const request = {
        id: REQUEST_ID,
        purchase_order_id: 'po_1',
        expected_version: 4,
        expected_order_updated_at: '',
        lines: [],
        notes: '',
      };
      localStorage.setItem(KEY, JSON.stringify(request));
      hosted.replies = [() => state(), receipt_answer(status)];
      const { user, dialog } = await open_dialog();
      expect(dialog).toHaveTextContent(`Receipt reference: ${REQUEST_ID}`);
      await user.click(screen.getByRole('button', { name: 'Check / cancel pending request' }));
      await waitFor(() => expect(dialog).toHaveTextContent(message));
      expect(JSON.parse(localStorage.getItem(KEY) ?? 'null')?.id ?? null).toBe(kept);
    },
  );

  it('blocks on a saved receipt it cannot read, and leaves it in place', async () => {
    localStorage.setItem(KEY, '{"id":"not-a-request"}');
    hosted.replies = [() => state()];
    const { dialog } = await open_dialog();
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'The saved receipt could not be read. Keep browser data and contact support.',
    );
    expect(screen.getByRole('button', { name: 'Confirm this receipt' })).toBeDisabled();
    expect(localStorage.getItem(KEY)).toBe('{"id":"not-a-request"}');
    expect(hosted.calls).toEqual([]);
  });

  it('blocks when another tab changes the saved receipt', async () => {
    hosted.replies = [() => state()];
    const { dialog } = await open_dialog();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: KEY, newValue: '{}' }));
    });
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'This receipt changed in another tab. Close and reopen it to continue.',
    );
    expect(screen.getByLabelText('Usable received now')).toBeDisabled();
  });

  it('asks a signed-out user to sign in and tells a viewer who may receive', async () => {
    hosted.user = null;
    const first = await open_dialog();
    expect(within(first.dialog).getByRole('alert')).toHaveTextContent(
      'Sign in to receive stock into your shared business.',
    );
    cleanup();

    hosted.user = 'user_1';
    hosted.replies = [() => state({ canReceive: false })];
    const { dialog } = await open_dialog();
    expect(dialog).toHaveTextContent(
      'Only an owner, admin, or editor can receive stock. Only owners and admins can cancel outstanding quantities.',
    );
    expect(screen.getByLabelText('Usable received now')).toBeDisabled();
  });

  it('shows a fully received order as closed, without entries', async () => {
    hosted.replies = [
      () =>
        state({
          order: { ...order, data_json: JSON.stringify({ number: 'PO-8', received_at: '2026-03-02T09:30:00.000Z' }) },
          lines: [{ ...line, received: 10, remaining: 0 }],
        }),
    ];
    const { dialog } = await open_dialog();
    expect(dialog).toHaveTextContent('PO-8 · Order closed');
    expect(screen.queryByLabelText('Usable received now')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Confirm this receipt' })).toBeDisabled();
  });
});
