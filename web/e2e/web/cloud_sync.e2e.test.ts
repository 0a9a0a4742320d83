// The synchronisation engine of two devices through the real gateway and PostgreSQL: edits on
// each side merge, a conflict keeps both versions, an appointment that overlaps another of the
// same employee comes back as needing rescheduling, and a viewer reads the business but writes
// nothing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { run_cloud_sync } from '../../src/account/cloud/sync';
import { empty_snapshot, type DataSnapshot } from '../../src/account/cloud/sync/types';
import type { ModuleRecord } from '../../src/data/types';
import { install_engine_in_node, sign_in } from '../support/engine_in_node';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';

const PASSWORD = 'owner password 1';
let hosted: HostedBackend;

beforeAll(async () => {
  hosted = await startHostedBackend();
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [
      { email: 'owner@example.test', password: PASSWORD },
      { email: 'viewer@example.test', password: PASSWORD },
    ],
    businesses: [
      {
        id: 'ws_shop',
        name: 'Harbor Plumbing',
        industry: 'Plumber',
        owner: 'owner@example.test',
        members: [{ email: 'viewer@example.test', role: 'viewer' }],
        records: [{ id: 'rec_c1', module_id: 'contacts', data: { name: 'Ann' } }],
      },
    ],
  });
  install_engine_in_node(hosted);
});

afterAll(async () => {
  await hosted?.stop();
});

const data_of = (copy: DataSnapshot, id: string) =>
  JSON.parse(copy.records.find((r) => r.id === id)?.data_json ?? 'null') as Record<string, string>;

function edited(copy: DataSnapshot, id: string, data: Record<string, string>, updated_at: string): DataSnapshot {
  return {
    ...copy,
    records: copy.records.map((r) => (r.id === id ? { ...r, data_json: JSON.stringify(data), updated_at } : r)),
  };
}

function added(copy: DataSnapshot, ...rows: Omit<ModuleRecord, 'workspace_id' | 'created_at' | 'updated_at'>[]) {
  const at = new Date().toISOString();
  return {
    ...copy,
    records: [...copy.records, ...rows.map((r) => ({ ...r, workspace_id: 'ws_shop', created_at: at, updated_at: at }))],
  };
}

const visit = (id: string) => ({
  id,
  module_id: 'calendar',
  data_json: JSON.stringify({
    event: id,
    status: 'Scheduled',
    assigned_user_id: 'emp1',
    date: '2026-03-02',
    start_time: '09:00',
  }),
});

describe('two devices of one company through the hosted backend', () => {
  it('merge edits, keep both versions of a conflict, reschedule an overlap and keep a viewer read-only', async () => {
    const owner_a = await sign_in(hosted, 'owner@example.test', PASSWORD);
    const owner_b = await sign_in(hosted, 'owner@example.test', PASSWORD);
    let a = (await run_cloud_sync(empty_snapshot(), owner_a)).snapshot;
    let b = (await run_cloud_sync(empty_snapshot(), owner_b)).snapshot;
    expect(a.workspaces.map((w) => w.name)).toEqual(['Harbor Plumbing']);
    expect(b.records.map((r) => r.id)).toEqual(['rec_c1']);

    // Device A adds a contact and two appointments of one employee at one time; B edits the first contact.
    const a_sent = added(
      a,
      { id: 'rec_c2', module_id: 'contacts', data_json: '{"name":"Bo"}' },
      visit('rec_v1'),
      visit('rec_v2'),
    );
    const a_sync = await run_cloud_sync(a_sent, owner_a, a);
    expect(a_sync.bookingConflicts).toBe(1);
    expect(data_of(a_sync.snapshot, 'rec_v2')).toMatchObject({
      status: 'Needs rescheduling',
      requested_status: 'Scheduled',
      booking_conflict: 'true',
    });
    a = a_sync.snapshot;
    const b_sync = await run_cloud_sync(edited(b, 'rec_c1', { name: 'Ann Lee' }, new Date().toISOString()), owner_b, b);
    expect(b_sync.conflicts).toEqual([]);
    b = b_sync.snapshot;
    expect(b.records.map((r) => r.id).sort()).toEqual(['rec_c1', 'rec_c2', 'rec_v1', 'rec_v2']);
    expect(data_of(b, 'rec_v2').status).toBe('Needs rescheduling');
    a = (await run_cloud_sync(a, owner_a, a)).snapshot;
    expect(data_of(a, 'rec_c1')).toEqual({ name: 'Ann Lee' });

    // Both change the same contact: the later change wins, the other is kept in the conflict.
    const b_later = await run_cloud_sync(
      edited(b, 'rec_c2', { name: 'Bo (B)' }, '2030-01-01T10:00:00.000Z'),
      owner_b,
      b,
    );
    b = b_later.snapshot;
    const a_conflict = await run_cloud_sync(
      edited(a, 'rec_c2', { name: 'Bo (A)' }, '2030-01-01T09:00:00.000Z'),
      owner_a,
      a,
    );
    expect(data_of(a_conflict.snapshot, 'rec_c2')).toEqual({ name: 'Bo (B)' });
    expect(a_conflict.conflicts.map((c) => [c.key, c.resolution])).toEqual([['rec_c2', 'remote']]);
    expect(JSON.parse((a_conflict.conflicts[0].local as ModuleRecord).data_json)).toEqual({ name: 'Bo (A)' });

    // A viewer reads the company's business; a change it tries to send is refused and stored nowhere.
    const viewer = await sign_in(hosted, 'viewer@example.test', PASSWORD);
    const seen = (await run_cloud_sync(empty_snapshot(), viewer)).snapshot;
    expect(seen.records.map((r) => r.id).sort()).toEqual(['rec_c1', 'rec_c2', 'rec_v1', 'rec_v2']);
    await expect(
      run_cloud_sync(edited(seen, 'rec_c1', { name: 'Viewer' }, '2031-01-01T00:00:00.000Z'), viewer, seen),
    ).rejects.toThrow('You do not have permission to make this change in this business.');
    const after = (await run_cloud_sync(empty_snapshot(), owner_a)).snapshot;
    expect(data_of(after, 'rec_c1')).toEqual({ name: 'Ann Lee' });
  });
});
