// Records for the benchmarks: the data of the i-th customer, and a module's records written
// straight into a SQLite file, plus the statements the store runs, for timing beside it.
import type Database from 'better-sqlite3';
import type { ModuleRecord, RecordData } from '../src/data/types';
import { new_prefixed_id, now_iso } from '../src/data/ids';

export const LIST_SQL =
  'SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ? ORDER BY updated_at DESC';
export const INSERT_SQL =
  'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO NOTHING';
const SELECT_ONE_SQL = 'SELECT * FROM module_records WHERE id = ?';
const UPDATE_SQL = 'UPDATE module_records SET data_json = ?, updated_at = ? WHERE id = ? AND data_json = ?';

/** A contact with a few text fields, for the store's own figures. */
export function contact(i: number): RecordData {
  return {
    name: `Customer ${i}`,
    email: `customer${i}@example.com`,
    phone: `555-${String(i).padStart(6, '0')}`,
    status: i % 3 === 0 ? 'lead' : 'active',
    address: `${i} Linden Road, Vale`,
    notes: 'Prefers morning visits; gate code at the side door.',
  };
}

/** A customer with every field of the customers page filled in. */
export function customer(i: number): RecordData {
  return {
    name: `Customer ${i}`,
    company: i % 7 === 0 ? `Linden Works ${i % 50}` : '',
    phone: `555-${String(i).padStart(6, '0')}`,
    email: `customer${i}@example.com`,
    address: `${i} Linden Road, Vale`,
    type: i % 3 === 0 ? 'Commercial' : 'Residential',
    status: i % 5 === 0 ? 'Inactive' : 'Active',
    last_contact: '2026-04-01',
    owner: 'Owner',
  };
}

/** `count` records of a module, the i-th holding `data(i)` and stamped i seconds after the start of 2026. */
export function record_rows(
  workspace_id: string,
  module_id: string,
  count: number,
  data: (i: number) => RecordData = contact,
): ModuleRecord[] {
  const rows: ModuleRecord[] = [];
  for (let i = 0; i < count; i += 1) {
    const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
    rows.push({
      id: new_prefixed_id('rec'),
      workspace_id,
      module_id,
      data_json: JSON.stringify(data(i)),
      created_at: at,
      updated_at: at,
    });
  }
  return rows;
}

/** Writes the records of `record_rows` in one transaction and answers them in that order. */
export function seed_records(
  db: Database.Database,
  workspace_id: string,
  module_id: string,
  count: number,
  data: (i: number) => RecordData = contact,
): ModuleRecord[] {
  const insert = db.prepare(
    'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
  );
  const rows = record_rows(workspace_id, module_id, count, data);
  db.transaction(() => {
    for (const r of rows) insert.run(r.id, r.workspace_id, r.module_id, r.data_json, r.created_at, r.updated_at);
  })();
  return rows;
}

/** A record's values in one lower-case text, as the records page's filter matches them. */
export function filter_text(row: ModuleRecord): string {
  return Object.values(JSON.parse(row.data_json) as Record<string, string>)
    .join('\u0000')
    .toLowerCase();
}

/**
 * Updates each record directly as the store does: reads it, checks it still holds the text
 * kept for it, and writes `next(text)` only over that text. Keeps each record's new text.
 */
export function direct_compare_and_swap(
  db: Database.Database,
  texts: Map<string, string>,
  next: (text: string) => string,
): void {
  const select = db.prepare(SELECT_ONE_SQL);
  const update = db.prepare(UPDATE_SQL);
  for (const [id, text] of texts) {
    const stored = select.get(id) as { data_json: string };
    if (stored.data_json !== text) throw new Error('changed');
    const written = next(text);
    if (update.run(written, now_iso(), id, stored.data_json).changes !== 1) throw new Error('not saved');
    texts.set(id, written);
  }
}

/**
 * Page-side script text that builds `bundle`: a backup of one business holding `count` contacts.
 * Scripts run in the page splice it in after setting `count`.
 */
export const CONTACT_BUNDLE_SOURCE = `
  const at = '2026-01-01T00:00:00.000Z';
  const records = [];
  for (let i = 0; i < count; i += 1) {
    records.push({
      id: 'rec_bench_' + i, workspace_id: 'ws_bench', module_id: 'contacts',
      data_json: JSON.stringify({ name: 'Customer ' + i, email: 'customer' + i + '@example.com',
        phone: '555-' + String(i).padStart(6, '0'), status: i % 3 ? 'active' : 'lead',
        notes: 'Prefers morning visits; gate code at the side door.' }),
      created_at: at, updated_at: at,
    });
  }
  const bundle = { version: 1, exported_at: at,
    workspaces: [{ id: 'ws_bench', name: 'Bench Co', industry: 'Retail', created_at: at }],
    records, workflows: [], workflow_runs: [], settings: [] };
`;
