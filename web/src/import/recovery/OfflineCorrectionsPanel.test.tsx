import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { save_reversed_import_conflicts } from '../journal/import_corrections';
import { write_import_session } from '../journal/import_journal';
import { OfflineCorrectionsPanel } from './OfflineCorrectionsPanel';

const LATER = { timeout: 10_000 };
const at = () => new Date('2026-12-15T05:00:00.000Z');
const conflict = (key: string) => ({
  reason: 'reversed-import',
  key,
  collection: 'records',
  local: { id: key, workspace_id: 'ws_a', data_json: '{"name":"Edited"}' },
});

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  localStorage.setItem(
    'lindenvale.supabase.session',
    JSON.stringify({
      access_token: 'token',
      refresh_token: 'refresh',
      token_type: 'bearer',
      expires_in: 3600,
      expires_at: Math.floor(Date.now() / 1000) + 3600,
      user: { id: 'user-1', email: 'owner@example.test' },
    }),
  );
});

afterEach(() => {
  cleanup();
});

describe('saved offline corrections', () => {
  it('stays hidden until a sync keeps a copy, then counts, lists and downloads the copies', async () => {
    const user = userEvent.setup();
    const download = vi.fn();
    const { container } = render(<OfflineCorrectionsPanel userId="user-1" workspaceId="ws_a" download={download} />);
    expect(container.textContent).toBe('');
    await act(() => save_reversed_import_conflicts([conflict('imp1')], 'user-1', at));
    await screen.findByText(
      '1 offline change referred to an import that an owner reversed. Your edits are kept here while other records continue to sync.',
      {},
      LATER,
    );
    await act(() => save_reversed_import_conflicts([conflict('imp2')], 'user-1', at));
    await screen.findByText(/^2 offline changes referred/, {}, LATER);
    expect(screen.getByText('imp2 · 2026-12-15T05:00:00.000Z')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Download saved offline corrections' }));
    // The copies are read from the browser's database before the file is offered.
    await vi.waitFor(() => expect(download).toHaveBeenCalledTimes(1), LATER);
    const [text, name, type] = download.mock.calls[0] as [string, string, string];
    expect([name, type]).toEqual(['ostrabel-offline-import-corrections.json', 'application/json']);
    expect(text.split('\n')[1]).toBe('  "workspace_id": "ws_a",');
    expect((JSON.parse(text) as { copies: { key: string }[] }).copies.map((copy) => copy.key)).toEqual([
      'imp1',
      'imp2',
    ]);

    act(() => {
      fireEvent(window, new StorageEvent('storage', { key: 'lindenvale.supabase.session' }));
    });
    expect(container.textContent).toBe('');
  });

  it('shows why saved copies cannot be read', async () => {
    await write_import_session('ostrabel.import-reversal-conflicts.user-1.ws_a', null, '{"not":"a list"}');
    render(<OfflineCorrectionsPanel userId="user-1" workspaceId="ws_a" />);
    await screen.findByText(
      'Saved offline corrections could not be read. Keep this browser data and contact support.',
      {},
      LATER,
    );
  });
});
