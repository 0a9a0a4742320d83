// The search of a list that does not hold every record finds, on both back ends, exactly the
// records a search over every record finds: values in other cases, with accents and letters
// that lower-case to ASCII ones, written escaped by another writer, holding quotes, slashes and
// wildcards, numbers and flags stored as JSON values, JSON texts inside values, and data that
// is not JSON. On the desktop the database leaves the records that cannot match unread.
import { describe, expect, it } from 'vitest';
import { BACK_ENDS, desktop_host, each_test_on, store_records } from '../../test/both_back_ends';
import { create_workspace, list_module_records, search_candidates } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { filter_record_rows, to_record_row } from './record_rows';
import { search_record_rows } from './record_search';

const STORED: string[] = [
  JSON.stringify({ customer: 'ACME Tools', number: 'INV-001', total: '120.00' }),
  JSON.stringify({ customer: 'Café Lumière', number: 'INV-002', total: '80' }),
  '{"customer":"Caf\\u00e9 Nord","number":"INV-003"}',
  '{"customer":"\\u0041cme Escaped","number":"INV-004"}',
  JSON.stringify({ customer: 'Kelvin \u212a', number: 'INV-005' }),
  JSON.stringify({ customer: 'İstanbul Ltd', number: 'INV-006' }),
  JSON.stringify({ customer: 'Say "hi"', notes: 'a/b 50% off_now', number: 'INV-007' }),
  JSON.stringify({ line_items: JSON.stringify([{ description: 'Pipe "3/4"', rate: '12.5' }]), number: 'INV-008' }),
  '{"customer":"Numbers","total":0.0000001,"paid":1E3,"big":12345678901234567890,"flag":true}',
  '{"customer":"Tab\\there","number":"INV-010"}',
  '{broken acme',
  '["acme"]',
  JSON.stringify({ customer: 'Zed', number: 'INV-012', status: 'Sent' }),
];

const SEARCHES = [
  'acme',
  'ACME',
  'cme t',
  'café',
  'cafe',
  'k',
  'i',
  'i̇',
  '"hi"',
  'a/b',
  '50%',
  'off_now',
  '3/4',
  '\\"',
  'e-7',
  '1e-7',
  '1000',
  '12345678901234567000',
  'true',
  '\there',
  'tab\t',
  'inv-0',
  'sent',
  'nothing like it',
  '%',
  '_',
  ' ',
];

describe.each(BACK_ENDS)('searching a list on the %s store', (back_end) => {
  each_test_on(back_end);

  async function business(): Promise<string> {
    const workspace = await create_workspace('Search', 'General Business');
    const other = await create_workspace('Other', 'General Business');
    const rows: ModuleRecord[] = [];
    STORED.forEach((data_json, index) => {
      const at = new Date(Date.UTC(2026, 0, 1, 0, index % 5)).toISOString();
      for (const [ws, module_id] of [
        [workspace.id, 'invoices'],
        [other.id, 'invoices'],
        [workspace.id, 'quotes'],
      ]) {
        rows.push({
          id: `rec_${ws}_${module_id}_${index}`,
          workspace_id: ws,
          module_id,
          data_json,
          created_at: at,
          updated_at: at,
        });
      }
    });
    await store_records(rows);
    return workspace.id;
  }

  it('finds what a search over every record finds, in list order', async () => {
    const ws = await business();
    const every = (await list_module_records(ws, 'invoices')).map(to_record_row);
    for (const search of SEARCHES) {
      const expected = filter_record_rows(every, search).map((row) => row.record.id);
      const found = (await search_record_rows(ws, 'invoices', search))?.map((row) => row.record.id);
      expect([search, found]).toEqual([search, expected]);
    }
  });

  it('finds each kind of match written out', async () => {
    const ws = await business();
    const found = async (search: string) =>
      ((await search_record_rows(ws, 'invoices', search)) ?? []).map((row) => Number(row.record.id.split('_').pop()));
    expect((await found('acme')).sort()).toEqual([0, 3]);
    expect((await found('cafe')).sort()).toEqual([]);
    expect((await found('café')).sort()).toEqual([1, 2]);
    expect((await found('kelvin k')).sort()).toEqual([4]);
    expect((await found('i̇stanbul')).sort()).toEqual([5]);
    expect((await found('e-7')).sort()).toEqual([8]);
    expect((await found('pipe \\"3/4\\"')).sort()).toEqual([7]);
    expect((await found('tab\th')).sort()).toEqual([9]);
    expect(await found('acme\u0000')).toEqual([]);
  });
});

describe('searching a list on the desktop store', () => {
  each_test_on('desktop');

  it('reads only the records whose stored text may hold the search', async () => {
    const workspace = await create_workspace('Search', 'General Business');
    const rows: ModuleRecord[] = Array.from({ length: 50 }, (_, index) => ({
      id: `rec_${index}`,
      workspace_id: workspace.id,
      module_id: 'invoices',
      data_json: JSON.stringify({ customer: index === 7 ? 'Acme' : `Customer ${index}`, total: '1.00' }),
      created_at: '2026-01-01T00:00:00.000Z',
      updated_at: '2026-01-01T00:00:00.000Z',
    }));
    await store_records(rows);
    expect(desktop_host()).not.toBeNull();
    expect((await search_candidates(workspace.id, 'invoices', 'acme')).map((record) => record.id)).toEqual(['rec_7']);
    const found = await search_record_rows(workspace.id, 'invoices', 'ACME');
    expect(found?.map((row) => row.record.id)).toEqual(['rec_7']);
  });
});
