import { describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { RecordChangedError, create_module_record, list_module_records, update_module_record } from '../../data/store';
import type { RecordData } from '../../data/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import { InventoryPage } from './InventoryPage';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

const data_of = (json: string) => JSON.parse(json) as RecordData;

async function movements() {
  // Oldest first: by the moment each was posted.
  return (await list_module_records(biz.workspace_id, 'stock-movements'))
    .map((row) => data_of(row.data_json))
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

async function open_page() {
  const user = userEvent.setup();
  render(<InventoryPage workspace={biz.workspace} />);
  await waitFor(() => expect(screen.queryByText('Loading inventory…')).not.toBeInTheDocument());
  return user;
}

function row_of(name: string): HTMLElement {
  const cell = within(screen.getByRole('table', { name: 'Inventory items' })).getByText(name);
  return cell.closest('tr') as HTMLElement;
}

const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole('cell')
    .map((cell) => cell.textContent);

describe('inventory page', () => {
  it('adds an item with opening stock, then posts a Use from its Adjust dialog', async () => {
    const user = await open_page();
    expect(screen.getByText('No inventory yet')).toBeInTheDocument();
    await user.click(screen.getAllByRole('button', { name: '+ Add inventory item' })[0]);
    const dialog = await screen.findByRole('dialog', { name: 'Add inventory item' });
    const save = within(dialog).getByRole('button', { name: 'Save inventory item' });
    expect(save).toBeDisabled();
    await user.type(within(dialog).getByLabelText('Item name'), 'Copper pipe');
    await user.clear(within(dialog).getByLabelText('Opening quantity'));
    await user.type(within(dialog).getByLabelText('Opening quantity'), '10');
    await user.clear(within(dialog).getByLabelText('Unit cost (USD)'));
    await user.type(within(dialog).getByLabelText('Unit cost (USD)'), '2.5');
    await user.click(save);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    expect(cells(row_of('Copper pipe')).slice(0, 9)).toEqual([
      '—',
      'Copper pipe',
      '—',
      '10',
      '0',
      '10',
      '0',
      'Healthy',
      '$2.50',
    ]);
    expect(screen.getByText('$25.00')).toBeInTheDocument();
    expect(await movements()).toMatchObject([{ type: 'Correction +', quantity: '10', reference: 'Opening stock' }]);

    await user.click(within(row_of('Copper pipe')).getByRole('button', { name: 'Adjust' }));
    const adjust = await screen.findByRole('dialog', { name: 'Copper pipe' });
    expect(within(adjust).getByText('On hand: 10 · Reserved: 0 · Available: 10')).toBeInTheDocument();
    await user.selectOptions(within(adjust).getByLabelText('Movement type'), 'Use');
    await user.clear(within(adjust).getByLabelText('Quantity'));
    await user.type(within(adjust).getByLabelText('Quantity'), '11');
    await user.click(within(adjust).getByRole('button', { name: 'Post stock movement' }));
    expect(await within(adjust).findByRole('alert')).toHaveTextContent('Only 10 units are currently on hand.');

    await user.clear(within(adjust).getByLabelText('Quantity'));
    expect(within(adjust).getByRole('button', { name: 'Post stock movement' })).toBeDisabled();
    await user.type(within(adjust).getByLabelText('Quantity'), '3');
    await user.click(within(adjust).getByRole('button', { name: 'Post stock movement' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(cells(row_of('Copper pipe'))[3]).toBe('7'));
    const posted = await movements();
    expect(posted.map((movement) => [movement.type, movement.quantity])).toEqual([
      ['Correction +', '10'],
      ['Use', '-3'],
    ]);
    expect(posted[1].source_id).toMatch(/^manual:[0-9a-f-]{36}$/);
  });

  it('keeps a failed edit in its dialog with the message, and saves a count without a movement', async () => {
    const item = await create_module_record(biz.workspace_id, 'inventory', {
      item: 'Valve',
      on_hand: '10',
      reserved: '6',
      reorder_point: '3',
    });
    const user = await open_page();
    await user.click(within(row_of('Valve')).getByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit inventory item' });
    expect(
      within(dialog).getByText(
        '6 units are reserved by inventory operations. Use stock movements or the linked work order to release them.',
      ),
    ).toBeInTheDocument();
    await user.clear(within(dialog).getByLabelText('On-hand quantity'));
    await user.type(within(dialog).getByLabelText('On-hand quantity'), '4');

    // Another window changed the item meanwhile.
    await update_module_record(item.id, { ...data_of(item.data_json), notes: 'counted' }, item.data_json);
    await user.click(within(dialog).getByRole('button', { name: 'Save inventory item' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(new RecordChangedError().message);
    expect(within(dialog).getByLabelText('On-hand quantity')).toHaveValue(4);
    expect(within(dialog).getByRole('button', { name: 'Save inventory item' })).toBeEnabled();
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));

    cleanup();
    const again = await open_page();
    await again.click(within(row_of('Valve')).getByRole('button', { name: 'Edit' }));
    const reopened = await screen.findByRole('dialog', { name: 'Edit inventory item' });
    await again.clear(within(reopened).getByLabelText('On-hand quantity'));
    await again.type(within(reopened).getByLabelText('On-hand quantity'), '4');
    await again.click(within(reopened).getByRole('button', { name: 'Save inventory item' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(cells(row_of('Valve')).slice(3, 8)).toEqual(['4', '4', '0', '3', 'Out of stock']);
    const stored = data_of((await list_module_records(biz.workspace_id, 'inventory'))[0].data_json);
    expect(stored).toMatchObject({ on_hand: '4', reserved: '4', notes: 'counted' });
    expect(await movements()).toEqual([]);
  });

  it('searches, sums the figures and deletes only items without reservations or sales', async () => {
    await create_module_record(biz.workspace_id, 'inventory', {
      item: 'Valve',
      on_hand: '4',
      reserved: '1',
      reorder_point: '3',
      cost: '0.1',
    });
    await create_module_record(biz.workspace_id, 'inventory', {
      item: 'Pipe',
      sku: 'P-9',
      on_hand: '0.2',
      cost: '0.1',
      supplier: 'Harbor',
    });
    await create_module_record(biz.workspace_id, 'inventory', { item: 'Till roll', commerce_used: '1' });
    const user = await open_page();
    expect(screen.getByText('3 items')).toBeInTheDocument();
    expect(screen.getByText('1 units reserved')).toBeInTheDocument();
    expect(screen.getByText('$0.42')).toBeInTheDocument();

    for (const [name, enabled] of [
      ['Valve', false],
      ['Till roll', false],
      ['Pipe', true],
    ] as const) {
      const button = within(row_of(name)).getByRole('button', { name: 'Delete' });
      expect(button.hasAttribute('disabled')).toBe(!enabled);
    }
    expect(within(row_of('Valve')).getByRole('button', { name: 'Delete' })).toHaveAttribute(
      'title',
      'Keep products with reservations or sales history so their stock and returns stay connected.',
    );

    await user.type(screen.getByRole('searchbox', { name: 'Search inventory' }), 'harbor');
    await waitFor(() => expect(screen.getByText('1 items')).toBeInTheDocument());
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(within(row_of('Pipe')).getByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenCalledWith('Delete Pipe? Stock movement history will remain.');
    await waitFor(() => expect(screen.getByText('0 items')).toBeInTheDocument());
    expect(
      (await list_module_records(biz.workspace_id, 'inventory')).map((row) => data_of(row.data_json).item).sort(),
    ).toEqual(['Till roll', 'Valve']);
  });
});
