import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { Modal } from '../../ui/Modal';
import { QuickNavDock } from './QuickNavDock';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// A stand-in for the shell: its page selector opens pages, and some pages can go away.
function Shell({ pages = ['dashboard', 'invoices', 'expenses'] }: { pages?: string[] }) {
  const [page, set_page] = useState('dashboard');
  const labels: Record<string, string> = { dashboard: 'Home', invoices: 'Invoices', expenses: 'Expenses' };
  return (
    <>
      <QuickNavDock />
      <select aria-label="Open Ostrabel page" value={page} onChange={(event) => set_page(event.target.value)}>
        <optgroup label="Business">
          <option value="dashboard">Home</option>
        </optgroup>
        <optgroup label="Money">
          {pages
            .filter((id) => id !== 'dashboard')
            .map((id) => (
              <option key={id} value={id}>
                {labels[id]}
              </option>
            ))}
        </optgroup>
      </select>
      <p data-testid="page">{page}</p>
    </>
  );
}

async function open_finder(user: ReturnType<typeof userEvent.setup>) {
  await user.keyboard('{Control>}{Shift>}K{/Shift}{/Control}');
  const finder = screen.getByRole('dialog', { name: 'Go to a Ostrabel page' });
  const search = within(finder).getByPlaceholderText('Search Dashboard, Inventory, Reports…');
  await waitFor(() => expect(search).toHaveFocus());
  return { finder, search };
}

describe('QuickNavDock', () => {
  it('finds a page by its group and label and opens it through the page selector', async () => {
    const user = userEvent.setup();
    render(<Shell />);
    expect(screen.getByRole('group', { name: 'Ostrabel page navigation' })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Find a page' })).toHaveTextContent('Go to Home'));
    const { finder, search } = await open_finder(user);
    expect(within(finder).getByText('QUICK NAVIGATION')).toBeInTheDocument();
    expect(within(finder).getByRole('heading', { name: 'Go anywhere in Ostrabel' })).toBeInTheDocument();
    expect(within(finder).getAllByRole('listitem')).toHaveLength(3);

    await user.type(search, 'money inv');
    const [first] = within(finder)
      .getAllByRole('listitem')
      .map((item) => within(item).getByRole('button'));
    expect(first).toHaveTextContent('Invoices');
    expect(first).toHaveTextContent('Money');
    await user.click(first);
    expect(screen.getByTestId('page')).toHaveTextContent('invoices');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Find a page' })).toHaveTextContent('Invoices'));
  });

  it('says when no page matches and stays open for a page the selector no longer offers', async () => {
    const user = userEvent.setup();
    const { rerender } = render(<Shell />);
    const { finder, search } = await open_finder(user);
    await user.type(search, 'zzz');
    expect(within(finder).getByText('No matching page')).toBeInTheDocument();
    expect(within(finder).getByText('Try a different tool or system page name.')).toBeInTheDocument();
    await user.clear(search);
    rerender(<Shell pages={['dashboard', 'invoices']} />);
    await user.click(within(finder).getByRole('button', { name: /Expenses/ }));
    expect(screen.getByRole('dialog', { name: 'Go to a Ostrabel page' })).toBeInTheDocument();
    expect(screen.getByTestId('page')).toHaveTextContent('dashboard');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('walks the history with Back and Forward', async () => {
    const user = userEvent.setup();
    const back = vi.spyOn(window.history, 'back').mockImplementation(() => undefined);
    const forward = vi.spyOn(window.history, 'forward').mockImplementation(() => undefined);
    render(<Shell />);
    await user.click(screen.getByRole('button', { name: 'Go back to the previous Ostrabel page' }));
    await user.click(screen.getByRole('button', { name: 'Go forward to the next Ostrabel page' }));
    expect(back).toHaveBeenCalledTimes(1);
    expect(forward).toHaveBeenCalledTimes(1);
  });

  it('leaves an open dialog of the page alone', async () => {
    const user = userEvent.setup();
    render(
      <>
        <Shell />
        <Modal title="New Customers" onClose={() => undefined} />
      </>,
    );
    await user.keyboard('{Control>}{Shift>}K{/Shift}{/Control}');
    expect(screen.queryByRole('dialog', { name: 'Go to a Ostrabel page' })).not.toBeInTheDocument();
  });
});
