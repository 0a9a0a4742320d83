// Checkout's customer chooser: commerce_command `customers` finds a business's contacts by what
// is typed, newest first, 50 at a time with a word on whether more match, and the overview no
// longer carries the business's contacts.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Role } from './harness.js';
import { command, use_shop } from './commerce_fixtures.js';
import { UPSERT, put_rows, record } from './fixtures.js';

const { backend, shop } = use_shop();

const call = (action: string, payload: Record<string, unknown>, role: Role = 'owner') =>
  command(backend, 'commerce_command', action, payload, shop.tokens[role]);

interface Found {
  customers: { id: string; workspace_id: string; module_id: string; data_json: string }[];
  more: boolean;
}

async function find(payload: Record<string, unknown>, role: Role = 'owner'): Promise<Found> {
  const reply = await call('customers', payload, role);
  expect(reply.status, reply.text).toBe(200);
  return reply.body as Found;
}

const ids = (found: Found) => found.customers.map((row) => row.id);

// `count` contacts of the team business named "<prefix> <n>", the higher n the newer, each
// updated a minute after the one before, from `start` on.
async function add_contacts(prefix: string, count: number, start = '2026-03-01T00:00:00Z') {
  await backend.sql(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
     SELECT 'rec_' || lower($1) || '_' || n, 'ws_team', 'contacts',
            json_build_object('name', $1 || ' ' || n, 'email', lower($1) || n || '@mail.test')::text,
            to_char(($3::timestamptz + n * interval '1 minute') AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
            to_char(($3::timestamptz + n * interval '1 minute') AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
     FROM generate_series(1, $2::integer) AS n`,
    [prefix, count, start],
  );
}

const newest = (prefix: string, from: number, count: number) =>
  Array.from({ length: count }, (_, i) => `rec_${prefix.toLowerCase()}_${from - i}`);

describe('finding a customer among many', () => {
  beforeEach(async () => {
    // Two thousand other customers, older than the ones the tests look for.
    await add_contacts('Walker', 2000, '2025-01-01T00:00:00Z');
  });

  it('answers the 50 newest with nothing typed, and says that more exist', async () => {
    const found = await find({ query: '' });
    expect(ids(found)).toEqual(newest('Walker', 2000, 50));
    expect(found.more).toBe(true);
    expect(found.customers[0]).toMatchObject({ workspace_id: 'ws_team', module_id: 'contacts' });
    expect(JSON.parse(found.customers[0].data_json)).toEqual({ name: 'Walker 2000', email: 'walker2000@mail.test' });
  });

  it.each([
    [49, false],
    [50, false],
    [51, true],
  ])('with %i matches shows at most 50 and says "more" only beyond them', async (count, more) => {
    await add_contacts('Quincy', count);
    const found = await find({ query: 'quincy' });
    expect(ids(found)).toEqual(newest('Quincy', count, Math.min(count, 50)));
    expect(found.more).toBe(more);
  });

  it('matches every word typed in the name, first and last name, company, e-mail or phone, in any case', async () => {
    await put_rows(backend, 'module_records', [
      record('rec_ada', 'ws_team', 'contacts', { name: 'Ada Lovelace', company: 'Analytical Engines' }),
      record('rec_grace', 'ws_team', 'contacts', { first_name: 'Grace', last_name: 'Hopper', phone: '555-0142' }),
      record('rec_mail', 'ws_team', 'contacts', { name: 'Mary', email: 'MARY.SOMERVILLE@science.test' }),
      record('rec_note', 'ws_team', 'contacts', { name: 'Noted', notes: 'lovelace fan' }),
      record('rec_elsewhere', 'ws_other', 'contacts', { name: 'Ada Elsewhere' }),
      record('rec_item', 'ws_team', 'inventory', { item: 'Ada cable', name: 'Ada cable' }),
    ]);
    const cases: [string, string[]][] = [
      ['LOVELACE', ['rec_ada']],
      ['engines ada', ['rec_ada']],
      ['ada hopper', []],
      ['hopper', ['rec_grace']],
      ['grace', ['rec_grace']],
      ['0142', ['rec_grace']],
      ['somerville@SCIENCE', ['rec_mail']],
      ['  ada   ', ['rec_ada']],
    ];
    for (const [query, expected] of cases) {
      expect(ids(await find({ query })), query).toEqual(expected);
    }
  });

  it('takes % and _ as the characters typed, not as wildcards', async () => {
    await put_rows(backend, 'module_records', [
      record('rec_percent', 'ws_team', 'contacts', { name: 'Fifty % Off Ltd' }),
      record('rec_under', 'ws_team', 'contacts', { name: 'snake_case' }),
    ]);
    expect(ids(await find({ query: '%' }))).toEqual(['rec_percent']);
    expect(ids(await find({ query: '_' }))).toEqual(['rec_under']);
    expect(ids(await find({ query: 'e_c' }))).toEqual(['rec_under']);
  });

  it('finds a customer a member just uploaded from the page', async () => {
    const upload = await backend.call('POST', '/rest/v1/module_records', {
      token: shop.tokens.member,
      headers: UPSERT,
      body: [
        {
          ...record('rec_new', 'ws_team', 'contacts', { name: 'Zelda Fresh', phone: '777' }),
          updated_at: '2027-01-01T00:00:00.000Z',
        },
      ],
    });
    expect(upload.status, upload.text).toBeLessThan(300);
    expect(ids(await find({ query: 'zelda' }))).toEqual(['rec_new']);
    expect(ids(await find({ query: '' }))[0]).toBe('rec_new');
  });
});

describe('keeping the search up to date', () => {
  beforeEach(async () => {
    await put_rows(backend, 'module_records', [
      record('rec_ada', 'ws_team', 'contacts', { name: 'Ada Lovelace' }),
      record('rec_ada', 'ws_other', 'contacts', { name: 'Ada Elsewhere' }),
    ]);
  });

  it('finds an edited customer by its new name only, and a deleted or moved one no more', async () => {
    await backend.sql(
      `UPDATE public.module_records SET data_json = '{"name":"Ada King"}' WHERE id = 'rec_ada' AND workspace_id = 'ws_team'`,
    );
    expect(ids(await find({ query: 'king' }))).toEqual(['rec_ada']);
    expect(ids(await find({ query: 'lovelace' }))).toEqual([]);
    await backend.sql(
      `UPDATE public.module_records SET module_id = 'leads' WHERE id = 'rec_ada' AND workspace_id = 'ws_team'`,
    );
    expect(ids(await find({ query: 'ada' }))).toEqual([]);
    await backend.sql(
      `UPDATE public.module_records SET module_id = 'contacts' WHERE id = 'rec_ada' AND workspace_id = 'ws_team'`,
    );
    expect(ids(await find({ query: 'ada' }))).toEqual(['rec_ada']);
    await backend.sql(`DELETE FROM public.module_records WHERE id = 'rec_ada' AND workspace_id = 'ws_team'`);
    expect(ids(await find({ query: 'ada' }))).toEqual([]);
  });

  it('answers the record of this business where another business uses the same id', async () => {
    const [found] = (await find({ query: 'ada' })).customers;
    expect(found).toMatchObject({ id: 'rec_ada', workspace_id: 'ws_team' });
    expect(JSON.parse(found.data_json).name).toBe('Ada Lovelace');
    expect((await find({ id: 'rec_ada' })).customers.map((row) => row.workspace_id)).toEqual(['ws_team']);
  });
});

describe('the customer a cart names', () => {
  beforeEach(async () => {
    await put_rows(backend, 'module_records', [
      record('rec_ada', 'ws_team', 'contacts', { name: 'Ada Lovelace' }),
      record('rec_elsewhere', 'ws_other', 'contacts', { name: 'Ada Elsewhere' }),
      record('rec_item', 'ws_team', 'inventory', { item: 'Cable' }),
    ]);
  });

  it('answers that customer alone, and nothing for an id of another business or module', async () => {
    expect(await find({ id: 'rec_ada' })).toMatchObject({ customers: [{ id: 'rec_ada' }], more: false });
    for (const id of ['rec_elsewhere', 'rec_item', 'rec_missing']) {
      expect(await find({ id }), id).toEqual({ customers: [], more: false });
    }
  });
});

describe('rights and refusals', () => {
  beforeEach(async () => {
    await put_rows(backend, 'module_records', [record('rec_ada', 'ws_team', 'contacts', { name: 'Ada Lovelace' })]);
  });

  it('lets every member of the business search, as the overview does, and nobody else', async () => {
    for (const role of ['owner', 'admin', 'member', 'viewer'] as Role[]) {
      expect(ids(await find({ query: 'ada' }, role)), role).toEqual(['rec_ada']);
    }
    const stranger = await call('customers', { query: 'ada' }, 'stranger');
    expect(stranger.status).toBe(403);
  });

  it.each([
    [{ query: 5 }, 'Type part of a name, company, e-mail or phone.'],
    [{ id: ['rec_ada'] }, 'Choose the customer again.'],
    [{ query: 'x'.repeat(201) }, 'Type at most 200 characters to find a customer.'],
  ])('refuses %j', async (payload, message) => {
    const reply = await call('customers', payload);
    expect(reply.status).toBe(400);
    expect(reply.body.message).toBe(message);
  });

  it('accepts a query of 200 characters', async () => {
    expect(await find({ query: 'x'.repeat(200) })).toEqual({ customers: [], more: false });
  });

  it('leaves the contacts out of the checkout overview, which says only how many there are', async () => {
    const { body } = await call('overview', {});
    expect(body).not.toHaveProperty('customers');
    expect(body.customer_count).toBe(1);
    expect(body.inventory.length).toBeGreaterThan(0);
    await backend.sql("DELETE FROM public.module_records WHERE module_id = 'contacts'");
    expect((await call('overview', {})).body.customer_count).toBe(0);
  });
});
