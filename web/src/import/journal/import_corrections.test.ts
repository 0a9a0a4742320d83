import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { read_import_corrections, save_reversed_import_conflicts } from './import_corrections';
import { read_import_session, write_import_session } from './import_journal';

const sign_in = (user_id: string) =>
  localStorage.setItem(
    'lindenvale.supabase.session',
    JSON.stringify({
      access_token: `token-${user_id}`,
      refresh_token: 'refresh',
      token_type: 'bearer',
      expires_in: 3600,
      expires_at: Math.floor(Date.now() / 1000) + 3600,
      user: { id: user_id, email: `${user_id}@example.test` },
    }),
  );

const conflict = (key: string, workspace_id: string, name = 'Edited', reason = 'reversed-import') => ({
  reason,
  key,
  collection: 'records',
  local: { id: key, workspace_id, data_json: JSON.stringify({ name }) },
});
const at = () => new Date('2026-12-15T05:00:00.000Z');

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  sign_in('user-1');
});

describe('offline corrections of a reversed import', () => {
  it('keeps a conflict once however often it is saved, and tells the page each time', async () => {
    const heard = vi.fn();
    window.addEventListener('ostrabel:import-conflicts-saved', heard);
    await save_reversed_import_conflicts([conflict('imp1', 'ws_a')], 'user-1', at);
    await save_reversed_import_conflicts(
      [conflict('imp1', 'ws_a'), conflict('imp1', 'ws_a', 'Edited again')],
      'user-1',
      at,
    );
    window.removeEventListener('ostrabel:import-conflicts-saved', heard);
    expect(heard).toHaveBeenCalledTimes(2);
    expect(await read_import_corrections('user-1', 'ws_a')).toEqual([
      {
        key: 'imp1',
        collection: 'records',
        local: conflict('imp1', 'ws_a').local,
        saved_at: '2026-12-15T05:00:00.000Z',
      },
      {
        key: 'imp1',
        collection: 'records',
        local: conflict('imp1', 'ws_a', 'Edited again').local,
        saved_at: '2026-12-15T05:00:00.000Z',
      },
    ]);
  });

  it('puts the conflicts of two businesses under two keys of the user', async () => {
    await save_reversed_import_conflicts([conflict('a1', 'ws_a'), conflict('b1', 'ws_b')], 'user-1', at);
    expect((await read_import_corrections('user-1', 'ws_a')).map((entry) => entry.key)).toEqual(['a1']);
    expect((await read_import_corrections('user-1', 'ws_b')).map((entry) => entry.key)).toEqual(['b1']);
    expect(await read_import_session('ostrabel.import-reversal-conflicts.user-1.ws_b')).not.toBeNull();
  });

  it('keeps nothing and fires nothing for other conflicts or conflicts without a local row', async () => {
    const heard = vi.fn();
    window.addEventListener('ostrabel:import-conflicts-saved', heard);
    await save_reversed_import_conflicts(
      [
        conflict('x', 'ws_a', 'n', 'other'),
        { reason: 'reversed-import', key: 'y', collection: 'records', local: null },
      ],
      '',
    );
    window.removeEventListener('ostrabel:import-conflicts-saved', heard);
    expect(heard).not.toHaveBeenCalled();
    expect(await read_import_corrections('user-1', 'ws_a')).toEqual([]);
  });

  it.each([
    ['no user', '', [conflict('a1', 'ws_a')], 'Sign in again to preserve offline changes to the reversed import.'],
    [
      'another signed-in user',
      'user-2',
      [conflict('a1', 'ws_a')],
      'Your signed-in account changed. Reopen Switch Center to view saved corrections.',
    ],
    [
      'a row without its business',
      'user-1',
      [conflict('a1', '')],
      'The offline correction has no business reference. Keep this browser data and contact support.',
    ],
  ])('refuses to save with %s', async (_case, user, conflicts, message) => {
    await expect(save_reversed_import_conflicts(conflicts, user, at)).rejects.toThrow(message);
  });

  it.each([
    [
      'text that is not JSON',
      '{',
      'Saved offline corrections could not be read. Keep this browser data and contact support.',
    ],
    [
      'an entry without its saved time',
      JSON.stringify([{ key: 'a', collection: 'records', local: { workspace_id: 'ws_a' } }]),
      'Saved offline corrections could not be read. Keep this browser data and contact support.',
    ],
    [
      "another business's entry",
      JSON.stringify([{ key: 'a', collection: 'records', local: { workspace_id: 'ws_b' }, saved_at: 'x' }]),
      'Saved corrections did not match this business. Keep this browser data and contact support.',
    ],
  ])('refuses to read %s, and saves nothing over it', async (_case, text, message) => {
    const key = 'ostrabel.import-reversal-conflicts.user-1.ws_a';
    await write_import_session(key, null, text);
    await expect(read_import_corrections('user-1', 'ws_a')).rejects.toThrow(message);
    await expect(save_reversed_import_conflicts([conflict('a1', 'ws_a')], 'user-1', at)).rejects.toThrow(message);
    expect(await read_import_session(key)).toBe(text);
  });
});
