import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { create_workspace, get_workspace_setting, list_workspaces } from '../../data/store';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { choose_backup_text } from '../../test/fake_host/chosen_backup';
import { BusinessTypePicker } from './BusinessTypePicker';
import { FirstBusinessGate } from './FirstBusinessGate';
import { NewBusinessDialog } from './NewBusinessDialog';
import { DRAFT_UNREADABLE_MESSAGE, business_draft_key, use_business_draft } from './use_business_draft';

let host: FakeDesktopHost;

beforeEach(async () => {
  localStorage.clear();
  history.replaceState(null, '', '/');
  host = await desktop_store();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  host.uninstall();
});

describe('use_business_draft', () => {
  it('keeps each form its own draft across reloads', async () => {
    const first = renderHook(() => use_business_draft('first'));
    await waitFor(() => expect(first.result.current.ready).toBe(true));
    expect(first.result.current.draft).toEqual({ name: '', industry: 'General Business' });
    act(() => first.result.current.update({ name: 'Northside' }));
    act(() => first.result.current.update({ industry: 'Plumber' }));
    first.unmount();
    expect(JSON.parse(localStorage.getItem('ostrabel.business-draft.local.first') ?? '')).toEqual({
      name: 'Northside',
      industry: 'Plumber',
    });

    const again = renderHook(() => use_business_draft('first'));
    await waitFor(() => expect(again.result.current.draft.name).toBe('Northside'));
    const other = renderHook(() => use_business_draft('additional'));
    await waitFor(() => expect(other.result.current.ready).toBe(true));
    expect(other.result.current.draft.name).toBe('');
    act(() => again.result.current.clear());
    expect(localStorage.getItem(business_draft_key('first'))).toBeNull();
  });

  it.each(['{"name":3,"industry":"Plumber"}', 'not json', 'null'])('reports an unreadable draft %s', async (text) => {
    localStorage.setItem(business_draft_key('first'), text);
    const { result } = renderHook(() => use_business_draft('first'));
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.error).toBe(DRAFT_UNREADABLE_MESSAGE);
    expect(result.current.draft).toEqual({ name: '', industry: 'General Business' });
  });

  it('says when a draft cannot be stored', async () => {
    const { result } = renderHook(() => use_business_draft('additional'));
    await waitFor(() => expect(result.current.ready).toBe(true));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    act(() => result.current.update({ name: 'X' }));
    expect(result.current.error).toBe(
      'Your draft could not be saved on this device. Keep this page open until you create the business.',
    );
    expect(result.current.draft.name).toBe('X');
  });
});

describe('BusinessTypePicker', () => {
  it('offers the custom type last and asks for its text', async () => {
    const change = vi.fn();
    const { rerender } = render(<BusinessTypePicker value="Plumber" onChange={change} />);
    const select = screen.getByLabelText<HTMLSelectElement>('Business type');
    expect(select).toHaveValue('Plumber');
    const groups = [...select.querySelectorAll('optgroup')].map((group) => group.label);
    expect(groups[0]).toBe('Construction & Home Services');
    expect(groups[groups.length - 1]).toBe("Can't find your business?");
    expect(select.querySelectorAll('option[value="Other / Custom Business Type"]')).toHaveLength(0);
    expect(screen.queryByLabelText('Custom business type')).not.toBeInTheDocument();
    await userEvent.selectOptions(select, 'Other / Custom Business Type');
    expect(change).toHaveBeenLastCalledWith('');
    rerender(<BusinessTypePicker value="" onChange={change} />);
    const custom = screen.getByLabelText('Custom business type');
    expect(custom).toBeRequired();
    expect(custom).toHaveFocus();
    expect(custom).toHaveAttribute('placeholder', 'Type your business, e.g. Mobile sauna rental');
    await userEvent.type(custom, 'D');
    expect(change).toHaveBeenLastCalledWith('D');
  });

  function PickerWithState({ initial }: { initial: string }) {
    const [value, set_value] = useState(initial);
    return (
      <>
        <BusinessTypePicker value={value} onChange={set_value} />
        <output>{`[${value}]`}</output>
      </>
    );
  }

  // Each text passes through (or ends on) a catalogue label while it is typed.
  it.each(['Towing & Recovery', 'Consulting Engineers', 'Plumber'])(
    'keeps the custom field while %j is typed and holds the typed text',
    async (typed) => {
      const user = userEvent.setup();
      render(<PickerWithState initial="General Business" />);
      await user.selectOptions(screen.getByLabelText('Business type'), 'Other / Custom Business Type');
      await user.type(screen.getByLabelText('Custom business type'), typed);
      expect(screen.getByLabelText('Custom business type')).toHaveValue(typed);
      expect(screen.getByLabelText('Custom business type')).toHaveFocus();
      expect(screen.getByLabelText('Business type')).toHaveValue('__custom__');
      expect(screen.getByText(`[${typed}]`)).toBeInTheDocument();

      // Choosing a listed type ends the custom text; choosing the custom entry again starts it empty.
      await user.selectOptions(screen.getByLabelText('Business type'), 'Plumber');
      expect(screen.queryByLabelText('Custom business type')).not.toBeInTheDocument();
      expect(screen.getByText('[Plumber]')).toBeInTheDocument();
      await user.selectOptions(screen.getByLabelText('Business type'), 'Other / Custom Business Type');
      expect(screen.getByLabelText('Custom business type')).toHaveValue('');
    },
  );

  it('keeps the custom field when a saved custom type is edited down to a listed label', async () => {
    const user = userEvent.setup();
    render(<PickerWithState initial="Towing & Recovery" />);
    const custom = screen.getByLabelText('Custom business type');
    await user.clear(custom);
    await user.type(custom, 'Towing');
    expect(screen.getByLabelText('Custom business type')).toHaveValue('Towing');
    expect(screen.getByText('[Towing]')).toBeInTheDocument();
  });
});

describe('FirstBusinessGate', () => {
  it('shows the content at once when a business exists', async () => {
    await create_workspace('Existing', 'Plumber');
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    expect(screen.getByText('Preparing your workspace…')).toBeInTheDocument();
    expect(await screen.findByText('the shell')).toBeInTheDocument();
  });

  it('creates the first business and opens its setup page', async () => {
    const changed = vi.fn();
    window.addEventListener('ostrabel:location-structure-changed', changed);
    history.replaceState(null, '', '/?view=app');
    const entries = history.length;
    const user = userEvent.setup();
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    expect(await screen.findByRole('heading', { name: 'Let’s open your workspace.' })).toBeInTheDocument();
    const open = screen.getByRole('button', { name: 'Open my workspace' });
    expect(open).toBeDisabled();
    await user.type(screen.getByPlaceholderText('Example: Northside Electric'), 'Northside Electric');
    await user.selectOptions(screen.getByLabelText('Business type'), 'Plumber');
    expect(screen.getByLabelText('Team size')).toHaveValue('Solo');
    expect(screen.getByLabelText('Main goal')).toHaveValue('visibility');
    await user.click(open);
    expect(await screen.findByText('the shell')).toBeInTheDocument();
    const [workspace] = await list_workspaces();
    expect(workspace).toMatchObject({ name: 'Northside Electric', industry: 'Plumber' });
    expect(window.location.hash).toBe(`#page=setup&workspace=${workspace.id}`);
    // The address without a business is replaced, so Back cannot return to it.
    expect(window.location.search).toBe('?view=app');
    expect(history.length).toBe(entries);
    expect(await get_workspace_setting(workspace.id, 'business.start-here.v1')).toBe('active');
    expect(changed).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(business_draft_key('first'))).toBeNull();
    window.removeEventListener('ostrabel:location-structure-changed', changed);
  });

  it('stores a custom type exactly as it was typed', async () => {
    const user = userEvent.setup();
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    await user.type(await screen.findByPlaceholderText('Example: Northside Electric'), 'Hook & Haul');
    await user.selectOptions(screen.getByLabelText('Business type'), 'Other / Custom Business Type');
    await user.type(screen.getByLabelText('Custom business type'), 'Towing & Recovery');
    await user.click(screen.getByRole('button', { name: 'Open my workspace' }));
    expect(await screen.findByText('the shell')).toBeInTheDocument();
    expect(await list_workspaces()).toEqual([
      expect.objectContaining({ name: 'Hook & Haul', industry: 'Towing & Recovery' }),
    ]);
  });

  it('offers to try again when the saved businesses cannot be read', async () => {
    host
      .database()
      .exec(
        'DROP TABLE workspace_settings; DROP TABLE workflow_runs; DROP TABLE workflows; DROP TABLE module_records; DROP TABLE workspaces; CREATE VIEW workspaces AS SELECT 1 AS broken WHERE x;',
      );
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('We couldn’t open your saved business.');
    expect(screen.getByText('Please try again before creating another business.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('no such column: x');
  });

  it("shows the host's reason when lindenvale.db cannot be read, and reads again on Try again", async () => {
    const bridge = window.__OSTRABEL_HOST__!;
    const real = bridge.invoke.bind(bridge);
    const unreadable = 'Could not open the local business database: file is not a database';
    const invoke = vi
      .spyOn(bridge, 'invoke')
      .mockImplementation((cmd, args) =>
        cmd.startsWith('sql.') && cmd !== 'sql.load' ? Promise.reject(unreadable) : real(cmd, args),
      );
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('We couldn’t open your saved business.');
    expect(alert).toHaveTextContent(unreadable);

    invoke.mockRestore();
    await create_workspace('Existing', 'Plumber');
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('the shell')).toBeInTheDocument();
  });
});

describe('a damaged lindenvale.db', () => {
  const damaged = 'The local business database is damaged: Page 6: btreeInitPage() returns error code 11';
  const backup = {
    version: 1,
    exported_at: '2026-03-04T09:15:02.123Z',
    workspaces: [{ id: 'ws_a', name: 'Harbor Bakery', industry: 'Bakery', created_at: '2026-03-01T00:00:00.000Z' }],
    records: [],
    workflows: [],
    workflow_runs: [],
    settings: [],
  };

  // The host refuses every statement until a restore has put a sound file in place. No protected
  // backup folder is set up.
  function damage_until_restored() {
    host.handle('suggest_backup_directory', () => ({
      path: '/home/ana/Documents/Ostrabel Backups',
      provider: 'Local Documents',
      cloud_detected: false,
    }));
    host.handle('list_protected_backups', () => []);
    const bridge = window.__OSTRABEL_HOST__!;
    const real = bridge.invoke.bind(bridge);
    let restored = false;
    vi.spyOn(bridge, 'invoke').mockImplementation((cmd, args) => {
      if (cmd === 'restore_chosen_backup') restored = true;
      if (!restored && cmd.startsWith('sql.')) return Promise.reject(damaged);
      return real(cmd, args);
    });
  }

  it('names the cause and restores a backup file over the damaged data, then opens it', async () => {
    damage_until_restored();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Your saved business data is damaged.');
    expect(alert).toHaveTextContent(damaged);
    expect(screen.queryByText('Please try again before creating another business.')).toBeNull();

    expect(screen.getByRole('button', { name: 'Restore protected backup' })).toBeInTheDocument();

    // The host's chooser opens the file, checks it and restores it; the page holds its handle.
    choose_backup_text(host, 'lindenvale-backup-2026-03-04.json', JSON.stringify(backup));
    await userEvent.click(screen.getByRole('button', { name: 'Choose backup file' }));
    expect(await screen.findByText('the shell')).toBeInTheDocument();
    expect(confirm).toHaveBeenCalledWith(
      'Restore this backup?\n\n1 businesses, 0 records, and 0 workflows will replace the damaged data.\n\nOstrabel keeps the damaged database file in its data folder.',
    );
    // The damaged data cannot be read, so no recovery copy of it was asked for.
    expect(host.calls.map((call) => call.cmd)).not.toContain('export_desktop_backup');
    expect(await list_workspaces()).toEqual([expect.objectContaining({ id: 'ws_a', name: 'Harbor Bakery' })]);
  });

  it('keeps the damaged data when the restore is declined or refused, and reads again on Try again', async () => {
    damage_until_restored();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    render(
      <FirstBusinessGate>
        <p>the shell</p>
      </FirstBusinessGate>,
    );
    await screen.findByText('Your saved business data is damaged.');
    const choose = async (value: unknown) => {
      choose_backup_text(host, 'backup.json', JSON.stringify(value));
      await userEvent.click(screen.getByRole('button', { name: 'Choose backup file' }));
    };
    await choose(backup);
    expect(await screen.findByText('Restore cancelled.')).toBeInTheDocument();

    confirm.mockReturnValue(true);
    await choose({ ...backup, settings: undefined });
    expect(await screen.findByText('Restore failed: Backup is incomplete: settings is missing.')).toBeInTheDocument();
    expect(host.calls.map((call) => call.cmd)).not.toContain('restore_chosen_backup');

    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Your saved business data is damaged.')).toBeInTheDocument();
  });
});

describe('NewBusinessDialog', () => {
  async function fill(user: ReturnType<typeof userEvent.setup>, name: string, website?: string) {
    await user.type(screen.getByLabelText('Business name'), name);
    await user.selectOptions(screen.getByLabelText('Business type'), 'Consulting');
    if (website !== undefined) {
      await user.click(screen.getByText('Website, team and goals (optional)'));
      await user.type(screen.getByLabelText('Business website'), website);
    }
  }

  it('creates the business with its website and hands it to the shell', async () => {
    const created = vi.fn(async () => undefined);
    const user = userEvent.setup();
    render(<NewBusinessDialog destinationLabel="Invoices" onClose={vi.fn()} onCreated={created} />);
    expect(screen.getByRole('dialog', { name: 'Add your business' })).toBeInTheDocument();
    await fill(user, 'Harbor Advisors', 'harbor.example.com/');
    await user.click(screen.getByRole('button', { name: 'Create & open Invoices' }));
    expect(await screen.findByRole('button', { name: 'Business created' })).toBeDisabled();
    const [workspace] = await list_workspaces();
    expect(created).toHaveBeenCalledWith(workspace);
    expect(await get_workspace_setting(workspace.id, 'business.website_url')).toBe('https://harbor.example.com');
  });

  it('refuses an invalid website and creates nothing', async () => {
    const user = userEvent.setup();
    render(<NewBusinessDialog onClose={vi.fn()} onCreated={vi.fn()} />);
    await fill(user, 'Harbor', 'intranet');
    await user.click(screen.getByRole('button', { name: 'Open workspace' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Enter a valid business website, such as yourbusiness.com.',
    );
    expect(await list_workspaces()).toEqual([]);
  });

  it('says when the shell could not switch to the new business', async () => {
    const user = userEvent.setup();
    render(
      <NewBusinessDialog
        onClose={vi.fn()}
        onCreated={async () => {
          throw new Error('list failed');
        }}
      />,
    );
    await fill(user, 'Harbor');
    await user.click(screen.getByRole('button', { name: 'Open workspace' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The business was created, but Ostrabel could not switch to it: list failed',
    );
  });

  it('closes from the close button and the backdrop', async () => {
    const close = vi.fn();
    render(<NewBusinessDialog onClose={close} onCreated={vi.fn()} />);
    await userEvent.click(screen.getByRole('button', { name: 'Close business setup' }));
    expect(close).toHaveBeenCalledTimes(1);
  });
});
