import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, list_module_records } from '../../data/store';
import type { RecordData } from '../../data/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import { register_shared_inventory_service } from '../inventory_mode';
import { PurchaseOrdersPage } from './PurchaseOrdersPage';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

afterEach(() => {
  register_shared_inventory_service(null);
});

const data_of = (json: string) => JSON.parse(json) as RecordData;
const stored = async (module: string): Promise<RecordData[]> =>
  (await list_module_records(biz.workspace_id, module)).map((row) => ({ id: row.id, ...data_of(row.data_json) }));

async function open_page() {
  const user = userEvent.setup();
  render(<PurchaseOrdersPage workspace={biz.workspace} />);
  await waitFor(() => expect(screen.queryByText('Loading purchase orders…')).not.toBeInTheDocument());
  return user;
}

function order_row(text: string): HTMLElement {
  return within(screen.getByRole('table', { name: 'Purchase orders' }))
    .getByText(text)
    .closest('tr') as HTMLElement;
}

describe('purchase orders page', () => {
  it('builds a planned order for a low item, creates it and receives it into stock', async () => {
    await create_module_record(biz.workspace_id, 'vendors', { name: 'Harbor Supply' });
    const item = await create_module_record(biz.workspace_id, 'inventory', {
      item: 'Copper pipe',
      sku: 'CP-1',
      on_hand: '2',
      reorder_point: '5',
      cost: '1.25',
      supplier: 'harbor supply ',
      pack_size: '4',
      purchase_unit: 'bundle',
    });
    await create_module_record(biz.workspace_id, 'work-orders', {
      number: 'WO-1',
      status: 'Scheduled',
      inventory_lines_json: JSON.stringify([{ id: 'l1', inventory_id: item.id, quantity: 3 }]),
    });
    const user = await open_page();
    expect(screen.getByText('No purchase orders yet')).toBeInTheDocument();
    const planner = screen.getByRole('region', { name: 'Procurement Planner' });
    expect(within(planner).getByText('Review stock to reorder.')).toBeInTheDocument();
    expect(within(planner).getByText('Immediate shortage: 1')).toBeInTheDocument();
    expect(screen.getByText('1 work orders considered')).toBeInTheDocument();

    await user.click(within(planner).getByRole('button', { name: 'Build PO · harbor supply' }));
    const dialog = await screen.findByRole('dialog', { name: 'Review planned purchase order' });
    expect(within(dialog).getByLabelText('Vendor')).toHaveValue('Harbor Supply');
    expect(within(dialog).getByLabelText('Notes')).toHaveValue(
      'Procurement Planner · planned for WO-1 · preferred supplier: harbor supply',
    );
    // Work demand 3 + reorder point 5 - available 2 = 6, in packs of 4: 8 units, 2 packs.
    expect(within(dialog).getByLabelText('Packs')).toHaveValue(2);
    expect(within(dialog).getByText('8 stock units · bundle · $10.00')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Create purchase order' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    const [order] = await stored('purchase-orders');
    expect(order).toMatchObject({ vendor: 'Harbor Supply', status: 'Ordered', total: '10.00', received_at: '' });
    expect(order.number).toMatch(/^PO-\d{8}-\d{6}$/);
    expect(within(order_row(order.number)).getByText('8 / 8')).toBeDefined();
    expect(screen.getByText('Stock needs are covered.')).toBeInTheDocument();

    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(within(order_row(order.number)).getByRole('button', { name: 'Receive delivery' }));
    expect(confirm).toHaveBeenCalledWith(
      'Receive the full order into stock? Partial delivery and protected recovery require signing in to the website.',
    );
    await waitFor(() => expect(within(order_row(order.number)).getByText('Received')).toBeInTheDocument());
    expect(within(order_row(order.number)).getByText('0 / 8')).toBeInTheDocument();
    const line_id = (JSON.parse(order.line_items_json) as { id: string }[])[0].id;
    expect(await stored('stock-movements')).toMatchObject([
      {
        type: 'Receive',
        quantity: '8',
        source_id: `purchase-order:${order.id}:${line_id}`,
        notes: 'Received from Harbor Supply',
        reference: order.number,
      },
    ]);
    expect((await stored('inventory'))[0]).toMatchObject({ on_hand: '10', cost: '1.25' });

    // A received order offers its history, which posts nothing locally, and can no longer be deleted.
    const history = within(order_row(order.number)).getByRole('button', { name: 'Receipt history' });
    confirm.mockClear();
    await user.click(history);
    expect(confirm).not.toHaveBeenCalled();
    expect(within(order_row(order.number)).getByRole('button', { name: 'Delete' })).toBeDisabled();
    expect(await stored('stock-movements')).toHaveLength(1);
  });

  it('shows a failed receive in an alert', async () => {
    await create_module_record(biz.workspace_id, 'purchase-orders', {
      number: 'PO-7',
      vendor: 'Harbor',
      status: 'Ordered',
      line_items_json: '{broken',
    });
    const user = await open_page();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    await user.click(within(order_row('PO-7')).getByRole('button', { name: 'Receive delivery' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Purchase order line items are invalid.'));
  });

  it('opens the hosted dialogs: receiving in shared mode, supplier bills and returns with their sign-in text', async () => {
    await create_module_record(biz.workspace_id, 'purchase-orders', {
      number: 'PO-8',
      vendor: 'Harbor',
      status: 'Ordered',
    });
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: 'Supplier bills & payments' }));
    const bills = await screen.findByRole('dialog', { name: 'Supplier bills & payments' });
    expect(within(bills).getByRole('alert')).toHaveTextContent(
      'Sign in on the website to track shared supplier bills.',
    );
    await user.click(within(bills).getByRole('button', { name: 'Close' }));
    await user.click(within(order_row('PO-8')).getByRole('button', { name: 'Return stock' }));
    expect(await screen.findByRole('dialog', { name: 'Return stock to supplier' })).toHaveTextContent(
      'Sign in on the website to track shared supplier bills.',
    );
    await user.keyboard('{Escape}');

    register_shared_inventory_service({
      uses_shared_inventory: () => true,
      stock_adjust: vi.fn(),
      product: vi.fn(),
      job_billing: vi.fn(),
    });
    const confirm = vi.spyOn(window, 'confirm');
    await user.click(within(order_row('PO-8')).getByRole('button', { name: 'Receive delivery' }));
    expect(await screen.findByRole('dialog', { name: 'Receive delivered quantities' })).toBeInTheDocument();
    expect(confirm).not.toHaveBeenCalled();
  });

  it('deletes an unreceived order after confirmation', async () => {
    await create_module_record(biz.workspace_id, 'purchase-orders', {
      number: 'PO-9',
      vendor: 'Harbor',
      status: 'Ordered',
    });
    const user = await open_page();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(within(order_row('PO-9')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.getByText('No purchase orders yet')).toBeInTheDocument());
    expect(await stored('purchase-orders')).toEqual([]);
  });
});
