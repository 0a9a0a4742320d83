import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import * as store from '../../data/store';
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import type { Workspace } from '../../data/types';
import { runtime_profile_texts } from '../../shell/runtime_profile';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';
import { check_backup_bundle, type BackupBundle } from '../bundle';
import type { BackupFileSteps } from './backup_files';
import { SettingsPage } from './SettingsPage';

const at = '2026-03-04T09:15:02.123Z';
const bakery: Workspace = { id: 'ws_a', name: 'Harbor Bakery', industry: 'Bakery', created_at: at };
const shop: Workspace = { id: 'ws_s', name: 'Corner Shop', industry: 'Retail Store', created_at: at };
const profile = runtime_profile_texts('browser-dev');

const sound: BackupBundle = {
  version: 1,
  exported_at: at,
  workspaces: [bakery],
  records: [],
  workflows: [],
  workflow_runs: [],
  settings: [],
};

function fake_steps(events: string[]): BackupFileSteps {
  return {
    save_backup_file: async (name) => {
      events.push(`save ${name}`);
    },
    // The whole bundle checked before asking, as in the browser.
    open_file: async (source) => ({
      bytes: await (source as Blob).arrayBuffer(),
      bundle: check_backup_bundle(JSON.parse(await (source as Blob).text())),
    }),
    restore_file: async () => {
      events.push('restore');
    },
    confirm: () => true,
    now: () => new Date(at),
  };
}

let host: FakeDesktopHost | null = null;
beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
});

describe('settings page', () => {
  it('shows its panels in order, with the browser texts', () => {
    render(<SettingsPage workspace={null} canManageBackups onRestored={() => undefined} profile={profile} />);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Settings');
    expect(screen.getByText('SYSTEM')).toBeInTheDocument();
    expect(screen.getByText(profile.settingsSubtitle)).toBeInTheDocument();
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual([
      'Tutorial Mode',
      'Business currency',
      'Backup settings',
      'Export backup',
      'Restore backup',
      'Privacy',
    ]);
    expect(screen.getByText('Create or select a business to choose its currency.')).toBeInTheDocument();
    expect(
      screen.getByText('Automatic folder backups are available in the downloaded desktop app.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Set up automatic desktop backups' })).toBeNull();
    expect(screen.getByText(profile.privacy)).toBeInTheDocument();
  });

  it('sends the tutorial events, and in the desktop opens the backups panel', async () => {
    host = install_fake_desktop_host();
    const heard: string[] = [];
    const events = [
      'ostrabel:tutorial-start',
      'ostrabel:tutorial-resume',
      'ostrabel:tutorial-restart',
      'ostrabel:tutorial-off',
      'ostrabel:open-backups',
    ];
    const listener = (event: Event) => heard.push(event.type);
    for (const name of events) window.addEventListener(name, listener);
    try {
      render(<SettingsPage workspace={null} canManageBackups onRestored={() => undefined} profile={profile} />);
      for (const name of [
        'Start tutorial',
        'Resume tutorial',
        'Restart tutorial',
        'Turn tutorial off',
        'Set up automatic desktop backups',
      ]) {
        await userEvent.click(screen.getByRole('button', { name }));
      }
      expect(heard).toEqual(events);
    } finally {
      for (const name of events) window.removeEventListener(name, listener);
    }
  });

  it('offers service tools to a shop only', () => {
    const { rerender } = render(
      <SettingsPage workspace={bakery} canManageBackups onRestored={() => undefined} profile={profile} />,
    );
    expect(screen.queryByText('Service tools')).toBeNull();
    rerender(<SettingsPage workspace={shop} canManageBackups onRestored={() => undefined} profile={profile} />);
    expect(screen.getByText('Service tools')).toBeInTheDocument();
  });

  it('reads, normalises and saves the business currency', async () => {
    await set_workspace_setting('ws_a', 'currency', ' eur ');
    render(<SettingsPage workspace={bakery} canManageBackups onRestored={() => undefined} profile={profile} />);
    const select = screen.getByLabelText('Currency');
    await waitFor(() => expect(select).toHaveValue('EUR'));
    expect(within(select).getAllByRole('option')).toHaveLength(7);
    await userEvent.selectOptions(select, 'JPY');
    await userEvent.click(screen.getByRole('button', { name: 'Save currency' }));
    expect(await screen.findByText('Harbor Bakery will use JPY for money displays.')).toBeInTheDocument();
    expect(await get_workspace_setting('ws_a', 'currency')).toBe('JPY');

    vi.spyOn(store, 'set_workspace_setting').mockRejectedValueOnce(new Error('Storage is full.'));
    await userEvent.click(screen.getByRole('button', { name: 'Save currency' }));
    expect(await screen.findByText('Currency was not saved: Storage is full.')).toBeInTheDocument();
  });

  it('shows a failed currency read, and drops a read overtaken by another business', async () => {
    const dental: Workspace = { id: 'ws_d', name: 'Cedar Dental', industry: 'Dentist', created_at: at };
    let answer_bakery: (value: string | null) => void = () => undefined;
    const read = vi.spyOn(store, 'get_workspace_setting').mockImplementation((workspace_id) => {
      if (workspace_id === 'ws_a') return new Promise((resolve) => (answer_bakery = resolve));
      if (workspace_id === 'ws_d') return Promise.resolve('GBP');
      return Promise.reject(new Error(''));
    });
    const { rerender } = render(
      <SettingsPage workspace={bakery} canManageBackups onRestored={() => undefined} profile={profile} />,
    );
    rerender(<SettingsPage workspace={dental} canManageBackups onRestored={() => undefined} profile={profile} />);
    await waitFor(() => expect(screen.getByLabelText('Currency')).toHaveValue('GBP'));
    expect(read).toHaveBeenCalledTimes(2);
    // The first business's answer arrives last and is dropped.
    await act(async () => answer_bakery('MXN'));
    expect(screen.getByLabelText('Currency')).toHaveValue('GBP');

    rerender(
      <SettingsPage
        workspace={{ ...bakery, id: 'ws_x' }}
        canManageBackups
        onRestored={() => undefined}
        profile={profile}
      />,
    );
    expect(await screen.findByText('The saved currency could not be read.')).toBeInTheDocument();
  });

  it("keeps the full backup the owner's", async () => {
    const events: string[] = [];
    render(
      <SettingsPage
        workspace={bakery}
        canManageBackups={false}
        onRestored={() => undefined}
        profile={profile}
        steps={fake_steps(events)}
      />,
    );
    expect(screen.getByRole('button', { name: 'Export backup' })).toBeDisabled();
    expect(screen.getByLabelText('Choose backup file')).toBeDisabled();
    expect(screen.getByText('Only the company owner can export the complete company backup.')).toBeInTheDocument();
    expect(screen.getByText('Only the company owner can restore the complete company backup.')).toBeInTheDocument();
    expect(events).toEqual([]);
  });

  it('exports, then restores a chosen file and hands over to the shell', async () => {
    const events: string[] = [];
    const restored = vi.fn();
    render(
      <SettingsPage
        workspace={bakery}
        canManageBackups
        onRestored={restored}
        profile={profile}
        steps={fake_steps(events)}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Export backup' }));
    await waitFor(() => expect(events).toEqual(['save lindenvale-backup-2026-03-04.json']));

    const chooser = screen.getByLabelText<HTMLInputElement>('Choose backup file');
    await userEvent.upload(chooser, new File([JSON.stringify(sound)], 'backup.json', { type: 'application/json' }));
    expect(await screen.findByText('Restore complete: 1 businesses and 0 records recovered.')).toBeInTheDocument();
    expect(restored).toHaveBeenCalledTimes(1);
    expect(events.slice(1)).toEqual(['save lindenvale-pre-restore-recovery-2026-03-04T09-15-02-123Z.json', 'restore']);
    await waitFor(() => expect(chooser.value).toBe(''));

    await userEvent.upload(chooser, new File(['not json'], 'notes.json', { type: 'application/json' }));
    expect(await screen.findByText(/^Restore failed: /)).toBeInTheDocument();
    expect(restored).toHaveBeenCalledTimes(1);
  });
});
