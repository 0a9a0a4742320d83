// The page finder over the shell's own page selector for a plumbing business: the words people
// look for pages by find the page that holds them.
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { modules_for_industry } from '../data/catalogue';
import type { Workspace } from '../data/types';
import { QuickNavDock } from '../shell/help/QuickNavDock';
import { MobileHeader } from './MobileHeader';
import { navigation_groups } from './navigation_groups';

afterEach(cleanup);

const business: Workspace = {
  id: 'ws-1',
  name: 'Northside Plumbing',
  industry: 'Plumber',
  created_at: '2025-01-01T00:00:00.000Z',
};

describe('page finder', () => {
  it.each([
    ['books', 'Expenses'],
    ['payments', 'Invoices'],
    ['dispatch', 'Schedule'],
    ['backup', 'Settings'],
    ['collections', 'Reports'],
    ['import', 'Switch Center'],
  ])('finds %j on the %s page', async (query, page) => {
    const user = userEvent.setup();
    render(
      <>
        <QuickNavDock />
        <MobileHeader
          active={business}
          page="dashboard"
          groups={navigation_groups(modules_for_industry('Plumber'))}
          memberMode={false}
          onNavigate={() => {}}
        />
      </>,
    );
    await user.click(screen.getByRole('button', { name: 'Find a page' }));
    const finder = screen.getByRole('dialog', { name: 'Go to a Ostrabel page' });
    await user.type(within(finder).getByPlaceholderText('Search Dashboard, Inventory, Reports…'), query);
    await waitFor(() => expect(within(finder).queryByText('No matching page')).not.toBeInTheDocument());
    const found = within(finder)
      .getAllByRole('button')
      .map((button) => button.querySelector('strong')?.textContent)
      .filter(Boolean);
    expect(found).toContain(page);
  });
});
