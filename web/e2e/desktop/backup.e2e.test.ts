// Backup export and restore and the batch record insert, called through the real bridge of
// the desktop executable, on the database file the page's SQL service works on.
import { existsSync, readFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOCAL_SCHEMA_STATEMENTS } from '../../src/data/store/schema';
import { startDesktop, type Desktop } from './harness';

const BUNDLES = join(import.meta.dirname, '..', '..', '..', 'tests', 'fixtures', 'bundles');
const TABLES = ['workspaces', 'module_records', 'workflows', 'workflow_runs', 'workspace_settings'];
const ARRAYS = ['workspaces', 'records', 'workflows', 'workflow_runs', 'settings'];

type Bundle = Record<string, unknown> & { version: number; exported_at: string };

function load_bundle(name: string): Bundle {
  return JSON.parse(readFileSync(join(BUNDLES, `${name}.json`), 'utf8'));
}

// Each table's rows as sorted texts: equal exactly when the tables hold the same rows.
function dump_tables(path: string): Record<string, string[]> {
  const db = new Database(path, { readonly: true });
  try {
    return Object.fromEntries(
      TABLES.map((table) => [
        table,
        db
          .prepare(`SELECT * FROM "${table}"`)
          .all()
          .map((row) => JSON.stringify(row))
          .sort(),
      ]),
    );
  } finally {
    db.close();
  }
}

function sorted_rows(bundle: Bundle): Record<string, string[]> {
  return Object.fromEntries(
    ARRAYS.map((key) => [key, (bundle[key] as unknown[]).map((row) => JSON.stringify(row)).sort()]),
  );
}

function record(id: string, workspace_id = 'ws_a') {
  const at = '2026-03-04T09:15:02.123Z';
  return {
    id,
    workspace_id,
    module_id: 'contacts',
    data_json: JSON.stringify({ name: `Customer ${id}` }),
    created_at: at,
    updated_at: at,
  };
}

// The export as the page receives it. The reply is turned into text inside the page, because
// WebDriver's own transfer of objects does not keep the order of their members.
async function export_in_page(app: Desktop): Promise<Bundle> {
  const outcome = await app.executeAsync<{ text?: string; error?: unknown }>(
    `const done = arguments[arguments.length - 1];
     window.__OSTRABEL_HOST__.invoke('export_desktop_backup', {}).then(
       (value) => done({ text: JSON.stringify(value) }), (error) => done({ error }));`,
  );
  if (outcome.text === undefined) throw new Error(String(outcome.error));
  return JSON.parse(outcome.text);
}

describe('backup and batch insert through the desktop bridge', () => {
  let app: Desktop;
  let database_file: string;

  beforeAll(async () => {
    app = await startDesktop();
    database_file = join(app.dataDir, 'lindenvale.db');
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
  });
  afterAll(async () => {
    await app?.close();
  });

  it('restores a bundle, exports it back with sorted keys, and gives the same rows after a second round', async () => {
    const sound = load_bundle('sound');
    expect(await app.invoke('restore_desktop_backup', { bundle: sound })).toBeNull();

    const first = await export_in_page(app);
    expect(Object.keys(first)).toEqual([
      'exported_at',
      'records',
      'settings',
      'version',
      'workflow_runs',
      'workflows',
      'workspaces',
    ]);
    for (const key of ARRAYS) {
      for (const row of first[key] as Record<string, unknown>[])
        expect(Object.keys(row)).toEqual(Object.keys(row).sort());
    }
    expect(first.exported_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(
      (first.workflows as { id: string; trigger_field: string }[]).find((w) => w.id === 'wf_2')?.trigger_field,
    ).toBe('');

    // What the page's SQL service reads is what the host wrote.
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    expect(
      await app.invoke('sql.select', {
        db,
        query: 'SELECT setting_value FROM workspace_settings WHERE workspace_id = ? AND setting_key = ?',
        values: ['ws_b', 'currency'],
      }),
    ).toEqual([{ setting_value: 'JPY' }]);

    const tables = dump_tables(database_file);
    expect(await app.invoke('restore_desktop_backup', { bundle: first })).toBeNull();
    expect(dump_tables(database_file)).toEqual(tables);
    const second = await export_in_page(app);
    expect(sorted_rows(second)).toEqual(sorted_rows(first));
  });

  it('refuses a bundle the host check refuses, with its message, and changes nothing', async () => {
    const before = dump_tables(database_file);
    await expect(app.invoke('restore_desktop_backup', { bundle: load_bundle('run_wrong_workspace') })).rejects.toThrow(
      /^Backup workflow run references a missing or different workspace workflow\.$/,
    );
    await expect(app.invoke('restore_desktop_backup', { bundle: load_bundle('version_2') })).rejects.toThrow(
      /^Unsupported backup format\.$/,
    );
    await expect(app.invoke('restore_desktop_backup', {})).rejects.toThrow(
      'command restore_desktop_backup missing required key bundle',
    );
    expect(dump_tables(database_file)).toEqual(before);
  });

  it('restores a large file given as its text to the rows of the bundle itself; a damaged one changes nothing', async () => {
    const sound = load_bundle('sound');
    // Enough records for the call to travel in a memory file, as a backup file's text does.
    const extra = Array.from({ length: 3_000 }, (_, i) => record(`rec_text_${i}`));
    const bundle = { ...sound, records: [...(sound.records as unknown[]), ...extra] };
    expect(await app.invoke('restore_desktop_backup', { bundle })).toBeNull();
    const tables = dump_tables(database_file);
    expect(await app.invoke('restore_desktop_backup', { bundle: load_bundle('empty') })).toBeNull();

    const text = JSON.stringify(bundle, null, 2);
    expect(text.length).toBeGreaterThan(262_144);
    expect(await app.invoke('restore_desktop_backup', { bundle: text })).toBeNull();
    expect(dump_tables(database_file)).toEqual(tables);

    const damaged = { ...bundle, records: [...bundle.records, record('rec_text_7')] };
    for (const [given, message] of [
      [JSON.stringify(damaged, null, 2), 'Backup contains a duplicate records ID.'],
      [text.slice(0, -2), 'Unsupported backup format.'],
    ]) {
      await expect(app.invoke('restore_desktop_backup', { bundle: given })).rejects.toThrow(message);
      expect(dump_tables(database_file)).toEqual(tables);
    }
    // The tests after this one start from the sound bundle's rows.
    expect(await app.invoke('restore_desktop_backup', { bundle: sound })).toBeNull();
  });

  it("restores a file's bytes handed over as they were read; damaged or foreign ones change nothing", async () => {
    const sound = load_bundle('sound');
    const extra = Array.from({ length: 3_000 }, (_, i) => record(`rec_bytes_${i}`));
    const bundle = { ...sound, records: [...(sound.records as unknown[]), ...extra] };
    const text = JSON.stringify(bundle, null, 2);
    // The file as the page reads a chosen one: its bytes, given to the bridge as the bundle's JSON.
    const send = (file_text: string) =>
      app.executeAsync<{ value?: unknown; error?: string }>(
        `const done = arguments[arguments.length - 1];
         const host = window.__OSTRABEL_HOST__;
         new Blob([arguments[0]]).arrayBuffer()
           .then((bytes) => host.invoke('restore_desktop_backup', { bundle: host.jsonText(bytes) }))
           .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
        [file_text],
      );
    expect(await send(text)).toEqual({ value: null });
    const tables = dump_tables(database_file);
    expect(tables.module_records).toHaveLength((sound.records as unknown[]).length + 3_000);

    const damaged = { ...bundle, records: [...bundle.records, record('rec_bytes_7')] };
    const cases: [string, string, string][] = [
      ['a duplicate id', JSON.stringify(damaged, null, 2), 'Backup contains a duplicate records ID.'],
      ['another format', '[1, 2]', 'Unsupported backup format.'],
      ['a cut file', text.slice(0, -2), 'The command call could not be read.'],
      ['no JSON', 'lindenvale', 'The command call could not be read.'],
    ];
    for (const [what, given, message] of cases) {
      expect(await send(given), what).toEqual({ error: message });
      expect(dump_tables(database_file), what).toEqual(tables);
    }
    expect(await app.invoke('restore_desktop_backup', { bundle: sound })).toBeNull();
  });

  it('keeps every table as it was when a restore fails half-way', async () => {
    const before = dump_tables(database_file);
    const db = new Database(database_file);
    db.exec(`CREATE TRIGGER refuse_late BEFORE INSERT ON workspace_settings WHEN NEW.setting_key = 'tagline'
             BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`);
    db.close();
    try {
      // The inserts stop at the last table, after every table was emptied and four refilled.
      await expect(app.invoke('restore_desktop_backup', { bundle: load_bundle('sound') })).rejects.toThrow(
        /^Backup restoration failed; previous data was preserved: database or disk is full$/,
      );
      expect(dump_tables(database_file)).toEqual(before);
    } finally {
      const cleanup = new Database(database_file);
      cleanup.exec('DROP TRIGGER refuse_late');
      cleanup.close();
    }
    expect(await app.invoke('restore_desktop_backup', { bundle: load_bundle('empty') })).toBeNull();
    expect(await app.invoke('restore_desktop_backup', { bundle: load_bundle('sound') })).toBeNull();
    expect(dump_tables(database_file)).toEqual(before);
  });

  it('inserts a batch of 5,000 in one transaction: a conflict at the last row leaves none of it', async () => {
    const count = () => dump_tables(database_file).module_records.length;
    const stored = count();
    const batch = Array.from({ length: 5_000 }, (_, i) => record(`rec_batch_${i}`));
    batch[4_999] = record('rec_1'); // already stored by the restore above
    await expect(app.invoke('insert_desktop_records_batch', { workspaceId: 'ws_a', records: batch })).rejects.toThrow(
      /^Record import failed; no records from this batch were saved: UNIQUE constraint failed: module_records\.id$/,
    );
    expect(count()).toBe(stored);

    batch[4_999] = record('rec_batch_4999');
    expect(await app.invoke('insert_desktop_records_batch', { workspaceId: 'ws_a', records: batch })).toBeNull();
    expect(count()).toBe(stored + 5_000);
  });

  it('refuses a bad batch before it opens the database', async () => {
    await expect(
      app.invoke('insert_desktop_records_batch', { workspaceId: 'ws_a', records: [record('rec_x', 'ws_a ')] }),
    ).rejects.toThrow(/^Imported records must belong to the selected business\.$/);
    await expect(app.invoke('insert_desktop_records_batch', { workspaceId: ' ', records: [] })).rejects.toThrow(
      /^A business is required for the record import\.$/,
    );
    await expect(app.invoke('insert_desktop_records_batch', { workspaceId: 'ws_a', records: {} })).rejects.toThrow(
      /^invalid args `records` for command `insert_desktop_records_batch`: /,
    );
  });

  it('names a missing database file once, and creates none', async () => {
    const aside = `${database_file}.aside`;
    renameSync(database_file, aside);
    try {
      await expect(
        app.invoke('insert_desktop_records_batch', { workspaceId: 'ws_a', records: [record('rec_y')] }),
      ).rejects.toThrow(/^Could not open the local business database: unable to open database file$/);
      await expect(app.invoke('restore_desktop_backup', { bundle: load_bundle('empty') })).rejects.toThrow(
        /^Could not open the local business database: unable to open database file$/,
      );
      const empty = await app.invoke<Bundle>('export_desktop_backup');
      expect(sorted_rows(empty)).toEqual(Object.fromEntries(ARRAYS.map((key) => [key, []])));
      expect(existsSync(database_file)).toBe(false);
    } finally {
      renameSync(aside, database_file);
    }
  });
});
