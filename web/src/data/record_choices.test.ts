// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { desktop_business_each_test } from '../test/desktop_business';
import { add_record } from '../test/workflow_fixtures';
import { create_workspace } from './store';
import { search_record_choices, type ChoiceSearch } from './record_choices';
import type { RecordData } from './types';

const PEOPLE: ChoiceSearch = {
  module_id: 'contacts',
  fields: ['name', 'company'],
  label: (data) => (typeof data.name === 'string' && data.name) || String(data.company ?? '') || 'Unnamed contact',
};

const NAMES = ['Ana Ruiz', 'Bo Lindqvist', 'José Álvarez', 'Linden Works', 'Ruiz & Daughters'];

// The labels found, in the order shown.
async function found(workspace_id: string, query: string, limit?: number) {
  const matches = await search_record_choices(workspace_id, PEOPLE, query, limit);
  return { labels: matches.shown.map((choice) => choice.label), more: matches.more };
}

// Stored one after another: the last one is the most recently updated, listed first.
async function store_people(workspace_id: string, people: readonly RecordData[]) {
  for (const data of people) await add_record(workspace_id, 'contacts', data);
}

const cases: [string, string, string[]][] = [
  ['every record in list order when nothing is typed', '', [...NAMES].reverse()],
  ['a part of a name in any case', 'LIND', ['Linden Works', 'Bo Lindqvist']],
  ['every word typed, in any order', 'works lin', ['Linden Works']],
  ['names with accents by their plain letters', 'jose alv', ['José Álvarez']],
  ['plain letters by the accents typed', 'José', ['José Álvarez']],
  ['a LIKE wildcard as itself', '%', []],
  ['an ampersand as typed', 'ruiz &', ['Ruiz & Daughters']],
  ['nobody when no name holds the words', 'zed', []],
];

describe('finding the record to choose on the desktop', () => {
  const biz = desktop_business_each_test('Hair Salon');

  it.each(cases)('finds %s', async (_case, query, expected) => {
    await store_people(
      biz.workspace_id,
      NAMES.map((name) => ({ name })),
    );
    expect((await found(biz.workspace_id, query)).labels).toEqual(expected);
  });

  it('shows at most the limit and says that more match', async () => {
    await store_people(
      biz.workspace_id,
      NAMES.map((name) => ({ name })),
    );
    expect(await found(biz.workspace_id, 'i', 2)).toEqual({ labels: ['Ruiz & Daughters', 'Linden Works'], more: true });
    expect(await found(biz.workspace_id, 'lind', 2)).toEqual({ labels: ['Linden Works', 'Bo Lindqvist'], more: false });
  });

  it('finds by a field of the label past the first pages, and reads only the matches asked for', async () => {
    const insert = biz.db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    biz.db.transaction(() => {
      for (let i = 0; i < 3_000; i += 1) {
        const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
        const data = i === 7 ? { name: '', company: 'Vale Bakery' } : { name: `Customer ${i}` };
        insert.run(`rec_c${i}`, biz.workspace_id, 'contacts', JSON.stringify(data), at, at);
      }
      // Not JSON: never found, never a failure.
      insert.run('rec_bad', biz.workspace_id, 'contacts', '{not json', '2027-01-01', '2027-01-01');
    })();
    // Far down the list (the newest first): past the first page of every module read.
    expect(await found(biz.workspace_id, 'customer 1234')).toEqual({ labels: ['Customer 1234'], more: false });
    expect(await found(biz.workspace_id, 'CUSTOMER 12')).toMatchObject({
      labels: expect.arrayContaining(['Customer 2912', 'Customer 1299']),
      more: true,
    });
    expect(await found(biz.workspace_id, 'customer 7')).toMatchObject({ more: true });
    expect((await found(biz.workspace_id, 'vale bak')).labels).toEqual(['Vale Bakery']);
    const selects = biz.host.calls.filter((call) => call.cmd === 'sql.select');
    const before = selects.length;
    expect((await found(biz.workspace_id, 'customer 2')).labels).toHaveLength(50);
    // One page of the rows that may match, not the module.
    expect(biz.host.calls.filter((call) => call.cmd === 'sql.select').length - before).toBe(1);
  });
});

describe('finding the record to choose in the browser', () => {
  afterEach(() => localStorage.clear());

  it.each(cases)('finds %s', async (_case, query, expected) => {
    const workspace = await create_workspace('Bloom Hair Studio', 'Hair Salon');
    await store_people(
      workspace.id,
      NAMES.map((name) => ({ name })),
    );
    expect((await found(workspace.id, query)).labels).toEqual(expected);
  });
});
