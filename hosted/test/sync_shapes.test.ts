// The requests of synchronisation and of the record lookup: rows keep their JSON types,
// keyset pages over one and two keys, exact counts and upserts that merge.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';
import { UPSERT, put_rows, record, run, setting, workflow } from './fixtures.js';

const backend = use_backend();
let token = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  token = await backend.token('owner@team.test');
});

const get = (path: string, headers: Record<string, string> = {}) => backend.call('GET', path, { token, headers });

describe('rows as the page sent them', () => {
  it('reads back every column with the JSON type it was sent with', async () => {
    const rows = {
      workflows: [workflow('wf_1', 'ws_team', 0)],
      workflow_runs: [{ ...run('run_1', 'ws_team', 'wf_1'), result_json: null, finished_at: null }],
      module_records: [record('rec_1', 'ws_team', 'jobs', { amount: '12.50', flag: 'true' })],
      workspace_settings: [setting('ws_team', 'currency', 'JPY')],
    };
    const keys = {
      workflows: 'id',
      workflow_runs: 'id',
      module_records: 'id',
      workspace_settings: 'workspace_id,setting_key',
    };
    for (const [table, sent] of Object.entries(rows)) {
      const up = await backend.call('POST', `/rest/v1/${table}?on_conflict=${keys[table as keyof typeof keys]}`, {
        token,
        body: sent,
        headers: UPSERT,
      });
      expect([table, up.status, up.text]).toEqual([table, 201, '']);
      const columns = Object.keys(sent[0]).join(',');
      const back = await get(
        `/rest/v1/${table}?select=${columns}&order=${keys[table as keyof typeof keys].replace(/,/g, '.asc,')}.asc&limit=500`,
      );
      expect(back.body).toEqual(sent);
    }
  });

  it('merge-duplicates changes only the columns sent and can answer the rows', async () => {
    await put_rows(backend, 'module_records', [record('rec_1', 'ws_team')]);
    const changed = { id: 'rec_1', workspace_id: 'ws_team', module_id: 'contacts', data_json: '{"name":"Changed"}' };
    const reply = await backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token,
      body: [changed],
      headers: { Prefer: 'resolution=merge-duplicates,return=representation' },
    });
    expect(reply.status).toBe(201);
    expect(reply.body).toEqual([
      { ...changed, created_at: '2026-01-05T09:00:00.000Z', updated_at: '2026-01-05T09:00:00.000Z' },
    ]);
  });

  it('an empty upload writes nothing and succeeds', async () => {
    const reply = await backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token,
      body: [],
      headers: UPSERT,
    });
    expect(reply.status).toBe(201);
  });
});

describe('paging', () => {
  it('walks one key with gt filters until an empty page', async () => {
    await put_rows(
      backend,
      'module_records',
      Array.from({ length: 7 }, (_, i) => record(`rec_${i}`, 'ws_team')),
    );
    const seen: string[] = [];
    let after = '';
    for (;;) {
      const page = await get(
        `/rest/v1/module_records?select=id&order=id.asc&limit=3${after ? `&id=gt.${encodeURIComponent(after)}` : ''}`,
      );
      if (page.body.length === 0) break;
      seen.push(...page.body.map((r: { id: string }) => r.id));
      after = seen[seen.length - 1];
    }
    expect(seen).toEqual(['rec_0', 'rec_1', 'rec_2', 'rec_3', 'rec_4', 'rec_5', 'rec_6']);
  });

  it('walks two keys with the quoted or-filter, keys with quotes, backslashes, commas and parentheses included', async () => {
    const keys = ['a', 'b"quote', 'c\\slash', 'd,comma', 'e(paren)', 'f.dot'];
    await put_rows(backend, 'workspace_settings', [
      ...keys.map((k) => setting('ws_team', k)),
      ...keys.slice(0, 2).map((k) => setting('ws_other', k)),
    ]);
    await backend.sql(
      "INSERT INTO public.workspace_members (workspace_id, user_id, role) SELECT 'ws_other', user_id, 'viewer' FROM public.workspace_members WHERE workspace_id = 'ws_team' AND role = 'owner'",
    );
    const quote = (v: string) => `"${v.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
    const seen: string[] = [];
    let last: { workspace_id: string; setting_key: string } | null = null;
    for (;;) {
      let path =
        '/rest/v1/workspace_settings?select=workspace_id,setting_key,setting_value&order=workspace_id.asc,setting_key.asc&limit=3';
      if (last) {
        const filter = `(workspace_id.gt.${quote(last.workspace_id)},and(workspace_id.eq.${quote(last.workspace_id)},setting_key.gt.${quote(last.setting_key)}))`;
        path += `&or=${encodeURIComponent(filter)}`;
      }
      const page = await get(path);
      expect(page.status, page.text).toBe(200);
      if (page.body.length === 0) break;
      seen.push(
        ...page.body.map((r: { workspace_id: string; setting_key: string }) => `${r.workspace_id}::${r.setting_key}`),
      );
      last = page.body[page.body.length - 1];
    }
    expect(seen).toEqual([...keys.slice(0, 2).map((k) => `ws_other::${k}`), ...keys.map((k) => `ws_team::${k}`)]);
  });

  it("walks the reversed-import tombstones of the caller's businesses by id, and no other business's", async () => {
    await backend.sql(
      `INSERT INTO public.import_reversal_tombstones (id, workspace_id)
       SELECT 'rec_' || lpad(g::text, 4, '0'), 'ws_team' FROM generate_series(1, 501) g
       UNION ALL SELECT 'rec_0001', 'ws_other'`,
    );
    const seen: string[] = [];
    let after = '';
    for (;;) {
      const page = await get(
        `/rest/v1/import_reversal_tombstones?select=id,workspace_id&order=id.asc&limit=500${after ? `&id=gt.${encodeURIComponent(after)}` : ''}`,
      );
      expect(page.status, page.text).toBe(200);
      if (page.body.length === 0) break;
      expect(new Set(page.body.map((r: { workspace_id: string }) => r.workspace_id))).toEqual(new Set(['ws_team']));
      seen.push(...page.body.map((r: { id: string }) => r.id));
      after = seen[seen.length - 1];
    }
    expect(seen).toHaveLength(501);
    expect(seen[500]).toBe('rec_0501');
  });

  it('counts exactly and names the range of each offset page', async () => {
    await put_rows(
      backend,
      'module_records',
      Array.from({ length: 1200 }, (_, i) => record(`rec_${String(i).padStart(4, '0')}`, 'ws_team', 'inventory')),
    );
    await put_rows(backend, 'module_records', [record('rec_contact', 'ws_team', 'contacts')]);
    const ranges: string[] = [];
    for (const offset of [0, 500, 1000, 1200]) {
      const page = await get(
        `/rest/v1/module_records?workspace_id=eq.ws_team&module_id=eq.inventory&select=*&order=id.asc&offset=${offset}&limit=500`,
        { Prefer: 'count=exact' },
      );
      ranges.push(page.headers['content-range']);
    }
    expect(ranges).toEqual(['0-499/1200', '500-999/1200', '1000-1199/1200', '*/1200']);
    const cors = await get('/rest/v1/module_records?select=id&limit=1', { Origin: 'https://site.ostrabel.test' });
    expect(cors.headers['access-control-expose-headers']).toContain('Content-Range');
  });
});
