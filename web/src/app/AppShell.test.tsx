import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {
  create_module_record,
  create_workflow,
  create_workspace,
  list_module_records,
  list_workspaces,
} from '../data/store';
import type { Workspace } from '../data/types';
import { desktop_store } from '../test/desktop_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import { AppShell } from './AppShell';

let host: FakeDesktopHost;

function serve_export(h: FakeDesktopHost) {
  h.handle('export_desktop_backup', (_args, fake) => {
    const db = fake.database();
    const all = (table: string) => db.prepare(`SELECT * FROM ${table}`).all();
    return {
      version: 1,
      exported_at: new Date().toISOString(),
      workspaces: all('workspaces'),
      records: all('module_records'),
      workflows: all('workflows'),
      workflow_runs: all('workflow_runs'),
      settings: all('workspace_settings'),
    };
  });
}

beforeEach(async () => {
  localStorage.clear();
  history.replaceState(null, '', '/');
  host = await desktop_store();
  serve_export(host);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  host.uninstall();
  history.replaceState(null, '', '/');
});

// The page's downloads, each answered by the host's report of how it ended.
function host_saves_downloads(downloads: string[], report: (name: string) => unknown) {
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:copy');
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push(this.download);
    host.emit('desktop-download-finished', report(this.download));
  });
}

async function start(hash = '') {
  history.replaceState(null, '', `/${hash}`);
  const user = userEvent.setup();
  render(<AppShell />);
  await screen.findByRole('navigation', { name: 'Ostrabel navigation' });
  return user;
}

// A change of the address made outside the shell (the user, Back, a link), with its event
// dispatched at once; no event of it is left queued for later.
function change_address(hash: string) {
  act(() => {
    history.pushState(null, '', `/${hash}`);
    window.dispatchEvent(new HashChangeEvent('hashchange'));
  });
}

function sidebar() {
  return within(screen.getByRole('navigation', { name: 'Ostrabel navigation' }));
}

describe('AppShell routing', () => {
  it('writes the first route by replacing the history entry', async () => {
    const workspace = await create_workspace('Northside Electric', 'Plumber');
    const length = history.length;
    await start();
    await waitFor(() => expect(location.hash).toBe(`#page=dashboard&workspace=${workspace.id}`));
    expect(history.length).toBe(length);
    expect(screen.getByRole('heading', { level: 1, name: 'Northside Electric' })).toBeInTheDocument();
    expect(screen.getByText('Currently viewing Northside Electric.')).toBeInTheDocument();
  });

  it('follows an address changed while it starts, and no late event of it once the user moved on', async () => {
    const workspace = await create_workspace('Northside Electric', 'Plumber');
    const user = userEvent.setup();
    render(<AppShell />);
    // The address changes before the shell has written its first route; its event is not heard yet.
    expect(screen.getByRole('heading', { level: 1, name: 'Starting Ostrabel…' })).toBeInTheDocument();
    const invoices = `#page=invoices&workspace=${workspace.id}`;
    history.pushState(null, '', `/${invoices}`);
    expect(await screen.findByRole('heading', { level: 1, name: 'Invoices' })).toBeInTheDocument();
    expect(location.hash).toBe(invoices);

    await user.click(document.querySelector('[data-tutorial-id="nav-contacts"]') as HTMLElement);
    expect(await screen.findByRole('heading', { level: 1, name: 'Customers' })).toBeInTheDocument();
    // The event of the change at start, heard only now, brings nothing back.
    act(() => {
      window.dispatchEvent(new HashChangeEvent('hashchange', { newURL: `${location.origin}/${invoices}` }));
    });
    expect(screen.getByRole('heading', { level: 1, name: 'Customers' })).toBeInTheDocument();
    expect(location.hash).toBe(`#page=contacts&workspace=${workspace.id}`);
  });

  it('shows the Home Services modules of a plumber and opens a module from the sidebar', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    const user = await start();
    const items = () => [...document.querySelectorAll('.sidebar-nav .nav-item')].map((item) => item.textContent);
    expect([...document.querySelectorAll('.nav-group-title')].map((title) => title.textContent)).toEqual([
      'Customers⌄',
      'Sales⌄',
      'Work⌄',
      'Money⌄',
      'Automations⌄',
    ]);
    expect(items()).toEqual([
      'Home',
      'Vision · Job photos',
      'Customers',
      'Guided setup',
      'Switch Center',
      'Company & connections',
      'Reports',
      'Settings',
    ]);
    for (const group of ['Sales', 'Work', 'Money', 'Automations']) {
      await user.click(sidebar().getByRole('button', { name: group }));
    }
    expect(items()).toEqual([
      'Home',
      'Vision · Job photos',
      'Customers',
      'Service Leads',
      'Service Sales Pipeline',
      'Quotes / Estimates',
      'Sales & checkout',
      'Tasks',
      'Schedule',
      'Documents',
      'Intake Forms',
      'Service Jobs',
      'Work Orders',
      'Invoices',
      'Expenses',
      'Parts & Materials',
      'Vendors / Suppliers',
      'Purchase Orders',
      'Stock Movements / Usage',
      'Workflows',
      'Workflow Runs',
      'Guided setup',
      'Switch Center',
      'Company & connections',
      'Reports',
      'Settings',
    ]);
    const customers = document.querySelector('[data-tutorial-id="nav-contacts"]') as HTMLElement;
    await user.click(customers);
    expect(await screen.findByRole('heading', { level: 1, name: 'Customers' })).toBeInTheDocument();
    expect(location.hash).toMatch(/^#page=contacts&workspace=ws_/);
    expect(customers).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('toolbar', { name: 'Daily work tools' })).toBeInTheDocument();
    expect(within(screen.getByRole('toolbar')).getByRole('button', { name: 'Jobs' })).toBeInTheDocument();
    expect(within(screen.getByRole('toolbar')).getByRole('button', { name: 'Schedule' })).toBeInTheDocument();
  });

  it('opens a group the user collapsed when it comes to hold the current page', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    const user = await start();
    const work = () => sidebar().getByRole('button', { name: 'Work' });
    await user.selectOptions(screen.getByLabelText('Open Ostrabel page'), 'tasks');
    expect(await screen.findByRole('heading', { level: 1, name: 'Tasks' })).toBeInTheDocument();
    expect(work()).toHaveAttribute('aria-expanded', 'true');
    // Collapsed by the user on its own page: it stays collapsed there.
    await user.click(work());
    expect(work()).toHaveAttribute('aria-expanded', 'false');
    expect(sidebar().queryByRole('button', { name: 'Tasks' })).not.toBeInTheDocument();
    await user.click(document.querySelector('[data-tutorial-id="nav-contacts"]') as HTMLElement);
    expect(await screen.findByRole('heading', { level: 1, name: 'Customers' })).toBeInTheDocument();
    expect(work()).toHaveAttribute('aria-expanded', 'false');
    // Reached from elsewhere, the current page shows in its group, marked as current.
    await user.selectOptions(screen.getByLabelText('Open Ostrabel page'), 'calendar');
    await waitFor(() => expect(work()).toHaveAttribute('aria-expanded', 'true'));
    expect(sidebar().getByRole('button', { name: 'Schedule' })).toHaveAttribute('aria-current', 'page');
  });

  it('marks the page in the sidebar only after the page itself has changed', async () => {
    const workspace = await create_workspace('Northside Electric', 'Plumber');
    await start(`#page=dashboard&workspace=${workspace.id}`);
    const reports = sidebar().getByRole('button', { name: 'Reports' });
    await waitFor(() =>
      expect(sidebar().getByRole('button', { name: 'Home' })).toHaveAttribute('aria-current', 'page'),
    );
    // Which part of the window each change was made in, in the order the changes were made.
    const order: string[] = [];
    const note = (changes: MutationRecord[]) => {
      for (const change of changes) {
        const element = change.target instanceof Element ? change.target : change.target.parentElement;
        if (element?.closest('.app-main')) order.push('page');
        else if (element?.closest('.app-sidebar')) order.push('sidebar');
      }
    };
    const observer = new MutationObserver(note);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
    change_address(`#page=reports&workspace=${workspace.id}`);
    await waitFor(() => expect(reports).toHaveAttribute('aria-current', 'page'));
    note(observer.takeRecords());
    observer.disconnect();
    expect(order.indexOf('page')).toBeGreaterThanOrEqual(0);
    expect(order.indexOf('page')).toBeLessThan(order.indexOf('sidebar'));
    expect(screen.getByRole('heading', { level: 1, name: 'Reports' })).toBeInTheDocument();
  });

  it('keeps the page selector in the page and navigates through it', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    const user = await start();
    const picker = screen.getByLabelText('Open Ostrabel page');
    expect(picker).toHaveAttribute('data-tutorial-id', 'mobile-page-picker');
    // The mobile header carries the wordmark (logo and name) and the active business.
    const header = picker.closest('header') as HTMLElement;
    expect(header.querySelector('img[src="/ostrabel-logo.webp"]')).not.toBeNull();
    expect(within(header).getByText('Ostrabel')).toBeInTheDocument();
    expect(within(header).getByText('Northside Electric')).toBeInTheDocument();
    await user.selectOptions(picker, 'invoices');
    expect(await screen.findByRole('heading', { level: 1, name: 'Invoices' })).toBeInTheDocument();
  });

  it('shows locked modules and the placeholder page without a business', async () => {
    await start('#page=contacts');
    const contacts = sidebar().getByRole('button', { name: /^Contacts/ });
    expect(contacts).toHaveAttribute('title', 'Create a business to open Contacts');
    expect(contacts).toHaveTextContent('+');
    expect(screen.getByRole('heading', { level: 1, name: 'contacts' })).toBeInTheDocument();
    expect(screen.getByText('No active business · This system page is part of the core platform.')).toBeInTheDocument();
    const switcher = screen.getByRole('combobox', { name: 'ACTIVE BUSINESS' });
    expect(switcher).toBeDisabled();
    expect(switcher).toHaveTextContent('Create a business to begin');
  });

  it('follows the hash, leaving no business active for an unknown id', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    await start();
    change_address('#page=tasks&workspace=ws_missing');
    expect(await screen.findByRole('heading', { level: 1, name: 'tasks' })).toBeInTheDocument();
    expect(screen.getByText('No active business')).toBeInTheDocument();
  });

  it('opens the shop home for a retail business without service tools', async () => {
    await create_workspace('Corner Store', 'Retail Store');
    await start();
    expect(await screen.findByText('YOUR SHOP')).toBeInTheDocument();
    expect(within(screen.getByRole('main')).getByRole('button', { name: /^Purchases/ })).toBeInTheDocument();
    expect(sidebar().getAllByRole('button', { name: 'Shop' })).toHaveLength(1);
  });

  it('shows the start-up failure and still leaves the loading state', async () => {
    host
      .database()
      .exec(
        'DROP TABLE workspace_settings; DROP TABLE workflow_runs; DROP TABLE workflows; DROP TABLE module_records; DROP TABLE workspaces; CREATE VIEW workspaces AS SELECT 1 AS broken WHERE x;',
      );
    await start();
    expect(screen.getByRole('alert')).toHaveTextContent(/no such column/);
  });
});

describe('AppShell businesses', () => {
  it('adds a business and opens its setup page', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    const changed = vi.fn();
    window.addEventListener('ostrabel:location-structure-changed', changed);
    const user = await start();
    await user.click(screen.getByRole('button', { name: '+ Add business' }));
    const dialog = screen.getByRole('dialog', { name: 'Add your business' });
    // The shell behind the dialog, its navigation included, is out of reach while it is open.
    expect(screen.getByRole('navigation', { name: 'Ostrabel navigation' }).closest('[inert]')).not.toBeNull();
    await user.type(within(dialog).getByLabelText('Business name'), 'Harbor Advisors');
    await user.selectOptions(within(dialog).getByLabelText('Business type'), 'Consulting');
    await user.click(within(dialog).getByRole('button', { name: 'Open workspace' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const added = (await list_workspaces()).find((w) => w.name === 'Harbor Advisors') as Workspace;
    await waitFor(() => expect(location.hash).toBe(`#page=setup&workspace=${added.id}`));
    expect(screen.getByRole('combobox', { name: 'ACTIVE BUSINESS' })).toHaveValue(added.id);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener('ostrabel:location-structure-changed', changed);
  });

  it('adds a business from the businesses page and opens its setup page', async () => {
    const first = await create_workspace('Northside Electric', 'Plumber');
    const user = await start(`#page=businesses&workspace=${first.id}`);
    await user.click(await screen.findByRole('button', { name: '+ Add business' }));
    const dialog = screen.getByRole('dialog', { name: 'Add your business' });
    await user.type(within(dialog).getByLabelText('Business name'), 'Harbor Advisors');
    await user.click(within(dialog).getByRole('button', { name: 'Open workspace' }));
    const added = await waitFor(async () => {
      const found = (await list_workspaces()).find((w) => w.name === 'Harbor Advisors');
      expect(found).toBeDefined();
      return found as Workspace;
    });
    await waitFor(() => expect(location.hash).toBe(`#page=setup&workspace=${added.id}`));
  });

  it('adds a business from a locked module item and opens that module', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    const user = await start();
    change_address('#page=dashboard&workspace=ws_missing');
    const locked = document.querySelector('[data-tutorial-id="nav-contacts"]') as HTMLElement;
    expect(locked).toHaveAttribute('title', 'Create a business to open Contacts');
    await user.click(locked);
    const dialog = screen.getByRole('dialog', { name: 'Add your business' });
    await user.type(within(dialog).getByLabelText('Business name'), 'Harbor Advisors');
    await user.selectOptions(within(dialog).getByLabelText('Business type'), 'Consulting');
    await user.click(within(dialog).getByRole('button', { name: 'Create & open Contacts' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Clients' })).toBeInTheDocument();
    await waitFor(() => expect(location.hash).toMatch(/^#page=contacts&workspace=ws_/));
  });

  it('deletes a business only after the typed name and its recovery copy', async () => {
    const keep = await create_workspace('Keep Co', 'Plumber');
    const gone = await create_workspace('Northside Electric', 'Plumber');
    await create_module_record(gone.id, 'contacts', { name: 'Ada' });
    const downloads: string[] = [];
    host_saves_downloads(downloads, (name) => ({ name, path: `/home/u/Downloads/${name}`, ok: true, error: '' }));
    const prompt = vi
      .spyOn(window, 'prompt')
      .mockReturnValueOnce('Northside Electric ')
      .mockReturnValueOnce('Northside Electric');
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const user = await start(`#page=businesses&workspace=${keep.id}`);
    const card = (await screen.findByRole('heading', { name: 'Northside Electric' })).closest('article') as HTMLElement;

    await user.click(within(card).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Business name did not match. Nothing was deleted.'));
    expect(prompt.mock.calls[0][0]).toContain(
      'This will remove 1 record, 0 workflows, 0 workflow runs, and 0 workspace settings.',
    );
    expect(downloads).toEqual([]);
    expect(await list_workspaces()).toHaveLength(2);

    await user.click(within(card).getByRole('button', { name: 'Delete' }));
    await waitFor(async () => expect((await list_workspaces()).map((w) => w.name)).toEqual(['Keep Co']));
    expect(downloads).toHaveLength(1);
    expect(downloads[0]).toMatch(
      /^lindenvale-pre-delete-northside-electric-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.json$/,
    );
    expect(location.hash).toBe(`#page=businesses&workspace=${keep.id}`);
  });

  it('asks once when Delete is pressed twice in a row', async () => {
    const gone = await create_workspace('Northside Electric', 'Plumber');
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:copy');
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue(null);
    await start(`#page=businesses&workspace=${gone.id}`);
    const remove = await screen.findByRole('button', { name: 'Delete' });
    act(() => {
      fireEvent.click(remove);
      fireEvent.click(remove);
    });
    await waitFor(() => expect(prompt).toHaveBeenCalledTimes(1));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(prompt).toHaveBeenCalledTimes(1);
    // Once the first deletion has ended, the button asks again.
    fireEvent.click(remove);
    await waitFor(() => expect(prompt).toHaveBeenCalledTimes(2));
  });

  it('keeps the business when the host reports that the recovery copy was not saved', async () => {
    const gone = await create_workspace('Northside Electric', 'Plumber');
    const downloads: string[] = [];
    host_saves_downloads(downloads, (name) => ({
      name,
      path: '',
      ok: false,
      error: `Could not save ${name} in /home/u/Downloads: Permission denied`,
    }));
    vi.spyOn(window, 'prompt').mockReturnValue('Northside Electric');
    const user = await start(`#page=businesses&workspace=${gone.id}`);
    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      /^The recovery backup could not be saved, so nothing was deleted: Could not save lindenvale-pre-delete-northside-electric-.*\.json in \/home\/u\/Downloads: Permission denied$/,
    );
    expect(downloads).toHaveLength(1);
    expect(await list_workspaces()).toHaveLength(1);
  });

  it('keeps the business when the recovery copy cannot be saved', async () => {
    const gone = await create_workspace('Northside Electric', 'Plumber');
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      throw new Error('Out of memory');
    });
    vi.spyOn(window, 'prompt').mockReturnValue('Northside Electric');
    const user = await start(`#page=businesses&workspace=${gone.id}`);
    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The recovery backup could not be saved, so nothing was deleted: Out of memory',
    );
    expect(await list_workspaces()).toHaveLength(1);
  });
});

describe('AppShell start', () => {
  it('finishes the follow-up of a save that a stopped page left', async () => {
    const workspace = await create_workspace('Northside Electric', 'Plumber');
    await create_workflow({
      workspace_id: workspace.id,
      name: 'Kickoff',
      trigger_module: 'pipeline',
      trigger_field: 'stage',
      trigger_value: 'Won',
      action_type: 'create_task',
      action_config_json: '{"task":"Schedule kickoff"}',
      enabled: 1,
    });
    const deal = await create_module_record(workspace.id, 'pipeline', { stage: 'Won' });
    host
      .database()
      .prepare('INSERT INTO workspace_settings VALUES (?, ?, ?)')
      .run(
        workspace.id,
        'lindenvale.save-intent.left.v1',
        JSON.stringify({
          module_id: 'pipeline',
          record_id: deal.id,
          before: '{"stage":"Proposal"}',
          after: '{"stage":"Won"}',
          page: 'a-page-that-is-gone',
          at: '2026-01-01T00:00:00.000Z',
        }),
      );
    await start();
    await waitFor(async () => expect(await list_module_records(workspace.id, 'tasks')).toHaveLength(1));
    await waitFor(() =>
      expect(host.database().prepare('SELECT count(*) FROM workspace_settings').pluck().get()).toBe(0),
    );
  });
});

describe('AppShell search, page finder and Tutorial Mode', () => {
  it('marks every sidebar item the tour leads to, and names the marks a closed section holds', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    await start();
    for (const page of ['dashboard', 'vision', 'contacts', 'switch-center', 'businesses', 'reports', 'settings']) {
      expect(document.querySelector(`.sidebar-nav [data-tutorial-id="nav-${page}"]`), page).not.toBeNull();
    }
    const money = [...document.querySelectorAll('.nav-group')].find((group) =>
      group.textContent?.startsWith('Money'),
    ) as HTMLElement;
    expect(money.getAttribute('data-tutorial-holds')?.split(' ')).toContain('nav-invoices');
  });

  it('opens a record found in another business on its page in that business', async () => {
    const plumbing = await create_workspace('Northside Plumbing', 'Plumber');
    const consulting = await create_workspace('Harbor Advisory', 'Consulting');
    await create_module_record(consulting.id, 'contacts', { name: 'Grace Hopper', phone: '(555) 010-2030' });
    const user = await start(`#page=dashboard&workspace=${plumbing.id}`);
    await user.keyboard('{Control>}k{/Control}');
    const dialog = await screen.findByRole('dialog', { name: 'Search Ostrabel' });
    await user.click(within(dialog).getByRole('checkbox', { name: 'All my businesses' }));
    await user.type(within(dialog).getByRole('combobox', { name: 'Search records and pages' }), '5550102030');
    const result = await within(dialog).findByText('Harbor Advisory · Clients');
    await user.click(result);
    await user.click(within(dialog).getByRole('button', { name: 'Open Clients' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Clients' })).toBeInTheDocument();
    await waitFor(() => expect(location.hash).toBe(`#page=contacts&workspace=${consulting.id}`));
    expect(screen.queryByRole('dialog', { name: 'Search Ostrabel' })).not.toBeInTheDocument();
  });

  it('keeps the open service order above every page of its business and closes it when deleted', async () => {
    const plumbing = await create_workspace('Northside Plumbing', 'Plumber');
    const other = await create_workspace('Harbor Heating', 'Plumber');
    await create_module_record(plumbing.id, 'work-orders', { number: 'WO-42', status: 'Scheduled' });
    const user = await start(`#page=work-orders&workspace=${plumbing.id}`);
    const row = (await screen.findByText('WO-42')).closest('tr') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: 'Open service' }));
    expect(screen.getByRole('region', { name: 'Active technician job' })).toHaveTextContent('WO-42 · Scheduled');

    change_address(`#page=jobs&workspace=${plumbing.id}`);
    await waitFor(() => expect(document.querySelector('[data-tutorial-page="jobs"]')).not.toBeNull());
    expect(screen.queryByRole('table', { name: 'Work orders' })).toBeNull();
    expect(screen.getByText('ACTIVE TECHNICIAN JOB')).toBeInTheDocument();

    change_address(`#page=jobs&workspace=${other.id}`);
    await waitFor(() => expect(screen.queryByText('ACTIVE TECHNICIAN JOB')).toBeNull());

    change_address(`#page=work-orders&workspace=${plumbing.id}`);
    expect(await screen.findByText('ACTIVE TECHNICIAN JOB')).toBeInTheDocument();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const listed = (await screen.findByText('WO-42', { selector: 'td' })).closest('tr') as HTMLElement;
    await user.click(within(listed).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('ACTIVE TECHNICIAN JOB')).toBeNull());
    expect(await list_module_records(plumbing.id, 'work-orders')).toHaveLength(0);
  });

  it('opens a page from the page finder through the page selector', async () => {
    await create_workspace('Northside Plumbing', 'Plumber');
    const user = await start();
    await user.keyboard('{Control>}{Shift>}K{/Shift}{/Control}');
    const finder = await screen.findByRole('dialog', { name: 'Go to a Ostrabel page' });
    await user.type(within(finder).getByPlaceholderText('Search Dashboard, Inventory, Reports…'), 'money inv');
    const [first] = within(finder).getAllByRole('listitem');
    expect(first).toHaveTextContent('InvoicesMoney');
    await user.click(within(first).getByRole('button'));
    expect(await screen.findByRole('heading', { level: 1, name: 'Invoices' })).toBeInTheDocument();
    expect(location.hash).toMatch(/^#page=invoices&workspace=ws_/);
  });

  it('starts the tour from the toolbar and keeps its place for each business', async () => {
    const plumbing = await create_workspace('Northside Plumbing', 'Plumber');
    const consulting = await create_workspace('Harbor Advisory', 'Consulting');
    const user = await start(`#page=contacts&workspace=${plumbing.id}`);
    await user.click(within(screen.getByRole('toolbar')).getByRole('button', { name: 'Tutorial' }));
    await waitFor(() => expect(screen.getByText(/^TUTORIAL MODE · 1 OF \d+$/)).toBeInTheDocument());
    await waitFor(() => expect(location.hash).toMatch(/^#page=dashboard&/));
    await user.click(sidebar().getByRole('button', { name: 'Reports' }));
    await waitFor(() => expect(document.querySelector('.tutorial-card h2')).toHaveTextContent('Reports'));

    // Another business has a tour of its own, not started.
    await user.selectOptions(screen.getByLabelText('ACTIVE BUSINESS'), consulting.id);
    await screen.findByRole('heading', { level: 1, name: 'Harbor Advisory' });
    expect(document.querySelector('.tutorial-card')).toBeNull();
    await user.selectOptions(screen.getByLabelText('ACTIVE BUSINESS'), plumbing.id);
    await waitFor(() => expect(document.querySelector('.tutorial-card h2')).toHaveTextContent('Reports'));
    expect(Object.keys(localStorage).filter((key) => key.startsWith('ostrabel.tutorial.v2.device%3Adevice_'))).toEqual([
      expect.stringMatching(new RegExp(`\\.${plumbing.id}$`)),
    ]);
  });
});
