// Each role on each table: what an owner, admin, member, viewer and a stranger to the business
// may read and write through the gateway.
import { beforeEach, describe, expect, it } from 'vitest';
import { ROLES, TEAM, use_backend, type Role } from './harness.js';
import { UPSERT, put_rows, record, run, setting, workflow } from './fixtures.js';

const backend = use_backend();
const tokens = {} as Record<Role, string>;
let ids: Record<string, string> = {};

beforeEach(async () => {
  ids = await backend.seed(TEAM);
  for (const ws of ['ws_team', 'ws_other']) {
    await put_rows(backend, 'module_records', [record(`rec_${ws}`, ws)]);
    await put_rows(backend, 'workflows', [workflow(`wf_${ws}`, ws)]);
    await put_rows(backend, 'workflow_runs', [run(`run_${ws}`, ws, `wf_${ws}`)]);
    await put_rows(backend, 'workspace_settings', [setting(ws, 'currency', 'EUR')]);
    await backend.sql('INSERT INTO public.import_reversal_tombstones (id, workspace_id) VALUES ($1, $2)', [
      `rec_gone_${ws}`,
      ws,
    ]);
  }
  for (const role of ROLES) tokens[role] = await backend.token(`${role}@team.test`);
});

const READS: [string, string][] = [
  ['workspaces', 'id=eq.ws_team'],
  ['module_records', 'workspace_id=eq.ws_team'],
  ['workflows', 'workspace_id=eq.ws_team'],
  ['workflow_runs', 'workspace_id=eq.ws_team'],
  ['workspace_settings', 'workspace_id=eq.ws_team'],
  ['workspace_members', 'workspace_id=eq.ws_team'],
  ['import_reversal_tombstones', 'workspace_id=eq.ws_team'],
];

describe('reading', () => {
  it.each(READS)('%s of a business is read by its members only', async (table, filter) => {
    for (const role of ROLES) {
      const reply = await backend.call('GET', `/rest/v1/${table}?${filter}`, { token: tokens[role] });
      expect(reply.status, `${role} ${reply.text}`).toBe(200);
      expect(reply.body.length > 0, `${role} reads ${table}`).toBe(role !== 'stranger');
    }
  });

  it('a member sees every membership row of the business, and none of others', async () => {
    const reply = await backend.call(
      'GET',
      '/rest/v1/workspace_members?select=workspace_id,user_id,role&order=workspace_id.asc,user_id.asc',
      { token: tokens.viewer },
    );
    expect(reply.body.map((m: { role: string }) => m.role).sort()).toEqual(['admin', 'member', 'owner', 'viewer']);
    expect(reply.body.every((m: { workspace_id: string }) => m.workspace_id === 'ws_team')).toBe(true);
  });

  it('nobody reads operational events through the gateway', async () => {
    const reply = await backend.call('GET', '/rest/v1/operational_events', { token: tokens.owner });
    expect([reply.status, reply.body.code]).toEqual([403, '42501']);
  });

  it('a request without a signed-in user reads nothing', async () => {
    const reply = await backend.call('GET', '/rest/v1/module_records');
    expect([reply.status, reply.body.code]).toEqual([401, '42501']);
  });
});

// Which roles may write each table of the business (the others are refused with 403). Each role
// inserts a row of its own, so that what one role wrote never turns another's insert into an
// update.
const WRITERS: [string, string, (role: Role) => Record<string, unknown>, Role[]][] = [
  ['module_records', 'id', (role) => record(`rec_added_${role}`, 'ws_team'), ['owner', 'admin', 'member']],
  ['workflow_runs', 'id', (role) => run(`run_added_${role}`, 'ws_team', 'wf_ws_team'), ['owner', 'admin', 'member']],
  ['workflows', 'id', (role) => workflow(`wf_added_${role}`, 'ws_team'), ['owner', 'admin']],
  [
    'workspace_settings',
    'workspace_id,setting_key',
    (role) => setting('ws_team', `business.website_url.${role}`, 'https://x.test'),
    ['owner', 'admin'],
  ],
  [
    'workspace_settings',
    'workspace_id,setting_key',
    (role) => setting('ws_team', `module.contacts-${role}.view`, 'board'),
    ['owner', 'admin', 'member', 'viewer'],
  ],
];

describe('writing', () => {
  it.each(WRITERS)('%s is written by %#', async (table, key, row_of, writers) => {
    for (const role of ROLES) {
      const row = row_of(role);
      const reply = await backend.call('POST', `/rest/v1/${table}?on_conflict=${key}`, {
        token: tokens[role],
        body: [row],
        headers: UPSERT,
      });
      const allowed = writers.includes(role);
      expect([role, reply.status], reply.text).toEqual([role, allowed ? 201 : 403]);
      if (!allowed) expect(reply.body.code).toBe('42501');
      const key_columns = key.split(',');
      const stored = await backend.sql(
        `SELECT 1 FROM public.${table} WHERE ${key_columns.map((c, i) => `${c} = $${i + 1}`).join(' AND ')}`,
        key_columns.map((c) => row[c]),
      );
      expect([role, stored.length]).toEqual([role, allowed ? 1 : 0]);
    }
  });

  it.each([
    ['module_records', 'id', ['owner', 'admin', 'member']],
    ['workflow_runs', 'id', ['owner', 'admin', 'member']],
    ['workflows', 'id', ['owner', 'admin']],
    ['workspace_settings', 'workspace_id,setting_key', ['owner', 'admin']],
    ['workspaces', 'id', ['owner', 'admin']],
  ] as [string, string, Role[]][])(
    'changing an existing row of %s follows the same roles',
    async (table, key, writers) => {
      const existing: Record<string, Record<string, unknown>> = {
        module_records: { ...record('rec_ws_team', 'ws_team'), data_json: '{"name":"changed"}' },
        workflow_runs: { ...run('run_ws_team', 'ws_team', 'wf_ws_team'), status: 'failed' },
        workflows: { ...workflow('wf_ws_team', 'ws_team'), enabled: 0 },
        workspace_settings: setting('ws_team', 'currency', 'JPY'),
        workspaces: { id: 'ws_team', name: 'Renamed', industry: 'retail', created_at: '2026-01-01T00:00:00.000Z' },
      };
      for (const role of ROLES) {
        const reply = await backend.call('POST', `/rest/v1/${table}?on_conflict=${key}`, {
          token: tokens[role],
          body: [existing[table]],
          headers: UPSERT,
        });
        expect([role, reply.status], reply.text).toEqual([role, writers.includes(role) ? 201 : 403]);
      }
    },
  );

  it.each([
    ['module_records', 'id=eq.rec_ws_team', ['owner', 'admin', 'member']],
    ['workflow_runs', 'id=eq.run_ws_team', ['owner', 'admin', 'member']],
    ['workflows', 'id=eq.wf_ws_team', ['owner', 'admin']],
    ['workspace_settings', 'workspace_id=eq.ws_team&setting_key=eq.currency', ['owner', 'admin']],
    ['workspaces', 'id=eq.ws_team', ['owner']],
  ] as [string, string, Role[]][])('deleting from %s: only %s remove the row', async (table, filter, deleters) => {
    const order: Role[] = ['stranger', 'viewer', 'member', 'admin', 'owner'];
    for (const role of order) {
      const reply = await backend.call('DELETE', `/rest/v1/${table}?${filter}`, { token: tokens[role] });
      expect(reply.status).toBe(204);
      const left = await backend.call('GET', `/rest/v1/${table}?${filter}`, { token: tokens.owner });
      const gone = left.body === null || left.body.length === 0;
      expect([role, gone]).toEqual([role, deleters.includes(role)]);
      if (gone) return;
    }
    throw new Error('nobody could delete');
  });

  it("every member changes and removes the business's view settings; a stranger does neither", async () => {
    await put_rows(backend, 'workspace_settings', [setting('ws_team', 'module.contacts.columns', '["name"]')]);
    for (const role of ['viewer', 'member', 'admin', 'owner', 'stranger'] as Role[]) {
      const reply = await backend.call('POST', '/rest/v1/workspace_settings?on_conflict=workspace_id,setting_key', {
        token: tokens[role],
        body: [setting('ws_team', 'module.contacts.columns', `["name","${role}"]`)],
        headers: UPSERT,
      });
      expect([role, reply.status]).toEqual([role, role === 'stranger' ? 403 : 201]);
    }
    const value = () =>
      backend.sql("SELECT setting_value FROM public.workspace_settings WHERE setting_key = 'module.contacts.columns'");
    expect(await value()).toEqual([{ setting_value: '["name","owner"]' }]);
    const filter = 'workspace_id=eq.ws_team&setting_key=eq.module.contacts.columns';
    await backend.call('DELETE', `/rest/v1/workspace_settings?${filter}`, { token: tokens.stranger });
    expect(await value()).toHaveLength(1);
    await backend.call('DELETE', `/rest/v1/workspace_settings?${filter}`, { token: tokens.viewer });
    expect(await value()).toEqual([]);
  });

  it('a row cannot be moved into a business where the writer is no member', async () => {
    const moved = { ...record('rec_ws_team', 'ws_other') };
    const reply = await backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token: tokens.member,
      body: [moved],
      headers: UPSERT,
    });
    expect(reply.status).toBe(403);
    expect(await backend.sql("SELECT workspace_id FROM public.module_records WHERE id = 'rec_ws_team'")).toEqual([
      { workspace_id: 'ws_team' },
    ]);
  });

  it('memberships and tombstones are never written directly', async () => {
    for (const [table, row] of [
      ['workspace_members', { workspace_id: 'ws_team', user_id: ids['stranger@team.test'], role: 'owner' }],
      ['import_reversal_tombstones', { id: 'rec_x', workspace_id: 'ws_team' }],
    ] as const) {
      const reply = await backend.call('POST', `/rest/v1/${table}`, { token: tokens.owner, body: [row] });
      expect([table, reply.status]).toEqual([table, 403]);
    }
  });
});

describe('businesses', () => {
  it('every signed-in user may create a business and becomes its owner', async () => {
    const row = { id: 'ws_new', name: 'New', industry: 'retail', created_at: '2026-02-01T00:00:00.000Z' };
    const reply = await backend.call('POST', '/rest/v1/workspaces?on_conflict=id', {
      token: tokens.stranger,
      body: [row],
      headers: UPSERT,
    });
    expect(reply.status, reply.text).toBe(201);
    expect(
      await backend.sql("SELECT user_id, role FROM public.workspace_members WHERE workspace_id = 'ws_new'"),
    ).toEqual([{ user_id: ids['stranger@team.test'], role: 'owner' }]);
  });

  it('no one takes over a business by sending its id, or by naming another owner', async () => {
    const takeover = { id: 'ws_team', name: 'Mine now', industry: 'retail', created_at: '2026-02-01T00:00:00.000Z' };
    const reply = await backend.call('POST', '/rest/v1/workspaces?on_conflict=id', {
      token: tokens.stranger,
      body: [takeover],
      headers: UPSERT,
    });
    expect(reply.status).toBe(403);
    const owner_column = await backend.call('POST', '/rest/v1/workspaces', {
      token: tokens.stranger,
      body: [{ ...takeover, id: 'ws_x', owner_user_id: ids['owner@team.test'] }],
    });
    expect(owner_column.status).toBe(403);
    expect(await backend.sql("SELECT name FROM public.workspaces WHERE id = 'ws_team'")).toEqual([
      { name: 'Team Business' },
    ]);
    expect(
      await backend.sql('SELECT count(*)::int AS n FROM public.workspace_members WHERE user_id = $1', [
        ids['stranger@team.test'],
      ]),
    ).toEqual([{ n: 1 }]);
  });

  it('company access lists the businesses shared with the caller by role', async () => {
    const answers: Record<string, unknown> = {};
    for (const role of ROLES) {
      answers[role] = (
        await backend.call('POST', '/rest/v1/rpc/my_company_access', { token: tokens[role], body: {} })
      ).body;
    }
    expect(answers).toEqual({
      owner: { owns_business: true, memberships: [] },
      admin: { owns_business: false, memberships: [{ workspace_id: 'ws_team', name: 'Team Business', role: 'admin' }] },
      member: {
        owns_business: false,
        memberships: [{ workspace_id: 'ws_team', name: 'Team Business', role: 'member' }],
      },
      viewer: {
        owns_business: false,
        memberships: [{ workspace_id: 'ws_team', name: 'Team Business', role: 'viewer' }],
      },
      stranger: { owns_business: true, memberships: [] },
    });
  });
});

describe('operational events', () => {
  const event = (user_id: string) => ({
    workspace_id: 'ws_team',
    user_id,
    source: 'web',
    event_type: 'runtime_error',
    feature: 'reports',
    severity: 'error',
    error_code: 'TypeError',
    message: 'Client-side operational error reported.',
    fingerprint: 'web|runtime_error|reports|TypeError',
    app_version: '',
    metadata: { online: true },
  });

  const file = (token: string, body: unknown) =>
    backend.call('POST', '/rest/v1/operational_events', { token, body, headers: { Prefer: 'return=minimal' } });

  it("an event is filed in the signed-in caller's name, whatever user its body names", async () => {
    const own = await file(tokens.viewer, [event(ids['viewer@team.test'])]);
    expect([own.status, own.text]).toEqual([201, '']);
    const other = await file(tokens.viewer, [event(ids['owner@team.test'])]);
    expect(other.status).toBe(201);
    const none = await file(tokens.viewer, [{ ...event(ids['owner@team.test']), user_id: undefined }]);
    expect(none.status).toBe(201);
    expect(await backend.sql('SELECT user_id, fingerprint FROM public.operational_events ORDER BY id')).toEqual(
      Array(3).fill({ user_id: ids['viewer@team.test'], fingerprint: 'web|runtime_error|reports|TypeError' }),
    );
  });

  it('an event keeps its business only when the caller belongs to it', async () => {
    const statuses = [];
    for (const workspace_id of [null, 'ws_team', 'ws_other', 'ws_nowhere'])
      statuses.push((await file(tokens.viewer, [{ ...event(ids['viewer@team.test']), workspace_id }])).status);
    expect(statuses).toEqual([201, 201, 201, 201]);
    expect(await backend.sql('SELECT workspace_id FROM public.operational_events ORDER BY id')).toEqual([
      { workspace_id: null },
      { workspace_id: 'ws_team' },
      { workspace_id: null },
      { workspace_id: null },
    ]);
  });

  it('nobody files an event without signing in', async () => {
    const reply = await backend.call('POST', '/rest/v1/operational_events', {
      body: [event(ids['viewer@team.test'])],
      headers: { Prefer: 'return=minimal' },
    });
    expect(reply.status).toBe(401);
    expect(await backend.sql('SELECT 1 FROM public.operational_events')).toEqual([]);
  });
});
