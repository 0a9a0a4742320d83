import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Session } from '../../session';
import type { DataSnapshot } from '../sync';

const fake = vi.hoisted(() => ({
  cloud: null as DataSnapshot | null,
  run: vi.fn(),
  members: [] as { workspace_id: string; user_id: string; role: string }[],
  access: { owns_business: true, memberships: [] as unknown[] },
  downloads: [] as { name: string; text: string }[],
  signed_out: 0,
}));

vi.mock('../sync', async (actual) => ({
  ...(await actual<typeof import('../sync')>()),
  run_cloud_sync: fake.run,
  read_cloud_snapshot: async () => structuredClone(fake.cloud),
}));
vi.mock('../../team/company_access', async (actual) => ({
  ...(await actual<typeof import('../../team/company_access')>()),
  read_workspace_members: async () => fake.members,
  read_company_access: async () => fake.access,
}));
vi.mock('../../session', async (actual) => ({
  ...(await actual<typeof import('../../session')>()),
  sign_out_session: async () => {
    fake.signed_out += 1;
  },
}));
vi.mock('../../../host/downloads', () => ({
  offer_file_download: (parts: string[], _type: string, name: string) => {
    fake.downloads.push({ name, text: parts.join('') });
  },
}));

import { create_module_record, read_record_store } from '../../../data/store';
import { empty_snapshot, read_browser_snapshot, write_browser_snapshot } from '../sync';
import { bind_cache_owner, cache_owner_user_id } from './cache_owner';
import { first_load } from './first_load';
import { SensitiveBrowserStateClearError, wipe_private_browser_state } from './private_state';
import { QUARANTINE_KEY, quarantine_browser_snapshot, type QuarantinedSnapshot } from './quarantine';
import { save_and_sign_out } from './sign_out';

function session_of(id: string): Session {
  return {
    access_token: 'a',
    refresh_token: 'r',
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: 4_000_000_000,
    user: { id, email: `${id}@example.test`, app_metadata: {} },
  };
}

function business_copy(id: string, name: string, extra: Partial<DataSnapshot> = {}): DataSnapshot {
  return {
    ...empty_snapshot(),
    workspaces: [{ id, name, industry: 'services', created_at: '2026-01-01T00:00:00.000Z' }],
    ...extra,
  };
}

function record(id: string, workspace_id: string, name: string, updated_at: string) {
  return {
    id,
    workspace_id,
    module_id: 'contacts',
    data_json: JSON.stringify({ name }),
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at,
  };
}

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.clear();
  sessionStorage.clear();
  fake.cloud = empty_snapshot();
  fake.run.mockReset();
  fake.members = [];
  fake.access = { owns_business: true, memberships: [] };
  fake.downloads.length = 0;
  fake.signed_out = 0;
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('browser data of another account', () => {
  it("A's copy is isolated when B signs in, nothing of it is uploaded, and the three newest copies are kept", async () => {
    for (const [index, owner] of ['a1', 'a2', 'a3', 'a4'].entries()) {
      await write_browser_snapshot(business_copy(`ws_${owner}`, `Business ${index}`));
      localStorage.setItem('lindenvale.cloud.cache-owner-user-id', owner);
      fake.cloud = business_copy('ws_b', 'B company');
      const loaded = await first_load(session_of('b'));
      expect(loaded.notice).toBe(
        'Cloud workspace loaded. Older browser data not linked to this account was isolated in a local recovery copy.',
      );
    }
    expect(fake.run).not.toHaveBeenCalled();
    expect((await read_browser_snapshot()).workspaces.map((w) => w.id)).toEqual(['ws_b']);
    expect(cache_owner_user_id()).toBe('b');
    const kept = await read_record_store<QuarantinedSnapshot>(QUARANTINE_KEY);
    expect(kept.map((entry) => entry.previous_owner_user_id)).toEqual(['a4', 'a3', 'a2']);
    expect(kept[0].snapshot.workspaces[0].id).toBe('ws_a4');
    expect(fake.downloads.map((file) => file.name)).toHaveLength(4);
    expect(fake.downloads[0].name).toMatch(/^ostrabel-isolated-browser-data-\d{4}-\d{2}-\d{2}-\d{6}\.json$/);
  });

  it('data with no owner on record is isolated too, and an empty copy only clears the owner', async () => {
    await write_browser_snapshot(business_copy('ws_x', 'Unlinked'));
    fake.cloud = empty_snapshot();
    fake.access = { owns_business: false, memberships: [] };
    const loaded = await first_load(session_of('b'));
    expect(loaded.notice).toBe(
      'Cloud sync is ready. Older browser data not linked to this account was isolated in a local recovery copy.',
    );
    expect(fake.run).not.toHaveBeenCalled();

    localStorage.setItem('lindenvale.cloud.cache-owner-user-id', 'someone');
    await write_browser_snapshot(empty_snapshot());
    expect(await quarantine_browser_snapshot()).toBe(false);
    expect(cache_owner_user_id()).toBe('');
  });
});

describe('the first load of one account', () => {
  it('keeps browser rows the cloud copy would replace as a download first', async () => {
    const mine = record('rec_1', 'ws_1', 'Edited offline', '2026-03-02T00:00:00.000Z');
    const stale = record('rec_2', 'ws_1', 'Old', '2026-01-02T00:00:00.000Z');
    await write_browser_snapshot(business_copy('ws_1', 'Acme', { records: [mine, stale] }));
    bind_cache_owner('u1');
    fake.cloud = business_copy('ws_1', 'Acme', {
      records: [
        record('rec_1', 'ws_1', 'Before', '2026-03-01T00:00:00.000Z'),
        record('rec_2', 'ws_1', 'Newer elsewhere', '2026-02-01T00:00:00.000Z'),
      ],
    });
    const loaded = await first_load(session_of('u1'));
    expect(loaded.notice).toBe(
      'Cloud workspace loaded. Browser changes that had not reached the cloud were saved as a recovery copy in your downloads.',
    );
    expect(fake.downloads).toHaveLength(1);
    expect(fake.downloads[0].name).toMatch(/^ostrabel-unsynced-browser-changes-/);
    // Only the row newer than the cloud's is kept aside; the cloud copy is what the browser holds.
    expect(JSON.parse(fake.downloads[0].text).content).toEqual({ records: [mine] });
    expect((await read_browser_snapshot()).records.map((r) => JSON.parse(r.data_json).name)).toEqual([
      'Before',
      'Newer elsewhere',
    ]);
  });

  it('an unchanged browser copy is replaced quietly', async () => {
    await write_browser_snapshot(business_copy('ws_1', 'Acme'));
    bind_cache_owner('u1');
    fake.cloud = business_copy('ws_1', 'Acme');
    expect((await first_load(session_of('u1'))).notice).toBe('Cloud workspace loaded.');
    expect(fake.downloads).toEqual([]);
  });

  it("backs up this account's own browser business when the cloud has none", async () => {
    await write_browser_snapshot(business_copy('ws_1', 'Acme'));
    bind_cache_owner('u1');
    fake.run.mockImplementation(async (local: DataSnapshot) => ({
      snapshot: local,
      conflicts: [],
      bookingConflicts: 0,
    }));
    const loaded = await first_load(session_of('u1'));
    expect(loaded.notice).toBe('Your existing browser workspace is now backed up to the cloud.');
    expect(fake.run).toHaveBeenCalledTimes(1);
    expect(loaded.baseline.workspaces[0].id).toBe('ws_1');
  });

  it('an employee-only account uploads nothing and starts from the empty cloud copy', async () => {
    await write_browser_snapshot(business_copy('ws_1', 'My own'));
    bind_cache_owner('u1');
    fake.access = { owns_business: false, memberships: [{ workspace_id: 'ws_9', name: 'Shop', role: 'viewer' }] };
    fake.members = [{ workspace_id: 'ws_9', user_id: 'u1', role: 'viewer' }];
    const loaded = await first_load(session_of('u1'));
    expect(fake.run).not.toHaveBeenCalled();
    expect(loaded.summary).toBe('Read-only access');
    expect((await read_browser_snapshot()).workspaces).toEqual([]);
    expect(await read_record_store(QUARANTINE_KEY)).toHaveLength(1);
  });

  it('a business the account only reads takes no record write until the account signs out', async () => {
    bind_cache_owner('u1');
    fake.cloud = business_copy('ws_9', 'Shop', {
      records: [record('rec_1', 'ws_9', 'Ada', '2026-03-01T00:00:00.000Z')],
    });
    fake.access = { owns_business: false, memberships: [{ workspace_id: 'ws_9', name: 'Shop', role: 'viewer' }] };
    await first_load(session_of('u1'));
    await expect(create_module_record('ws_9', 'contacts', { name: 'New' })).rejects.toThrow(
      'You have read-only access to this business. Ask the company owner for edit access.',
    );
    expect((await read_browser_snapshot()).records.map((r) => r.id)).toEqual(['rec_1']);

    fake.run.mockImplementation(async (local: DataSnapshot) => ({
      snapshot: local,
      conflicts: [],
      bookingConflicts: 0,
    }));
    await save_and_sign_out(session_of('u1'), null);
    await create_module_record('ws_9', 'contacts', { name: 'Guest' });
    expect(await read_record_store()).toHaveLength(1);
  });

  it('refuses a session without a user', async () => {
    const anonymous = session_of('');
    await expect(first_load(anonymous)).rejects.toThrow(
      'Ostrabel could not identify the authenticated cloud user safely. Sign out and sign in again.',
    );
  });
});

describe('erasing private browser state', () => {
  it('removes every private key and prefix and keeps the device secret, privacy choice and tutorial', async () => {
    const private_local = [
      'lindenvale.workspaces',
      'lindenvale.records',
      'lindenvale.supabase.session',
      'lindenvale.backup-recovery-key.v1',
      'lindenvale.cloud.conflict-backups',
      'ostrabel.draft.v1:u1:ws:contacts:new',
      'ostrabel.schedule-alerts.ws_1',
      'ostrabel.supplier-returns.ws_1',
    ];
    const kept_local = ['ostrabel.shared-computer.device', 'ostrabel.privacy-choice', 'ostrabel.tutorial.v1'];
    for (const key of [...private_local, ...kept_local]) localStorage.setItem(key, 'x');
    for (const key of [
      'ostrabel.shared-computer.active-session',
      'ostrabel.open-record',
      'ostrabel.dispatchView.day',
      'ostrabel.other',
    ])
      sessionStorage.setItem(key, 'x');
    await wipe_private_browser_state();
    expect(Object.keys(localStorage).sort()).toEqual([...kept_local].sort());
    expect(Object.keys(sessionStorage)).toEqual(['ostrabel.other']);
  });

  it('a database held open by another tab leaves the erasure error naming it', async () => {
    const factory = new IDBFactory();
    vi.stubGlobal('indexedDB', factory);
    const open = await new Promise<IDBDatabase>((done) => {
      const request = factory.open('ostrabel-imports', 1);
      request.onsuccess = () => done(request.result);
    });
    // The other tab does not let go when asked to.
    open.onversionchange = () => undefined;
    const failure = await wipe_private_browser_state().then(
      () => null,
      (error: unknown) => error,
    );
    open.close();
    expect(failure).toBeInstanceOf(SensitiveBrowserStateClearError);
    expect((failure as SensitiveBrowserStateClearError).failedTargets).toEqual(['indexedDB:ostrabel-imports']);
    expect((failure as Error).message).toBe(
      'Signed out, but Ostrabel could not erase all private data from this browser. Close every Ostrabel tab, clear Ostrabel site data, and do not leave this shared device unattended.',
    );
  });
});

describe('save and sign out', () => {
  it('another tab editing during the save keeps the user signed in with the data', async () => {
    await write_browser_snapshot(business_copy('ws_1', 'Acme'));
    localStorage.setItem('lindenvale.supabase.session', '{}');
    fake.run.mockImplementation(async (local: DataSnapshot) => {
      await write_browser_snapshot(business_copy('ws_1', 'Edited in another tab'));
      return { snapshot: local, conflicts: [], bookingConflicts: 0 };
    });
    await expect(save_and_sign_out(session_of('u1'), null)).rejects.toThrow(
      'Your work changed while saving. Please try signing out again.',
    );
    expect(fake.signed_out).toBe(0);
    expect(localStorage.getItem('lindenvale.supabase.session')).toBe('{}');
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Edited in another tab');
  });

  it('an unsaved conflict leaves its recovery copy in the downloads before the erasure', async () => {
    await write_browser_snapshot(business_copy('ws_1', 'Acme'));
    const protected_change = {
      collection: 'workspaces',
      key: 'ws_1',
      resolution: 'remote',
      baseline: null,
      local: { id: 'ws_1', name: 'Mine' },
      remote: { id: 'ws_1', name: 'Theirs' },
    };
    fake.run.mockImplementation(async (local: DataSnapshot) => ({
      snapshot: local,
      conflicts: [protected_change],
      bookingConflicts: 0,
    }));
    await save_and_sign_out(session_of('u1'), null);
    expect(fake.run.mock.calls[0][2]).toEqual(empty_snapshot());
    expect(fake.signed_out).toBe(1);
    expect(localStorage.getItem('lindenvale.workspaces')).toBeNull();
    expect(fake.downloads).toHaveLength(1);
    expect(JSON.parse(fake.downloads[0].text).content).toEqual([protected_change]);
  });
});
