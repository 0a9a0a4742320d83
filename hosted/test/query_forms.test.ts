// The gateway serves exactly the query forms the page sends; anything else is refused with
// 400 PGRST100 so that a client drifting from them fails loudly.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';
import { put_rows, record, setting } from './fixtures.js';

const backend = use_backend();
let token = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  await put_rows(backend, 'module_records', [record('rec_1', 'ws_team'), record('rec_2', 'ws_team', 'inventory')]);
  await put_rows(backend, 'workspace_settings', [setting('ws_team', 'currency', 'EUR')]);
  token = await backend.token('owner@team.test');
});

describe('read forms', () => {
  it.each([
    ['all columns, ordered, one page', '/rest/v1/module_records?select=*&order=id.asc&limit=500'],
    [
      'named columns after a key',
      '/rest/v1/module_records?select=id,workspace_id,module_id,data_json,created_at,updated_at&order=id.asc&limit=500&id=gt.rec_1',
    ],
    [
      'two-key keyset page',
      '/rest/v1/workspace_settings?select=workspace_id,setting_key,setting_value&order=workspace_id.asc,setting_key.asc&limit=500&or=(workspace_id.gt."ws_team",and(workspace_id.eq."ws_team",setting_key.gt."a"))',
    ],
    [
      'one module of one business by offset',
      '/rest/v1/module_records?workspace_id=eq.ws_team&module_id=eq.inventory&select=*&order=id.asc&offset=0&limit=500',
    ],
    [
      'members by two keys',
      '/rest/v1/workspace_members?select=workspace_id,user_id,role&order=workspace_id.asc,user_id.asc&limit=500',
    ],
  ])('%s is served', async (_name, path) => {
    const reply = await backend.call('GET', path, { token });
    expect(reply.status, reply.text).toBe(200);
    expect(Array.isArray(reply.body)).toBe(true);
  });

  it.each([
    ['an unknown column', '/rest/v1/module_records?select=id,secret'],
    ['a descending order', '/rest/v1/module_records?order=id.desc'],
    ['an order without direction', '/rest/v1/module_records?order=id'],
    ['a negative limit', '/rest/v1/module_records?limit=-1'],
    ['a limit above a page', '/rest/v1/module_records?limit=5000'],
    ['an offset that is no number', '/rest/v1/module_records?offset=ten'],
    ['a less-than filter', '/rest/v1/module_records?id=lt.rec_2'],
    ['a pattern filter', '/rest/v1/module_records?id=like.*rec*'],
    ['an unknown operator inside or', '/rest/v1/module_records?or=(id.lt.x)'],
    ['an or without parentheses', '/rest/v1/module_records?or=id.gt.x'],
    ['an unterminated quoted value', '/rest/v1/module_records?or=(id.gt."x)'],
    ['nesting deeper than keyset paging', '/rest/v1/module_records?or=(and(or(and(id.eq.a))))'],
    ['a parameter given twice', '/rest/v1/module_records?select=id&select=id'],
    ['a column selected twice', '/rest/v1/module_records?select=id,id'],
    ['a top-level and', '/rest/v1/module_records?and=(id.eq.x)'],
    ['an aggregate in select', '/rest/v1/module_records?select=count()'],
    ['an embedded resource', '/rest/v1/module_records?select=*,workspaces(*)'],
    ['an unsupported Prefer', '/rest/v1/module_records?select=id', { Prefer: 'count=planned' }],
  ] as [string, string, Record<string, string>?][])('refuses %s', async (_name, path, headers) => {
    const reply = await backend.call('GET', path, { token, headers });
    expect(reply.status, reply.text).toBe(400);
    expect(reply.body).toMatchObject({ code: 'PGRST100' });
    expect(Object.keys(reply.body).sort()).toEqual(['code', 'details', 'hint', 'message']);
  });
});

describe('write forms', () => {
  const row = record('rec_new', 'ws_team');
  it.each([
    [
      'an upsert on a column that is no key',
      'POST',
      '/rest/v1/module_records?on_conflict=module_id',
      { Prefer: 'resolution=merge-duplicates' },
    ],
    ['on_conflict without merge-duplicates', 'POST', '/rest/v1/module_records?on_conflict=id', {}],
    ['a filter on an insert', 'POST', '/rest/v1/module_records?id=eq.x', {}],
    ['an unknown return preference', 'POST', '/rest/v1/module_records', { Prefer: 'return=headers-only' }],
    ['a delete without filter', 'DELETE', '/rest/v1/module_records', {}],
    ['a delete by range', 'DELETE', '/rest/v1/module_records?id=gt.a', {}],
    ['an update by PATCH', 'PATCH', '/rest/v1/module_records?id=eq.rec_1', {}],
    ['a procedure called with GET', 'GET', '/rest/v1/rpc/my_company_access', {}],
    ['a procedure with query parameters', 'POST', '/rest/v1/rpc/my_company_access?x=1', {}],
  ])('refuses %s', async (_name, method, path, headers) => {
    const reply = await backend.call(method, path, {
      token,
      headers,
      body: method === 'POST' || method === 'PATCH' ? row : undefined,
    });
    expect(reply.status, reply.text).toBe(400);
    expect(reply.body.code).toBe('PGRST100');
    expect(await backend.sql('SELECT id FROM public.module_records ORDER BY id')).toEqual([
      { id: 'rec_1' },
      { id: 'rec_2' },
    ]);
  });

  it('refuses bodies that are not rows, and rows whose keys differ', async () => {
    const cases: [string, number, string][] = [
      ['not json', 400, 'PGRST102'],
      ['[1, 2]', 400, 'PGRST102'],
      [JSON.stringify([row, { id: 'rec_x', workspace_id: 'ws_team' }]), 400, 'PGRST102'],
      [JSON.stringify([{ ...row, unknown_column: 1 }]), 400, 'PGRST100'],
    ];
    for (const [raw_body, status, code] of cases) {
      const reply = await backend.call('POST', '/rest/v1/module_records', { token, raw_body });
      expect([reply.status, reply.body?.code], raw_body).toEqual([status, code]);
    }
    expect(await backend.sql('SELECT count(*)::int AS n FROM public.module_records')).toEqual([{ n: 2 }]);
  });

  it('answers unknown tables and procedures with 404', async () => {
    expect((await backend.call('GET', '/rest/v1/users', { token })).body.code).toBe('PGRST205');
    expect((await backend.call('GET', '/rest/v1/schema_migrations', { token })).body.code).toBe('PGRST205');
    const rpc = await backend.call('POST', '/rest/v1/rpc/ledger_claim', { token, body: {} });
    expect([rpc.status, rpc.body.code]).toEqual([404, 'PGRST202']);
  });
});
