import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ModuleRecord } from '../../../data/types';
import { read_import_corrections } from '../../../import/journal/import_corrections';
import { read_conflict_backups, save_conflict_backup } from './conflict_backups';
import { PinSessionEndedError } from './pin_check';
import { run_cloud_sync } from './run';
import { FakeCloud } from './test_support/fake_cloud';
import { T1, T2, business, record, session } from './test_support/rows';
import { empty_snapshot, type DataSnapshot } from './types';

let cloud: FakeCloud;

/** The session the page has signed in with, as its sign-in keeps it. */
const keep_session = (value: unknown) => localStorage.setItem('lindenvale.supabase.session', JSON.stringify(value));

beforeEach(() => {
  localStorage.clear();
  cloud = new FakeCloud();
  cloud.install();
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const data_of = (snapshot: DataSnapshot, id: string) =>
  JSON.parse(snapshot.records.find((r) => r.id === id)?.data_json ?? 'null');

describe('two devices through the cloud', () => {
  it('an edit on each side merges, and each sees the other’s after its next sync', async () => {
    const first = await run_cloud_sync(business([record('c1', 'contacts', { name: 'Ann' })]), session());
    const a_base = first.snapshot;
    const b_base = (await run_cloud_sync(empty_snapshot(), session())).snapshot;
    expect(b_base.records.map((r) => r.id)).toEqual(['c1']);

    const a_edit = { ...a_base, records: [...a_base.records, record('c2', 'contacts', { name: 'Bo' }, T1)] };
    const a_after = await run_cloud_sync(a_edit, session(), a_base);
    const b_edit = { ...b_base, records: [record('c1', 'contacts', { name: 'Ann Lee' }, T1)] };
    const b_after = await run_cloud_sync(b_edit, session(), b_base);
    expect(b_after.conflicts).toEqual([]);
    expect(b_after.snapshot.records.map((r) => r.id).sort()).toEqual(['c1', 'c2']);

    const a_again = await run_cloud_sync(a_after.snapshot, session(), a_after.snapshot);
    expect(data_of(a_again.snapshot, 'c1')).toEqual({ name: 'Ann Lee' });
    expect(a_again.conflicts).toEqual([]);
  });

  it('a conflict keeps the newer row, reports both versions and saves a recovery copy', async () => {
    const base = (await run_cloud_sync(business([record('c1', 'contacts', { name: 'Ann' })]), session())).snapshot;
    await run_cloud_sync({ ...base, records: [record('c1', 'contacts', { name: 'Remote' }, T2)] }, session(), base);
    const out = await run_cloud_sync(
      { ...base, records: [record('c1', 'contacts', { name: 'Local' }, T1)] },
      session(),
      base,
    );
    expect(data_of(out.snapshot, 'c1')).toEqual({ name: 'Remote' });
    expect(out.conflicts.map((c) => [c.key, c.resolution])).toEqual([['c1', 'remote']]);
    expect(read_conflict_backups().map((b) => b.conflicts.map((c) => c.key))).toEqual([['c1']]);
  });

  it('uploads with merging upserts in the order of the collections, and deletes row by row', async () => {
    const base = (
      await run_cloud_sync(
        {
          ...business([record('c1', 'contacts'), record('c2', 'contacts')]),
          settings: [{ workspace_id: 'ws_a', setting_key: 'view', setting_value: 'list' }],
        },
        session(),
      )
    ).snapshot;
    expect(cloud.sent.filter((r) => r.method === 'POST').map((r) => [r.path, r.headers.Prefer])).toEqual([
      ['workspaces?on_conflict=id', 'resolution=merge-duplicates,return=minimal'],
      ['module_records?on_conflict=id', 'resolution=merge-duplicates,return=minimal'],
      ['workspace_settings?on_conflict=workspace_id,setting_key', 'resolution=merge-duplicates,return=minimal'],
    ]);
    cloud.sent = [];
    await run_cloud_sync({ ...base, records: [], settings: [] }, session(), base);
    expect(cloud.sent.filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.raw}`)).toEqual([
      'DELETE module_records?id=eq.c1',
      'DELETE module_records?id=eq.c2',
      'DELETE workspace_settings?workspace_id=eq.ws_a&setting_key=eq.view',
    ]);
  });

  it('writes every filter value URL-encoded, so a key cannot add a filter of its own', async () => {
    const odd = { workspace_id: 'ws_a', setting_key: 'view&workspace_id=eq.ws_b', setting_value: 'x' };
    const base = (await run_cloud_sync({ ...business([record('c&id=eq.c2', 'contacts')]), settings: [odd] }, session()))
      .snapshot;
    cloud.sent = [];
    await run_cloud_sync({ ...base, records: [], settings: [] }, session(), base);
    expect(cloud.sent.filter((r) => r.method === 'DELETE').map((r) => r.raw)).toEqual([
      'module_records?id=eq.c%26id%3Deq.c2',
      'workspace_settings?workspace_id=eq.ws_a&setting_key=eq.view%26workspace_id%3Deq.ws_b',
    ]);
  });

  it('sends a business of 16,000 contacts in 32 requests of at most 500 rows', async () => {
    const contacts = Array.from({ length: 16_000 }, (_, i) => record(`c${i}`, 'contacts', { name: `n${i}` }));
    await run_cloud_sync(business(contacts), session());
    const uploads = cloud.requests('POST', 'module_records');
    expect(uploads.map((r) => (r.body as unknown[]).length)).toEqual(Array(32).fill(500));
    expect(cloud.tables.module_records).toHaveLength(16_000);
  });

  it('a new job and its new invoice naming each other fail with the dependency message and upload no record', async () => {
    const job = record('job1', 'jobs', { invoice_id: 'inv1' });
    const invoice = record('inv1', 'invoices', { job_id: 'job1' });
    await expect(run_cloud_sync(business([job, invoice, record('c1', 'contacts')]), session())).rejects.toThrow(
      'These new service records depend on each other. Save the original job or work order before linking its invoice. Your local records are still available.',
    );
    expect(cloud.requests('POST', 'module_records')).toEqual([]);
  });

  it('a reversed-import record edited offline is not uploaded and is kept aside for its user and business', async () => {
    globalThis.indexedDB = new IDBFactory();
    keep_session(session());
    const base = (await run_cloud_sync(business([record('imp1', 'contacts', { name: 'A' })]), session())).snapshot;
    cloud.tables.module_records = [];
    cloud.tables.import_reversal_tombstones = [{ id: 'imp1', workspace_id: 'ws_a' }];
    cloud.sent = [];
    const out = await run_cloud_sync(
      { ...base, records: [record('imp1', 'contacts', { name: 'Edited' }, T1)] },
      session(),
      base,
    );
    expect(cloud.requests('POST', 'module_records')).toEqual([]);
    expect(out.snapshot.records).toEqual([]);
    expect(out.conflicts.map((c) => [c.key, c.reason])).toEqual([['imp1', 'reversed-import']]);
    expect((await read_import_corrections('user-owner', 'ws_a')).map((c) => c.key)).toEqual(['imp1']);
    expect(read_conflict_backups()).toEqual([]);
  });

  it('fails when a tombstone is not readable', async () => {
    cloud.tables.import_reversal_tombstones = [{ id: 'x', workspace_id: 7 }];
    await expect(run_cloud_sync(business(), session())).rejects.toThrow(
      'Could not confirm reversed import records. Retry sync before changing records.',
    );
  });

  it('after uploading inventory items, keeps the server’s version of them', async () => {
    const item = record('item1', 'inventory', { name: 'Valve', quantity: '5' });
    cloud.tables.module_records = [{ ...record('item1', 'inventory', { name: 'Valve', quantity: '4' }, T1) }];
    // The stock service keeps its own count: the upload is taken without changing the row.
    cloud.overrides.push({
      match: (r) => r.method === 'POST' && r.path.startsWith('module_records'),
      status: 201,
      body: null,
    });
    const local = business([record('item1', 'inventory', { name: 'Valve', quantity: '6' }, T2)]);
    const out = await run_cloud_sync({ ...local, workspaces: [] }, session(), { ...business([item]), workspaces: [] });
    expect(cloud.requests('POST', 'module_records')).toHaveLength(1);
    expect(data_of(out.snapshot, 'item1')).toEqual({ name: 'Valve', quantity: '4' });
  });
});

describe('booking overlaps', () => {
  const visit = (id: string, extra: Record<string, string> = {}): ModuleRecord =>
    record(id, 'calendar', {
      title: id,
      status: 'Scheduled',
      assigned_user_id: 'emp1',
      date: '2026-03-02',
      start_time: '09:00',
      ...extra,
    });

  it('two appointments of one employee at the same time: the first is saved, the second needs rescheduling', async () => {
    const out = await run_cloud_sync(business([visit('a1'), visit('a2'), record('c1', 'contacts')]), session());
    expect(out.bookingConflicts).toBe(1);
    expect(data_of(out.snapshot, 'a1').status).toBe('Scheduled');
    expect(data_of(out.snapshot, 'a2')).toEqual({
      title: 'a2',
      status: 'Needs rescheduling',
      requested_status: 'Scheduled',
      booking_conflict: 'true',
      assigned_user_id: 'emp1',
      date: '2026-03-02',
      start_time: '09:00',
    });
    const server = cloud.tables.module_records.find((r) => r.id === 'a2');
    expect(JSON.parse(String(server?.data_json)).status).toBe('Needs rescheduling');
    // The whole wave first, then one row at a time: the contact (rank 0) before the appointments.
    expect(cloud.requests('POST', 'module_records').map((r) => (r.body as ModuleRecord[]).map((x) => x.id))).toEqual([
      ['a1', 'a2', 'c1'],
      ['c1'],
      ['a1'],
      ['a2'],
      ['a2'],
    ]);
  });

  it('an unassigned or cancelled appointment goes first; a missing status is asked for as "Scheduled"', async () => {
    cloud.tables.module_records = [{ ...visit('held') }];
    const out = await run_cloud_sync(
      business([
        visit('late', { status: '' }),
        visit('off', { status: 'CANCELLED' }),
        visit('free', { assigned_user_id: '' }),
      ]),
      session(),
      empty_snapshot(),
    );
    expect(cloud.requests('POST', 'module_records').map((r) => (r.body as ModuleRecord[]).map((x) => x.id))).toEqual([
      ['late', 'off', 'free'],
      ['off'],
      ['free'],
      ['late'],
      ['late'],
    ]);
    expect(data_of(out.snapshot, 'late')).toMatchObject({
      status: 'Needs rescheduling',
      requested_status: 'Scheduled',
    });
  });

  it('any other refusal ends the sync', async () => {
    cloud.overrides.push({
      match: (r) => r.method === 'POST' && r.path.startsWith('module_records'),
      status: 403,
      body: { message: 'You may not change this business.' },
    });
    await expect(run_cloud_sync(business([visit('a1')]), session())).rejects.toThrow(
      'You may not change this business.',
    );
    expect(cloud.requests('POST', 'workflows')).toEqual([]);
  });
});

describe('company profile sessions', () => {
  it('an ordinary account is not checked', async () => {
    await run_cloud_sync(empty_snapshot(), session());
    expect(cloud.pin_calls).toEqual([]);
  });

  it('a profile whose session stands is checked before reading, after reading and at the end', async () => {
    keep_session(session('user-pin', true));
    await run_cloud_sync(empty_snapshot(), session('user-pin', true));
    expect(cloud.pin_calls).toEqual([{ action: 'current' }, { action: 'current' }, { action: 'current' }]);
  });

  it.each([
    ['no session any more', null, 200, PinSessionEndedError, 'Enter your PIN again to continue.'],
    ['another person signed in', 'user-other', 200, PinSessionEndedError, 'Enter your PIN again to continue.'],
    [
      'the service ended the session (401)',
      'user-pin',
      401,
      PinSessionEndedError,
      'This profile session ended. Your unsynced work is kept on this computer. Enter your PIN again.',
    ],
    [
      'the service refused the profile (403)',
      'user-pin',
      403,
      PinSessionEndedError,
      'This profile session ended. Your unsynced work is kept on this computer. Enter your PIN again.',
    ],
    [
      'the service failed',
      'user-pin',
      500,
      Error,
      'Could not check your company session. Your saved work is kept; retry when connected.',
    ],
  ])('%s: nothing is read or sent', async (_name, stored, status, kind, message) => {
    if (stored) keep_session(session(stored, true));
    cloud.pin_answer = { status, body: { message: 'internal words' } };
    const sync = run_cloud_sync(business([record('c1', 'contacts')]), session('user-pin', true));
    await expect(sync).rejects.toThrow(message);
    await expect(sync).rejects.toBeInstanceOf(kind);
    expect(cloud.sent).toEqual([]);
  });
});

describe('conflict recovery copies', () => {
  it('keeps the five newest, newest first', () => {
    for (let i = 1; i <= 6; i += 1) {
      save_conflict_backup(
        [{ collection: 'records', key: `r${i}`, resolution: 'remote', baseline: null, local: null, remote: null }],
        new Date(Date.UTC(2026, 2, i)),
      );
    }
    expect(read_conflict_backups().map((b) => [b.saved_at, b.conflicts[0].key])).toEqual([
      ['2026-03-06T00:00:00.000Z', 'r6'],
      ['2026-03-05T00:00:00.000Z', 'r5'],
      ['2026-03-04T00:00:00.000Z', 'r4'],
      ['2026-03-03T00:00:00.000Z', 'r3'],
      ['2026-03-02T00:00:00.000Z', 'r2'],
    ]);
  });

  it('unreadable storage reads as no copies', () => {
    localStorage.setItem('lindenvale.cloud.conflict-backups', '{"not":"a list"}');
    expect(read_conflict_backups()).toEqual([]);
  });
});
