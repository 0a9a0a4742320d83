import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, create_workspace } from '../../data/store';
import type { Workspace } from '../../data/types';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { renew_emptied_fields } from '../../ui/emptied_fields';
import { Modal } from '../../ui/Modal';
import { GlobalSearch } from './GlobalSearch';
import { forget_search_reads } from './search_reads';

let host: FakeDesktopHost;
let plumbing: Workspace;
let boutique: Workspace;

beforeEach(async () => {
  forget_search_reads();
  host = await desktop_store();
  plumbing = await create_workspace('Northside Plumbing', 'Plumber');
  boutique = await create_workspace('Corner Boutique', 'Boutique');
});

afterEach(() => {
  cleanup();
  host.uninstall();
});

function seed_contacts(workspace: Workspace, names: string[]) {
  const insert = host
    .database()
    .prepare(
      "INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, 'contacts', ?, '', '')",
    );
  names.forEach((name, i) => insert.run(`rec_${workspace.id}_${i}`, workspace.id, JSON.stringify({ name })));
}

function selects_of(module_id: string): number {
  return host.calls.filter(
    (call) => call.cmd === 'sql.select' && (call.args.values as unknown[] | undefined)?.[1] === module_id,
  ).length;
}

// From now on, each read of a module's records is answered by `answer`, handed the bridge's own
// read; the function answered puts the bridge back.
function reads_of(module_id: string, answer: (read: () => Promise<unknown>) => Promise<unknown>): () => void {
  const bridge = window.__OSTRABEL_HOST__!;
  const invoke = bridge.invoke.bind(bridge);
  bridge.invoke = (cmd, args) =>
    cmd === 'sql.select' && (args?.values as unknown[] | undefined)?.[1] === module_id
      ? answer(() => invoke(cmd, args))
      : invoke(cmd, args);
  return () => {
    bridge.invoke = invoke;
  };
}

function show(navigate = vi.fn(), businesses: Workspace[] = [plumbing, boutique], active = plumbing.id) {
  const view = render(<GlobalSearch businesses={businesses} activeBusinessId={active} navigate={navigate} />);
  return { navigate, user: userEvent.setup(), ...view };
}

async function open_with_keys(user: ReturnType<typeof userEvent.setup>) {
  await user.keyboard('{Control>}k{/Control}');
  const dialog = await screen.findByRole('dialog', { name: 'Search Ostrabel' });
  await within(dialog).findByText('Search all tools in this business. Try a customer name or invoice number.');
  return dialog;
}

/** The shown results (the tool selector's options are options too). */
function results(dialog: HTMLElement): HTMLElement[] {
  return within(within(dialog).getByRole('listbox', { name: 'Search results' })).queryAllByRole('option');
}

function query_field() {
  return screen.getByRole('combobox', { name: 'Search records and pages' });
}

describe('GlobalSearch', () => {
  it('finds a phone number by its digits, shows the record and opens its page', async () => {
    await create_module_record(plumbing.id, 'contacts', { name: 'Renée O’Brien', phone: '(555) 010-2030' });
    const { navigate, user } = show();
    const launcher = screen.getByRole('button', { name: 'Search Ostrabel records and pages' });
    expect(launcher).toHaveTextContent('Search customers, jobs, invoices, appointments…');
    const dialog = await open_with_keys(user);
    expect(within(dialog).getByText('Northside Plumbing')).toBeInTheDocument();
    // The card keeps its top where it opened as results appear under the field.
    expect(dialog).toHaveClass('modal-card', 'global-search-dialog', 'anchored-top');
    expect(query_field()).toHaveFocus();

    await user.type(query_field(), '5550102030');
    const results = within(dialog).getByRole('listbox', { name: 'Search results' });
    expect(within(dialog).getByText('1 match')).toBeInTheDocument();
    const [option] = within(results).getAllByRole('option');
    expect(option).toHaveTextContent('Renée O’Brien');
    expect(option).toHaveTextContent('Northside Plumbing · Customers');
    expect(option).toHaveTextContent('Phone: (555) 010-2030');

    await user.keyboard('{Enter}');
    expect(within(dialog).getByRole('button', { name: '← Back to results' })).toBeInTheDocument();
    expect(within(dialog).getByText('(555) 010-2030')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Open Customers' }));
    expect(navigate).toHaveBeenCalledWith(plumbing.id, 'contacts');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(launcher).toHaveFocus());
  });

  it('shows 60 of 61 matches, counts fewer, and says when nothing matches', async () => {
    seed_contacts(plumbing, [
      ...Array.from({ length: 59 }, (_, i) => `Pat Doe ${i}`),
      'Pat Doe Zephyr',
      'Pat Doe Zephyrine',
    ]);
    seed_contacts(boutique, ['Pat Elsewhere']);
    const { user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'pat doe');
    expect(results(dialog)).toHaveLength(60);
    expect(within(dialog).getByText('More than 60 matches — refine your search to see more.')).toBeInTheDocument();

    await user.type(query_field(), ' zephyr');
    expect(within(dialog).getByText('2 matches')).toBeInTheDocument();
    await user.type(query_field(), 'ine');
    expect(within(dialog).getByText('1 match')).toBeInTheDocument();
    await user.clear(query_field());
    await user.type(query_field(), 'nobody by this name');
    expect(within(dialog).getByText('0 matches')).toBeInTheDocument();
    expect(
      within(dialog).getByText(
        'No matching records. Try another name, number, or tool. Refresh if you just changed a record.',
      ),
    ).toBeInTheDocument();
  });

  it('in a window drawn without compositing, searches as typed again after the query is emptied', async () => {
    seed_contacts(plumbing, ['Pat Doe', 'Pat Moore', 'Casey Doe']);
    document.documentElement.classList.add('plain-effects');
    const stop = renew_emptied_fields(document);
    try {
      const { user } = show();
      const dialog = await open_with_keys(user);
      await user.type(query_field(), 'pat');
      expect(within(dialog).getByText('2 matches')).toBeInTheDocument();

      await user.keyboard('{Backspace}{Backspace}{Backspace}');
      expect(query_field()).toHaveValue('');
      expect(results(dialog)).toHaveLength(0);
      expect(
        within(dialog).getByText('Search all tools in this business. Try a customer name or invoice number.'),
      ).toBeInTheDocument();
      // The field keeps its name, its hint and the keyboard.
      expect(query_field()).toHaveAttribute('placeholder', 'Name, email, invoice number, address, status…');
      expect(query_field()).toHaveFocus();

      await user.type(query_field(), 'doe');
      expect(query_field()).toHaveValue('doe');
      expect(within(dialog).getByText('2 matches')).toBeInTheDocument();
      await user.clear(query_field());
      await user.type(query_field(), 'casey');
      expect(within(dialog).getByText('1 match')).toBeInTheDocument();
      expect(results(dialog)[0]).toHaveTextContent('Casey Doe');
    } finally {
      stop();
      document.documentElement.classList.remove('plain-effects');
    }
  });

  it('moves the selection through 60 shown of more matches, never to the 61st', async () => {
    seed_contacts(
      plumbing,
      Array.from({ length: 61 }, (_, i) => `Pat Doe ${String(i + 1).padStart(2, '0')}`),
    );
    const { user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'pat doe');
    expect(within(dialog).getByText('More than 60 matches — refine your search to see more.')).toBeInTheDocument();
    const selected = () => results(dialog).findIndex((option) => option.getAttribute('aria-selected') === 'true');
    expect(selected()).toBe(0);
    await user.keyboard('{ArrowDown}');
    expect(selected()).toBe(1);
    expect(query_field()).toHaveAttribute('aria-activedescendant', results(dialog)[1].id);
    await user.keyboard('{ArrowDown}'.repeat(65));
    expect(selected()).toBe(59);
    expect(results(dialog)[59]).toHaveTextContent('Pat Doe 60');
    expect(within(dialog).queryByText('Pat Doe 61')).not.toBeInTheDocument();
    await user.keyboard('{ArrowUp}{Enter}');
    expect(within(dialog).getByRole('button', { name: '← Back to results' })).toBeInTheDocument();
    expect(within(dialog).getAllByText('Pat Doe 59').length).toBeGreaterThan(0);
  });

  it('keeps its rows on the page as the results change, and the keys move over the new results', async () => {
    seed_contacts(plumbing, ['Pat Doe Ash', 'Pat Doe Birch', 'Pat Doe Cedar', 'Pat Dow Elm', 'Pat Dow Fir']);
    const { user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'pat do');
    const before = results(dialog);
    expect(before.map((option) => option.querySelector('strong')?.textContent)).toEqual([
      'Pat Doe Ash',
      'Pat Doe Birch',
      'Pat Doe Cedar',
      'Pat Dow Elm',
      'Pat Dow Fir',
    ]);

    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(before[2]).toHaveAttribute('aria-selected', 'true');

    // The new results are written into the rows already there, and the first is selected again.
    await user.type(query_field(), 'w');
    const after = results(dialog);
    const titles = () => results(dialog).map((option) => option.querySelector('strong')?.textContent);
    expect(titles()).toEqual(['Pat Dow Elm', 'Pat Dow Fir']);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).toBe(before[1]);
    expect(after[0]).toHaveTextContent('Northside Plumbing · Customers');
    expect(after.map((option) => option.getAttribute('aria-selected'))).toEqual(['true', 'false']);
    expect(query_field()).toHaveAttribute('aria-activedescendant', after[0].id);
    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(after.map((option) => option.getAttribute('aria-selected'))).toEqual(['false', 'true']);
    expect(query_field()).toHaveAttribute('aria-activedescendant', after[1].id);

    // One letter less: the two rows stay, and three are added after them.
    await user.keyboard('{Backspace}');
    expect(titles()).toEqual(['Pat Doe Ash', 'Pat Doe Birch', 'Pat Doe Cedar', 'Pat Dow Elm', 'Pat Dow Fir']);
    expect(results(dialog).slice(0, 2)).toEqual(after);
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}{Enter}');
    const detail = within(dialog).getByRole('region', { name: 'Pat Dow Elm' });
    expect(within(detail).getByText('Northside Plumbing · Customers')).toBeInTheDocument();
  });

  it('moves the selection with the arrow keys, stopping at the ends, and opens a page at once', async () => {
    seed_contacts(plumbing, ['Settings helper']);
    const { navigate, user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'settings');
    const options = () => results(dialog);
    expect(options().map((option) => option.getAttribute('aria-selected'))).toEqual(['true', 'false']);
    await user.keyboard('{ArrowUp}');
    expect(options()[0]).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(options()[1]).toHaveAttribute('aria-selected', 'true');
    expect(options()[1]).toHaveTextContent('Settings and backups');
    expect(options()[1]).toHaveTextContent('Northside Plumbing · Pages · Open page');
    expect(query_field()).toHaveAttribute('aria-activedescendant', options()[1].id);
    // A new query selects the first result again.
    await user.type(query_field(), ' ');
    expect(options()[0]).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{ArrowDown}{Enter}');
    expect(navigate).toHaveBeenCalledWith(plumbing.id, 'settings');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('names a module that could not be read and still shows the rest', async () => {
    seed_contacts(plumbing, ['Ada Lovelace']);
    const restore = reads_of('invoices', () => Promise.reject('disk I/O error'));
    const { user } = show();
    const dialog = await open_with_keys(user);
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'Some results could not load: Northside Plumbing: Invoices. Retry to refresh them.',
    );
    await user.type(query_field(), 'ada');
    expect(results(dialog)[0]).toHaveTextContent('Ada Lovelace');

    restore();
    await user.click(within(dialog).getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(within(dialog).queryByRole('alert')).not.toBeInTheDocument());
  });

  it('searches every business when asked, and filters by tool', async () => {
    seed_contacts(plumbing, ['Ada Lovelace']);
    seed_contacts(boutique, ['Ada Byron']);
    const { user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'ada');
    expect(results(dialog)).toHaveLength(1);

    const tools = within(dialog).getByRole('combobox', { name: 'Filter search by tool' });
    await user.selectOptions(tools, 'contacts');
    await user.click(within(dialog).getByRole('checkbox', { name: 'All my businesses' }));
    expect(tools).toHaveValue('');
    expect(within(dialog).getByText('Your available businesses')).toBeInTheDocument();
    await waitFor(() => expect(results(dialog)).toHaveLength(2));
    expect(within(dialog).getByText('Corner Boutique · Contacts')).toBeInTheDocument();
    // One option per tool with entries, by its label in order; pages are not a tool.
    const labels = within(tools)
      .getAllByRole('option')
      .map((option) => option.textContent);
    expect(labels[0]).toBe('All tools and pages');
    expect(labels.slice(1)).toEqual([...labels.slice(1)].sort((a, b) => (a ?? '').localeCompare(b ?? '')));
    expect(labels).not.toContain('Pages');

    await user.selectOptions(tools, 'contacts');
    expect(results(dialog)).toHaveLength(2);
  });

  it('reads again only after the business changed, on Refresh and when the window regains focus', async () => {
    seed_contacts(plumbing, ['Ada Lovelace']);
    const { user } = show();
    await open_with_keys(user);
    expect(selects_of('contacts')).toBe(1);
    await user.keyboard('{Escape}');
    await open_with_keys(user);
    expect(selects_of('contacts')).toBe(1);
    await user.keyboard('{Escape}');

    await create_module_record(plumbing.id, 'contacts', { name: 'Grace Hopper' });
    const dialog = await open_with_keys(user);
    expect(selects_of('contacts')).toBe(2);
    await user.type(query_field(), 'grace');
    expect(results(dialog)[0]).toHaveTextContent('Grace Hopper');

    await user.click(within(dialog).getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(selects_of('contacts')).toBe(3));
    fireEvent.focus(window);
    await waitFor(() => expect(selects_of('contacts')).toBe(4));
  });

  it('keeps its results while Refresh reads everything again, and shows the new ones at once when read', async () => {
    seed_contacts(plumbing, ['Ada Lovelace', 'Ada Byron']);
    const { user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'ada');
    expect(within(dialog).getByText('2 matches')).toBeInTheDocument();

    // A record changes behind the search's back; the read of a later module is held.
    host
      .database()
      .prepare('UPDATE module_records SET data_json = ? WHERE id = ?')
      .run(JSON.stringify({ name: 'Ada King' }), `rec_${plumbing.id}_1`);
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    let held_read_asked = false;
    const restore = reads_of('pipeline', (read) => {
      held_read_asked = true;
      return held.then(read);
    });
    try {
      await user.click(within(dialog).getByRole('button', { name: 'Refresh' }));
      // The customers are read again by now; what was shown stays until every record is.
      await waitFor(() => expect(held_read_asked).toBe(true));
      expect(within(dialog).getByText('Searching your available records…')).toBeInTheDocument();
      expect(within(dialog).getByRole('button', { name: 'Refresh' })).toBeDisabled();
      expect(results(dialog).map((option) => option.querySelector('strong')?.textContent)).toEqual([
        'Ada Byron',
        'Ada Lovelace',
      ]);

      // What is typed meanwhile is answered from what is shown, then from the records read again.
      await user.type(query_field(), ' king');
      expect(results(dialog)).toHaveLength(0);
      expect(within(dialog).getByText('Searching your available records…')).toBeInTheDocument();
      expect(within(dialog).queryByText(/No matching records/)).not.toBeInTheDocument();
      release();
      await waitFor(() => expect(within(dialog).getByText('1 match')).toBeInTheDocument());
      expect(results(dialog).map((option) => option.querySelector('strong')?.textContent)).toEqual(['Ada King']);
      expect(within(dialog).getByRole('button', { name: 'Refresh' })).toBeEnabled();
    } finally {
      restore();
      release();
    }
  });

  it('after a Refresh whose read of a module failed, names it and shows the rest', async () => {
    seed_contacts(plumbing, ['Ada Lovelace']);
    await create_module_record(plumbing.id, 'tasks', { task: 'Ada follow-up' });
    const { user } = show();
    const dialog = await open_with_keys(user);
    await user.type(query_field(), 'ada');
    expect(within(dialog).getByText('2 matches')).toBeInTheDocument();

    const restore = reads_of('contacts', () => Promise.reject('disk I/O error'));
    try {
      await user.click(within(dialog).getByRole('button', { name: 'Refresh' }));
      expect(await within(dialog).findByRole('alert')).toHaveTextContent(
        'Some results could not load: Northside Plumbing: Customers. Retry to refresh them.',
      );
      expect(within(dialog).getByText('1 match')).toBeInTheDocument();
      expect(results(dialog)[0]).toHaveTextContent('Ada follow-up');
    } finally {
      restore();
    }
  });

  it('opens over an open dialog of the page, and closing it goes back to that dialog', async () => {
    seed_contacts(plumbing, ['Ada Lovelace']);
    const closed_page_dialog = vi.fn();
    const { user } = show();
    render(
      <Modal title="New Customers" onClose={closed_page_dialog}>
        <input aria-label="Customer name" autoFocus />
      </Modal>,
    );
    const page_dialog = screen.getByRole('dialog', { name: 'New Customers' });
    expect(screen.getByLabelText('Customer name')).toHaveFocus();

    const search = await open_with_keys(user);
    expect(query_field()).toHaveFocus();
    await user.type(query_field(), 'ada');
    expect(results(search)[0]).toHaveTextContent('Ada Lovelace');
    // The page's dialog is behind the search until it closes.
    expect(page_dialog.closest('[inert]')).not.toBeNull();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Search Ostrabel' })).not.toBeInTheDocument();
    expect(closed_page_dialog).not.toHaveBeenCalled();
    expect(page_dialog.closest('[inert]')).toBeNull();
    await waitFor(() => expect(screen.getByLabelText('Customer name')).toHaveFocus());
  });

  it('says so when there is no business to search, and sends the help event from its Help button', async () => {
    const help = vi.fn();
    window.addEventListener('lindenvale:open-help', help);
    const { user } = show(vi.fn(), [], '');
    await user.click(screen.getByRole('button', { name: 'Help' }));
    expect(help).toHaveBeenCalledTimes(1);
    window.removeEventListener('lindenvale:open-help', help);
    await user.click(screen.getByRole('button', { name: 'Search Ostrabel records and pages' }));
    expect(await screen.findByText('Choose a business to search')).toBeInTheDocument();
  });
});
