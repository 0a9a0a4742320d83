// The search's reads of the data store on both back ends: the entries made from the pages of
// values the store answers are those made from the whole records, odd data included.
import { describe, expect, it } from 'vitest';
import { modules_for_industry } from '../../data/catalogue';
import { create_workspace } from '../../data/store';
import type { ModuleRecord, Workspace } from '../../data/types';
import { BACK_ENDS, each_test_on, store_records } from '../../test/both_back_ends';
import { build_search_index, entry_fields } from './build_search_index';
import type { SearchEntry } from './search_entry';
import { read_search_entries } from './search_reads';

// Records of several modules: texts, numbers, booleans, blanks, nulls, lists and objects as
// values, data that is not JSON and JSON that is not an object.
const DATA: [string, string, string][] = [
  ['contacts', 'rec_01', '{"name":"Renée O\'Brien","phone":"(555) 010-2030","email":"renee@example.com"}'],
  ['contacts', 'rec_02', '{"name":"  ","company":"Blank Name Ltd","notes":"Pays late"}'],
  ['contacts', 'rec_03', '{"name":null,"customer":"Null Name","phone":5550102030}'],
  ['contacts', 'rec_04', '{"name":["a","b"],"email":{"home":"x@example.com"},"status":true}'],
  ['contacts', 'rec_05', '{oops'],
  ['contacts', 'rec_06', '[1,2,3]'],
  ['contacts', 'rec_07', ' {"name":"Leading Blank"}'],
  ['contacts', 'rec_08', '"just text"'],
  ['contacts', 'rec_09', '{}'],
  ['invoices', 'rec_10', '{"number":"INV-000123","customer":"Customer 12","amount":"1250.5","paid":0,"status":"Sent"}'],
  ['invoices', 'rec_11', '{"number":7,"amount":"about 200","description":"Caf\\u00e9 \\"quoted\\" \\u2028"}'],
  ['invoices', 'rec_12', '{"number":"INV-000124","amount":"-30.00","password":"never shown","api_key":"k"}'],
  ['tasks', 'rec_13', '{"task":"Follow up","related_to":"INV-000123","due_date":"2026-03-10"}'],
];

function records(workspace_id: string): ModuleRecord[] {
  return DATA.map(([module_id, id, data_json]) => ({
    id,
    workspace_id,
    module_id,
    data_json,
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
  }));
}

// An entry as the dialog shows and finds it.
const seen = (entry: SearchEntry) => ({
  id: entry.id,
  module: entry.moduleId,
  kind: entry.kind,
  title: entry.title,
  category: entry.category,
  fields: entry_fields(entry),
  text: entry.text,
});
const by_id = (entries: readonly SearchEntry[]) =>
  entries.map(seen).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));

describe.each(BACK_ENDS)('%s back end', (backend) => {
  each_test_on(backend);

  it("makes the entries of a business's records from the store's pages as from the whole records", async () => {
    const workspace: Workspace = await create_workspace('Northside Plumbing', 'Plumber');
    const other = await create_workspace('Corner Boutique', 'Boutique');
    const rows = records(workspace.id);
    await store_records([...rows, ...records(other.id).map((row) => ({ ...row, id: `${row.id}_other` }))]);
    const { entries, failures } = await read_search_entries([workspace], { fresh: true });
    expect(failures).toEqual([]);
    const whole = build_search_index(workspace, modules_for_industry(workspace.industry, false), rows, [], []);
    expect(by_id(entries)).toEqual(by_id(whole));
    // Some of the odd ones, as shown.
    const shown = new Map(by_id(entries).map((entry) => [entry.id, entry]));
    expect(['rec_05', 'rec_06', 'rec_08'].map((id) => shown.has(id))).toEqual([false, false, false]);
    expect(shown.get('rec_07')?.title).toBe('Leading Blank');
    expect(shown.get('rec_09')?.title).toBe('Customers record');
    expect(shown.get('rec_10')?.fields).toEqual([
      { label: 'Invoice #', value: 'INV-000123' },
      { label: 'Customer', value: 'Customer 12' },
      { label: 'Amount', value: '$1,250.50' },
      { label: 'Status', value: 'Sent' },
      { label: 'Paid', value: '$0.00' },
    ]);
  });
});
