// The supplier-returns dialog against a stand-in of the hosted return procedure: a return entered
// and confirmed, entry errors that save nothing, a correction, a lost answer kept and then
// settled by check/cancel, and the dialog blocked outside shared mode, by a damaged saved return
// or by another tab.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

const hosted = vi.hoisted(() => ({
  user: null as string | null,
  shared: true,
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
    uses_shared_inventory: vi.fn(async () => {
      if (!hosted.shared) return false;
      if (!hosted.user) throw new Error('Sign in again before changing shared inventory.');
      return true;
    }),
    call_supplier_return_command: vi.fn(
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

import { SupplierReturnsDialog } from './SupplierReturnsDialog';

const KEY = 'ostrabel.supplier-returns.user_1.ws_1.po_1.v1';
const REQUEST_ID = '11111111-2222-3333-4444-555555555555';

const order = {
  id: 'po_1',
  updated_at: '2026-03-01T10:00:00.000Z',
  data_json: JSON.stringify({ number: 'PO-8', vendor: 'Harbor Copper' }),
};

const line = {
  line_id: 'line_1',
  item: 'Copper pipe',
  sku: 'CP-1',
  unit: 'each',
  received: 6,
  returned: 1,
  returnable: 5,
  available: 2,
};

const posted_return = {
  id: 'ret_1',
  reference: 'RMA-7',
  status: 'posted',
  created_at: '2026-03-02T09:30:00.000Z',
  request: { reason: 'Bent on arrival', lines: [{ line_id: 'line_1', quantity: 1 }] },
};

const state = (overrides: Record<string, unknown> = {}) => ({
  order,
  version: 4,
  lines: [line],
  returns: [],
  total_returns: 0,
  canManage: true,
  ...overrides,
});

/** The answer of a write: the operation, the new state and the changed records. */
const write_answer =
  (status: string, returns: unknown[] = []) =>
  (payload: Record<string, unknown>) => ({
    ...state({ version: 5, returns, total_returns: returns.length }),
    operation: { id: payload.id, action: payload.action, status },
    records: [order, { id: 'item_1', data_json: '{"on_hand":"1"}' }],
  });

beforeEach(() => {
  localStorage.clear();
  hosted.user = 'user_1';
  hosted.shared = true;
  hosted.replies = [];
  hosted.calls = [];
  hosted.merged = [];
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function open_dialog() {
  const user = userEvent.setup();
  render(<SupplierReturnsDialog workspaceId="ws_1" orderId="po_1" onClose={vi.fn()} />);
  const dialog = await screen.findByRole('dialog', { name: 'Return stock to supplier' });
  await waitFor(() => expect(screen.queryByRole('button', { name: 'Working…' })).not.toBeInTheDocument());
  return { user, dialog };
}

async function fill_return(user: ReturnType<typeof userEvent.setup>, quantity: string) {
  await user.type(screen.getByLabelText('Return quantity · Copper pipe'), quantity);
  await user.type(screen.getByLabelText('Return reference'), 'RMA-9');
  await user.type(screen.getByLabelText('Return reason'), 'Wrong gauge');
  await user.click(screen.getByLabelText('I confirmed these goods have left our stock for the supplier.'));
}

describe('supplier returns dialog', () => {
  it('records a return, saving it before it is sent and clearing it once confirmed', async () => {
    hosted.replies = [() => state(), write_answer('posted', [posted_return])];
    const { user, dialog } = await open_dialog();
    await waitFor(() => expect(dialog).toHaveTextContent('PO-8 · Harbor Copper'));
    expect(hosted.calls[0]).toMatchObject({ action: 'read', payload: { purchase_order_id: 'po_1' } });
    expect(dialog).toHaveTextContent('Received 6 · already returned 1 · eligible 5 each');
    expect(dialog).toHaveTextContent('Available now: 2 each');
    expect(dialog).toHaveTextContent('No supplier returns recorded on this order.');

    await fill_return(user, '2');
    await user.click(screen.getByRole('button', { name: 'Confirm supplier return' }));

    await screen.findByText(
      'Return recorded and available stock reduced. Record any supplier credit note separately in Supplier bills.',
    );
    const sent = hosted.calls[1];
    expect(sent.action).toBe('return_stock');
    expect(sent.payload).toMatchObject({
      action: 'return_stock',
      purchase_order_id: 'po_1',
      expected_version: 4,
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      reference: 'RMA-9',
      reason: 'Wrong gauge',
      lines: [{ line_id: 'line_1', quantity: 2 }],
      confirmed: true,
    });
    expect(JSON.parse(sent.saved ?? 'null')).toEqual(sent.payload);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(hosted.merged).toHaveLength(2);
    expect(screen.getByLabelText('Return reference')).toHaveValue('');
    expect(dialog).toHaveTextContent('RMA-7 · Returned to supplier');
    expect(dialog).toHaveTextContent('Copper pipe: 1');
  });

  it.each([
    ['more than is available now', '3', 'Copper pipe: return only received goods still available in stock.'],
    ['a part of a whole item', '1.5', 'Copper pipe: return whole items.'],
    ['nothing', '0', 'Enter at least one quantity to return.'],
  ])('refuses a return of %s and saves nothing', async (_case, quantity, message) => {
    hosted.replies = [() => state()];
    const { user } = await open_dialog();
    await fill_return(user, quantity);
    await user.click(screen.getByRole('button', { name: 'Confirm supplier return' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(hosted.calls).toHaveLength(1);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('corrects a recorded return once the goods are confirmed back in stock', async () => {
    hosted.replies = [
      () => state({ returns: [posted_return], total_returns: 1 }),
      write_answer('posted', [{ ...posted_return, status: 'reversed', reversal_reason: 'Supplier sent them back' }]),
    ];
    const { user, dialog } = await open_dialog();
    await user.click(await screen.findByRole('button', { name: 'Correct this return' }));
    expect(dialog).toHaveTextContent('Correct return RMA-7');
    await user.type(screen.getByLabelText('Correction reason'), 'Supplier sent them back');
    await user.click(screen.getByRole('button', { name: 'Confirm return correction' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Confirm the goods are physically in stock and explain the correction.',
    );
    await user.click(screen.getByLabelText('I confirmed these goods are physically back in our stock.'));
    await user.click(screen.getByRole('button', { name: 'Confirm return correction' }));
    await screen.findByText('Return corrected and stock restored. Supplier credit notes are unchanged.');
    expect(hosted.calls[1].payload).toMatchObject({
      action: 'reverse_return',
      return_id: 'ret_1',
      expected_version: 4,
    });
    expect(dialog).toHaveTextContent('RMA-7 · Corrected / stock restored');
    expect(dialog).toHaveTextContent('Correction: Supplier sent them back');
  });

  it('keeps a return whose answer was lost, and check/cancel settles it', async () => {
    hosted.replies = [
      () => state(),
      new Error('Could not confirm the save. Keep this draft and retry with the same request.'),
    ];
    const { user, dialog } = await open_dialog();
    await fill_return(user, '1');
    await user.click(screen.getByRole('button', { name: 'Confirm supplier return' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not confirm the save. Keep this draft and retry with the same request.',
    );
    const kept = JSON.parse(localStorage.getItem(KEY) ?? 'null');
    expect(kept).toMatchObject({ action: 'return_stock', reference: 'RMA-9' });
    const notice = within(dialog).getByRole('region', { name: 'Saved return awaiting confirmation' });
    expect(notice).toHaveTextContent(`RMA-9 · ${kept.id}`);
    expect(screen.getByLabelText('Return reference')).toBeDisabled();

    hosted.replies = [write_answer('cancelled')];
    await user.click(within(notice).getByRole('button', { name: 'Check / cancel pending return' }));
    await screen.findByText('Pending return cancelled before it posted. Review current stock before trying again.');
    expect(hosted.calls[2]).toMatchObject({ action: 'cancel_request', payload: kept });
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(screen.queryByRole('region', { name: 'Saved return awaiting confirmation' })).not.toBeInTheDocument();
  });

  it('keeps the saved return when the answer names another request', async () => {
    const saved = {
      id: REQUEST_ID,
      action: 'return_stock',
      purchase_order_id: 'po_1',
      expected_version: 4,
      expected_order_updated_at: order.updated_at,
      reference: 'RMA-3',
      reason: 'Wrong gauge',
      lines: [{ line_id: 'line_1', quantity: 1 }],
      confirmed: true,
    };
    localStorage.setItem(KEY, JSON.stringify(saved));
    hosted.replies = [() => state(), (payload) => ({ ...write_answer('posted')(payload), operation: { id: 'other' } })];
    const { user } = await open_dialog();
    await user.click(screen.getByRole('button', { name: 'Retry / confirm return' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The return was not confirmed. Retry the saved request.',
    );
    expect(hosted.calls[1]).toMatchObject({ action: 'return_stock', payload: saved });
    expect(JSON.parse(localStorage.getItem(KEY) ?? 'null')).toEqual(saved);
  });

  it.each([
    ['outside shared mode', () => (hosted.shared = false), 'Sign in on the website to track shared supplier bills.'],
    ['signed out', () => (hosted.user = null), 'Sign in to continue.'],
    [
      'with a damaged saved return',
      () => localStorage.setItem(KEY, '{"id":"x"'),
      'This saved return could not be read. Keep browser data and contact support.',
    ],
  ])('is blocked %s', async (_case, arrange, message) => {
    arrange();
    hosted.replies = [() => state()];
    render(<SupplierReturnsDialog workspaceId="ws_1" orderId="po_1" onClose={vi.fn()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: 'Confirm supplier return' })).toBeDisabled();
    expect(hosted.calls).toHaveLength(0);
  });

  it('is blocked when another tab changes its saved return', async () => {
    hosted.replies = [() => state()];
    await open_dialog();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: KEY }));
    });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This return changed in another tab. Close and reopen supplier returns.',
    );
    expect(screen.getByRole('button', { name: 'Confirm supplier return' })).toBeDisabled();
  });

  it('shows a view-only notice and how many returns the history leaves out', async () => {
    const returns = Array.from({ length: 50 }, (_, n) => ({ ...posted_return, id: `ret_${n}`, reference: `RMA-${n}` }));
    hosted.replies = [() => state({ canManage: false, returns, total_returns: 60 })];
    const { dialog } = await open_dialog();
    await waitFor(() =>
      expect(dialog).toHaveTextContent(
        'Only owners and admins can record or correct supplier returns. Your access is view-only.',
      ),
    );
    expect(dialog).toHaveTextContent('Showing the latest 50 of 60 returns. All returns are included in quantities.');
    expect(screen.getByLabelText('Return reference')).toBeDisabled();
  });
});
