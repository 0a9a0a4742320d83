import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import { ProtectedBackupsRoot } from './ProtectedBackupsRoot';
import { ProtectedBackups, file_size_text, type ProtectedBackupsDeps } from './protected/protected_backups';
import { DEFAULT_PROTECTION_SETTINGS, save_protection_settings } from './protected/protection_settings';
import type { ProtectedBackupFile, ProtectedStore } from './protected/protected_store';

const FOLDER = '/home/ana/Documents/Ostrabel Backups';
const files: ProtectedBackupFile[] = [
  {
    name: 'lindenvale-auto-2-0a1b2c3d4e5f.ldvbackup',
    path: `${FOLDER}/b`,
    modified_ms: 1_772_000_000_000,
    size: 2_560,
  },
  { name: 'lindenvale-auto-1-0a1b2c3d4e5f.ldvbackup', path: `${FOLDER}/a`, modified_ms: 1_771_000_000_000, size: 900 },
];

function engine_with(desktop: boolean): ProtectedBackups {
  const store: ProtectedStore = {
    suggest: async () => ({ path: FOLDER, provider: 'Local Documents', cloud_detected: false }),
    list: async () => files,
    write_snapshot: () => Promise.reject(new Error('not in this test')),
    test: () => Promise.reject(new Error('not in this test')),
    restore: () => Promise.reject(new Error('not in this test')),
    read: () => Promise.reject(new Error('not in this test')),
    read_latest: () => Promise.reject(new Error('not in this test')),
  };
  const deps: ProtectedBackupsDeps = {
    is_desktop: () => desktop,
    store,
    chosen_files: {
      open: () => Promise.reject(new Error('not in this test')),
      restore: () => Promise.reject(new Error('not in this test')),
      forget: async () => undefined,
    },
    restore_bundle: () => Promise.reject(new Error('not in this test')),
    save_backup_file: () => Promise.reject(new Error('not in this test')),
    save_text_file: () => Promise.reject(new Error('not in this test')),
    confirm: () => false,
    prompt: () => null,
    reload: () => undefined,
    now: () => new Date(),
    storage: localStorage,
  };
  return new ProtectedBackups(deps);
}

let host: FakeDesktopHost | null = null;
beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
});

describe('protected backups root', () => {
  it('shows the application, and a warning strip while health is critical that opens the panel', async () => {
    host = install_fake_desktop_host();
    save_protection_settings({ ...DEFAULT_PROTECTION_SETTINGS, enabled: true, directory: FOLDER });
    const engine = engine_with(true);
    render(
      <ProtectedBackupsRoot engine={engine}>
        <p>The application</p>
      </ProtectedBackupsRoot>,
    );
    expect(screen.getByText('The application')).toBeInTheDocument();
    const strip = await screen.findByRole('alert');
    expect(strip).toHaveTextContent('Backup needs attention. Review backup settings');
    await userEvent.click(within(strip).getByRole('button', { name: 'Review backup settings' }));
    const panel = await screen.findByRole('dialog', { name: 'Protected recovery backups' });
    expect(within(panel).getByText('BUSINESS CONTINUITY')).toBeInTheDocument();
    expect(within(panel).getByText('Recovery key missing')).toBeInTheDocument();
    expect(within(panel).getByRole('button', { name: 'Back up now' })).toBeEnabled();
    expect(within(panel).getByRole('button', { name: 'Save recovery key' })).toBeDisabled();
    expect(within(panel).getByRole('button', { name: 'Disable automatic backup' })).toBeEnabled();
    // The history, newest first.
    const entries = await within(panel).findAllByRole('listitem');
    expect(entries[0]).toHaveTextContent('Latest recovery point');
    expect(entries[0]).toHaveTextContent(
      `${new Date(files[0].modified_ms).toLocaleString()} · 2.5 KB · ${files[0].name}`,
    );
    expect(entries[1]).toHaveTextContent(`${new Date(files[1].modified_ms).toLocaleString()}900 B · ${files[1].name}`);
  });

  it('opens on the window event with the suggested folder filled in', async () => {
    host = install_fake_desktop_host();
    const engine = engine_with(true);
    render(
      <ProtectedBackupsRoot engine={engine}>
        <p>The application</p>
      </ProtectedBackupsRoot>,
    );
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => {
      window.dispatchEvent(new Event('ostrabel:open-backups'));
    });
    const panel = screen.getByRole('dialog', { name: 'Protected recovery backups' });
    expect(within(panel).getByText('Protection off')).toBeInTheDocument();
    expect(within(panel).getByText('Recommended local recovery folder')).toBeInTheDocument();
    const folder = within(panel).getByLabelText('Backup folder');
    expect(folder).toHaveValue(FOLDER);
    expect(folder).toHaveAttribute('placeholder', '/home/…/Ostrabel Backups');
    expect(
      within(panel)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual([
      '×',
      'Enable protected backups',
      'Test latest backup',
      'Save recovery key',
      // The desktop window's chooser is the host's: a button, not a file input.
      'Restore protected backup',
      'Refresh',
      'Test',
      'Restore',
      'Test',
      'Restore',
    ]);
    expect(
      within(panel).getByText(/30 recovery-point budget: up to 8 recent · up to 14 daily · up to 8 weekly\./),
    ).toBeInTheDocument();

    const retention = within(panel).getByLabelText('Recovery points to keep');
    await userEvent.clear(retention);
    expect(retention).toHaveValue(3);
    await userEvent.click(within(panel).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('in the browser says the folder work is desktop only and shows no strip', async () => {
    save_protection_settings({ ...DEFAULT_PROTECTION_SETTINGS, enabled: true, directory: FOLDER });
    const engine = engine_with(false);
    render(
      <ProtectedBackupsRoot engine={engine}>
        <p>The application</p>
      </ProtectedBackupsRoot>,
    );
    await act(async () => {
      window.dispatchEvent(new Event('ostrabel:open-backups'));
    });
    expect(screen.queryByRole('alert')).toBeNull();
    const panel = screen.getByRole('dialog');
    expect(within(panel).getByText('Desktop only')).toBeInTheDocument();
    expect(
      within(panel).getByText(/^Automatic folder backups and recovery drills require the installed desktop app\./),
    ).toBeInTheDocument();
    expect(within(panel).queryByText('Recovery history')).toBeNull();
  });
});

describe('file sizes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [262_144_000, '250.0 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(file_size_text(bytes)).toBe(text);
  });
});
