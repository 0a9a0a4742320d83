// The home page's profile panel, its wizard and the Start Here guide over a stored business.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, get_workspace_setting, set_workspace_setting } from '../../data/store';
import type { Workspace } from '../../data/types';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { create_business } from '../businesses/create_business';
import { BusinessDnaPanel } from './BusinessDnaPanel';

let host: FakeDesktopHost;
let business: Workspace;

beforeEach(async () => {
  host = await desktop_store();
  business = await create_business({
    name: 'Northside Electric',
    industry: 'Plumber',
    team_size: 'Solo',
    goal_id: 'visibility',
  });
});

afterEach(() => {
  cleanup();
  host.uninstall();
});

describe('BusinessDnaPanel', () => {
  it('shows the profile written at creation, its focus and the playbook with one stage to start', async () => {
    render(<BusinessDnaPanel business={business} navigate={vi.fn()} />);
    expect(await screen.findByRole('heading', { name: 'Northside Electric operating profile' })).toBeTruthy();
    expect(screen.getByText('Home Services operating sequence')).toBeTruthy();
    expect(screen.getAllByText('START HERE').filter((node) => node.classList.contains('tag'))).toHaveLength(1);
    const focus = screen.getByRole('heading', { name: 'Recommended operating focus' }).parentElement as HTMLElement;
    expect(within(focus).getAllByRole('button').length).toBeLessThanOrEqual(4);
  });

  it('ticks the first move from a real contact and hides the guide for good', async () => {
    const user = userEvent.setup();
    render(<BusinessDnaPanel business={business} navigate={vi.fn()} />);
    expect(await screen.findByText('0 of 3 complete')).toBeTruthy();
    await create_module_record(business.id, 'contacts', { name: 'Ada Park' });
    expect(await screen.findByText('1 of 3 complete')).toBeTruthy();
    expect(screen.getByText('Detected from real contact record.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'View Contacts →' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Hide Start Here' }));
    expect(await get_workspace_setting(business.id, 'business.start-here.v1')).toBe('dismissed');
    expect(screen.queryByText('1 of 3 complete')).toBeNull();
    cleanup();
    render(<BusinessDnaPanel business={business} navigate={vi.fn()} />);
    await screen.findByRole('heading', { name: 'Northside Electric operating profile' });
    expect(screen.queryByRole('region', { name: 'Start Here' })).toBeNull();
  });

  it('updates the focus through the three wizard steps', async () => {
    const user = userEvent.setup();
    render(<BusinessDnaPanel business={business} navigate={vi.fn()} />);
    await user.click(await screen.findByRole('button', { name: 'Edit business profile' }));
    expect(screen.getByText('Step 1 of 3')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.click(screen.getByRole('button', { name: 'Improve cash flow' }));
    await user.click(screen.getByRole('button', { name: 'Cash collection' }));
    await user.click(screen.getByRole('button', { name: 'Update Business DNA' }));
    expect(await screen.findByRole('button', { name: /Invoices\s*Protect cash flow →/ })).toBeTruthy();
    const saved = JSON.parse((await get_workspace_setting(business.id, 'business.dna.v1')) ?? '{}');
    expect(saved.focus_modules).toEqual(['invoices', 'pipeline', 'tasks']);
  });

  it('keeps the wizard and its answers open when the save fails', async () => {
    const user = userEvent.setup();
    render(<BusinessDnaPanel business={business} navigate={vi.fn()} />);
    await user.click(await screen.findByRole('button', { name: 'Edit business profile' }));
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.click(screen.getByRole('button', { name: 'Improve cash flow' }));
    host
      .database()
      .exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON workspace_settings WHEN NEW.setting_key = 'business.dna.v1' BEGIN SELECT RAISE(ABORT, 'disk is full'); END;",
      );
    await user.click(screen.getByRole('button', { name: 'Update Business DNA' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/^Business DNA was not saved: .*disk is full/);
    expect(screen.getByRole('button', { name: 'Improve cash flow' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('offers the set-up when the business has no readable profile', async () => {
    await set_workspace_setting(business.id, 'business.dna.v1', 'not json');
    render(<BusinessDnaPanel business={business} navigate={vi.fn()} />);
    expect(
      await screen.findByRole('heading', { name: 'Teach Ostrabel how this business actually runs.' }),
    ).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Set up Business DNA' })).toBeTruthy();
  });
});
