// My Work in the shell, as a user meets it: the launcher and its badge, quick add, Done and
// the way to the full Tasks page.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {
  RECORD_CHANGED_MESSAGE,
  create_module_record,
  create_workspace,
  list_module_records,
  update_module_record,
} from '../data/store';
import { AppShell } from './AppShell';
import { desktop_store } from '../test/desktop_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import { in_time_zone, local } from '../test/time_zone';

in_time_zone();

let host: FakeDesktopHost;

beforeEach(async () => {
  // Only the clock is fixed: timers and animation frames run as usual.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(local(2025, 3, 6, 10));
  localStorage.clear();
  history.replaceState(null, '', '/');
  host = await desktop_store();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  host.uninstall();
  history.replaceState(null, '', '/');
});

async function start() {
  const user = userEvent.setup();
  render(<AppShell />);
  await screen.findByRole('navigation', { name: 'Ostrabel navigation' });
  return user;
}

async function open_panel(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole('button', { name: /^My Work/ }));
  const dialog = await screen.findByRole('dialog', { name: 'My Work task queue' });
  await waitFor(() => expect(within(dialog).queryByText('Refreshing your work queue…')).toBeNull());
  return within(dialog);
}

describe('My Work', () => {
  it('shows no launcher without a business, nor in a retail shop', async () => {
    await start();
    expect(screen.queryByRole('button', { name: /^My Work/ })).toBeNull();
    cleanup();
    await create_workspace('Corner Boutique', 'Retail Store');
    await start();
    await screen.findByRole('heading', { level: 1, name: 'Corner Boutique' });
    expect(screen.queryByRole('button', { name: /^My Work/ })).toBeNull();
  });

  it('badges a task due today, lists it under Attention and clears it with Done', async () => {
    const workspace = await create_workspace('Northside Plumbing', 'Plumber');
    await create_module_record(workspace.id, 'tasks', {
      task: 'Call supplier',
      due_date: '2025-03-06',
      priority: 'High',
      status: 'To Do',
      assigned_to: 'Owner',
    });
    await create_module_record(workspace.id, 'tasks', { task: 'Someday', status: 'To Do' });
    const user = await start();
    expect(await screen.findByLabelText('1 tasks need attention')).toHaveTextContent('1');
    const panel = await open_panel(user);
    expect(panel.getByText('Northside Plumbing · 2 open tasks')).toBeInTheDocument();
    expect(panel.getByRole('button', { name: 'Attention 1', pressed: true })).toBeInTheDocument();
    const card = panel.getByText('Call supplier').closest('li') as HTMLElement;
    expect(within(card).getByText('Due today')).toBeInTheDocument();
    expect(within(card).getByText('No related record · Owner')).toBeInTheDocument();
    expect(within(card).getByText('Due Mar 6')).toBeInTheDocument();
    expect(panel.queryByText('Someday')).toBeNull();

    await user.click(within(card).getByRole('button', { name: '✓ Done' }));
    expect(await panel.findByText('No tasks in this view.')).toBeInTheDocument();
    expect(panel.getByText('Nothing overdue or due today.')).toBeInTheDocument();
    expect(screen.queryByLabelText('1 tasks need attention')).toBeNull();
    const stored = (await list_module_records(workspace.id, 'tasks')).map((row) => JSON.parse(row.data_json));
    expect(stored.find((data) => data.task === 'Call supplier')?.status).toBe('Done');
  });

  it('quick-adds a task without a due date and shows it under All open', async () => {
    await create_workspace('Northside Plumbing', 'Plumber');
    const user = await start();
    const panel = await open_panel(user);
    const add = panel.getByRole('button', { name: '+ Add' });
    expect(add).toBeDisabled();
    await user.type(panel.getByLabelText('Quick add'), '  Order fittings ');
    await user.selectOptions(panel.getByLabelText('Quick task due date'), 'No due date');
    await user.click(add);
    const card = (await panel.findByText('Order fittings')).closest('li') as HTMLElement;
    expect(panel.getByRole('button', { name: 'All open 1', pressed: true })).toBeInTheDocument();
    expect(within(card).getByText('Unscheduled')).toBeInTheDocument();
    expect(within(card).getByText('No due date')).toBeInTheDocument();
    expect(panel.getByLabelText('Quick add')).toHaveValue('');
  });

  it('refuses Done on a task changed elsewhere and keeps it', async () => {
    const workspace = await create_workspace('Northside Plumbing', 'Plumber');
    const task = await create_module_record(workspace.id, 'tasks', { task: 'Call supplier', due_date: '2025-03-05' });
    const user = await start();
    const panel = await open_panel(user);
    await update_module_record(
      task.id,
      { task: 'Call supplier', due_date: '2025-03-05', assigned_to: 'Ana' },
      task.data_json,
    );
    await user.click(panel.getByRole('button', { name: '✓ Done' }));
    expect(await panel.findByRole('alert')).toHaveTextContent(RECORD_CHANGED_MESSAGE);
    const [stored] = await list_module_records(workspace.id, 'tasks');
    expect(JSON.parse(stored.data_json)).toEqual({ task: 'Call supplier', due_date: '2025-03-05', assigned_to: 'Ana' });
  });

  it('opens the full Tasks page through the page selector and closes', async () => {
    await create_workspace('Northside Plumbing', 'Plumber');
    const user = await start();
    const panel = await open_panel(user);
    await user.click(panel.getByRole('button', { name: 'Open full Tasks →' }));
    await waitFor(() => expect(location.hash).toMatch(/^#page=tasks&/));
    expect(screen.queryByRole('dialog', { name: 'My Work task queue' })).toBeNull();
  });
});
