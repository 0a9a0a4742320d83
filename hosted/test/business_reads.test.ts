// A member's page of records costs the rows of the member's businesses it returns: it never walks
// past the rows of other businesses that sort before them.
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend } from './harness.js';
import { put_rows, record } from './fixtures.js';
import { read_catalogue } from '../src/rest/catalogue.js';
import { parse_read } from '../src/rest/query.js';
import { read_statement } from '../src/rest/statements.js';

const backend = use_backend();
let token = '';
let member_id = '';

beforeEach(async () => {
  const ids = await backend.seed(TEAM);
  member_id = ids['member@team.test'];
  // Another business holds many rows whose ids sort before the member's.
  await backend.sql(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     SELECT 'a_' || lpad(g::text, 5, '0'), 'ws_other', 'contacts', '{}' FROM generate_series(1, 5000) g`,
  );
  await put_rows(
    backend,
    'module_records',
    Array.from({ length: 30 }, (_, n) => record(`rec_${String(n).padStart(2, '0')}`, 'ws_team')),
  );
  await backend.sql('ANALYZE public.module_records');
  token = await backend.token('member@team.test');
});

/** Rows the plan of a statement read and threw away, summed over its nodes. */
function removed(plan: Record<string, unknown>): number {
  const own = Number(plan['Rows Removed by Filter'] ?? 0) + Number(plan['Rows Removed by Index Recheck'] ?? 0);
  const children = (plan.Plans as Record<string, unknown>[] | undefined) ?? [];
  return own + children.reduce((sum, child) => sum + removed(child), 0);
}

describe("a member's pages", () => {
  it.each([
    ['the first page', 'select=id,data_json&order=id.asc&limit=10'],
    ['a page after a key', 'select=id,data_json&order=id.asc&limit=10&id=gt.rec_09'],
  ])('%s reads none of the rows of another business', async (_name, query) => {
    const client = await backend.admin.connect();
    try {
      const table = (await read_catalogue(client)).tables.get('module_records')!;
      expect(table.per_business).toBe(true);
      const statement = read_statement(table, parse_read(table, new URLSearchParams(query), ''));
      await client.query('BEGIN');
      await client.query('SET LOCAL ROLE ostrabel_user');
      await client.query("SELECT set_config('request.jwt.claims', $1, true)", [JSON.stringify({ sub: member_id })]);
      const explained = await client.query<{ 'QUERY PLAN': [{ Plan: Record<string, unknown> }] }>(
        `EXPLAIN (ANALYZE, FORMAT JSON) ${statement.text}`,
        statement.values,
      );
      await client.query('ROLLBACK');
      expect(removed(explained.rows[0]['QUERY PLAN'][0].Plan)).toBeLessThan(10);
    } finally {
      client.release();
    }
    const page = await backend.call('GET', `/rest/v1/module_records?${query}`, { token });
    expect(page.body.length).toBe(10);
    expect(page.body.every((row: { id: string }) => row.id.startsWith('rec_'))).toBe(true);
  });

  it('a member of two businesses gets the rows of both in one order, page by page', async () => {
    await backend.sql(
      "INSERT INTO public.workspace_members (workspace_id, user_id, role) VALUES ('ws_other', $1, 'viewer')",
      [member_id],
    );
    const seen: string[] = [];
    let after = '';
    for (;;) {
      const page = await backend.call(
        'GET',
        `/rest/v1/module_records?select=id&order=id.asc&limit=700${after ? `&id=gt.${after}` : ''}`,
        { token },
      );
      if (page.body.length === 0) break;
      seen.push(...page.body.map((row: { id: string }) => row.id));
      after = seen[seen.length - 1];
    }
    expect(seen.length).toBe(5030);
    expect(seen).toEqual([...seen].sort());
    expect(seen.slice(4998, 5002)).toEqual(['a_04999', 'a_05000', 'rec_00', 'rec_01']);
  });
});
