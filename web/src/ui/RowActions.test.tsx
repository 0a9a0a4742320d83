import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { SearchField, VirtualTable, actions_column, type RowAction } from '.';

afterEach(cleanup);

interface Order {
  id: string;
  number: string;
  reserved: boolean;
  locked: boolean;
}

const ORDERS: Order[] = [
  { id: 'a', number: 'WO-1', reserved: false, locked: false },
  { id: 'b', number: 'WO-2', reserved: true, locked: true },
];

function OrdersTable({ pressed }: { pressed: (what: string) => void }) {
  const actions = (order: Order): (RowAction | null | false)[] => [
    { label: 'Open service', tone: 'primary', onClick: () => pressed(`open ${order.number}`) },
    !order.reserved && { label: 'Reserve parts', onClick: () => pressed(`reserve ${order.number}`) },
    order.reserved ? { label: 'Release', onClick: () => pressed(`release ${order.number}`) } : null,
    {
      label: 'Delete',
      tone: 'danger',
      disabled: order.locked,
      title: order.locked ? 'Release the parts first.' : undefined,
      tutorialId: 'delete-orders',
      onClick: () => pressed(`delete ${order.number}`),
    },
  ];
  return (
    <>
      <SearchField value="" onChange={() => undefined} placeholder="Search..." label="Search orders" />
      <VirtualTable
        label="Orders"
        columns={[{ label: 'Number', render: (order) => order.number }, actions_column(actions)]}
        rows={ORDERS}
        rowKey={(order) => order.id}
      />
    </>
  );
}

const row_of = (number: string) => screen.getByText(number).closest('tr') as HTMLElement;
const buttons_of = (number: string) => within(row_of(number)).getAllByRole('button');

describe('row actions', () => {
  it('show each row its buttons in the order given, leaving out those that do not apply', async () => {
    const pressed = vi.fn();
    render(<OrdersTable pressed={pressed} />);
    expect(screen.getAllByRole('columnheader').map((header) => header.textContent)).toEqual(['Number', 'Actions']);
    expect(buttons_of('WO-1').map((button) => button.textContent)).toEqual(['Open service', 'Reserve parts', 'Delete']);
    expect(buttons_of('WO-2').map((button) => button.textContent)).toEqual(['Open service', 'Release', 'Delete']);
    expect(buttons_of('WO-1').map((button) => button.className)).toEqual([
      'button-primary',
      'button-ghost',
      'button-danger',
    ]);

    const locked = within(row_of('WO-2')).getByRole('button', { name: 'Delete' });
    expect(locked).toBeDisabled();
    expect(locked).toHaveAttribute('title', 'Release the parts first.');
    expect(locked).toHaveAttribute('data-tutorial-id', 'delete-orders');
    expect(within(row_of('WO-1')).getByRole('button', { name: 'Delete' })).not.toHaveAttribute('title');

    await userEvent.click(within(row_of('WO-2')).getByRole('button', { name: 'Release' }));
    await userEvent.click(locked);
    expect(pressed.mock.calls).toEqual([['release WO-2']]);
  });

  it('are reached with the keyboard in their order, past buttons that are off, and pressed with Enter or Space', async () => {
    const pressed = vi.fn();
    const user = userEvent.setup();
    render(<OrdersTable pressed={pressed} />);
    screen.getByRole('searchbox', { name: 'Search orders' }).focus();
    const reached: string[] = [];
    for (let step = 0; step < 5; step += 1) {
      await user.tab();
      const row = (document.activeElement as HTMLElement).closest('tr');
      reached.push(
        `${within(row as HTMLElement).getByRole('cell', { name: /WO-/ }).textContent} ${document.activeElement?.textContent}`,
      );
    }
    expect(reached).toEqual([
      'WO-1 Open service',
      'WO-1 Reserve parts',
      'WO-1 Delete',
      'WO-2 Open service',
      'WO-2 Release',
    ]);
    await user.keyboard('{Enter}');
    await user.tab({ shift: true });
    expect(document.activeElement).toHaveTextContent('Open service');
    await user.keyboard(' ');
    expect(pressed.mock.calls).toEqual([['release WO-2'], ['open WO-2']]);
  });
});
