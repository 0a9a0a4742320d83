// Export and restore of the whole local data: in the browser on jsdom's localStorage with an
// in-memory IndexedDB, and in the desktop runtime against the fake desktop host.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { desktop_store } from '../test/desktop_business';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import {
  RECORDS_KEY,
  RECORDS_UNREADABLE_MESSAGE,
  SETTINGS_KEY,
  UPDATE_PREPARING_MESSAGE,
  WORKFLOWS_KEY,
  WORKFLOW_RUNS_KEY,
  WORKSPACES_KEY,
  create_module_record,
  create_workflow,
  create_workspace,
  drain_writes_for_update,
  insert_workflow_run,
  list_module_records,
  list_workspaces,
  read_record_store,
  set_workspace_setting,
} from '../data/store';
import type { ModuleRecord } from '../data/types';
import { BACKUP_ARRAY_KEYS, BACKUP_TABLES, type BackupBundle } from './bundle';
import {
  type BackupFileBytes,
  export_backup_bundle,
  open_backup_file,
  restore_backup_bundle,
  restore_opened_backup,
  save_backup_file,
} from './backup_transfer';

const BUNDLES = join(__dirname, '../../../tests/fixtures/bundles/');
const STORAGE_KEYS = [WORKSPACES_KEY, WORKFLOWS_KEY, WORKFLOW_RUNS_KEY, SETTINGS_KEY, RECORDS_KEY];

function load_bundle(name: string): any {
  return JSON.parse(readFileSync(`${BUNDLES}${name}.json`, 'utf8'));
}

function arrays_of(bundle: BackupBundle | Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(BACKUP_ARRAY_KEYS.map((key) => [key, (bundle as Record<string, unknown>)[key]]));
}

function storage_texts(): Record<string, string | null> {
  return Object.fromEntries(STORAGE_KEYS.map((key) => [key, localStorage.getItem(key)]));
}

function failing_set_item(failing_key: string, error: Error = new Error('The disk is full.')) {
  const original = Storage.prototype.setItem;
  return vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
    this: Storage,
    key: string,
    value: string,
  ) {
    if (key === failing_key) throw error;
    original.call(this, key, value);
  });
}

function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

// A business with one of everything, made through the data store.
async function seed_business(): Promise<void> {
  const ws = await create_workspace('Harbor Plumbing', 'Home services');
  const rec = await create_module_record(ws.id, 'contacts', { name: 'Dana', note: 'Zoë' });
  const wf = await create_workflow({
    workspace_id: ws.id,
    name: 'Any change',
    trigger_module: 'contacts',
    trigger_field: '',
    trigger_value: '',
    action_type: 'notify',
    action_config_json: '{}',
    enabled: 1,
  });
  await insert_workflow_run({
    workflow_id: wf.id,
    workspace_id: ws.id,
    source_record_id: rec.id,
    idempotency_key: `${wf.id}:${rec.id}`,
    status: 'running',
    attempts: 0,
    result_json: null,
    error: null,
    started_at: '2026-05-05T08:15:02.123Z',
    finished_at: null,
  });
  await set_workspace_setting(ws.id, 'currency', 'EUR');
}

describe('backup in the browser', () => {
  beforeEach(() => {
    localStorage.clear();
    globalThis.indexedDB = new IDBFactory();
  });
  afterEach(() => vi.restoreAllMocks());

  it('exports the collections as stored, with a fresh timestamp and the members in a fixed order', async () => {
    await seed_business();
    const bundle = await export_backup_bundle();
    expect(Object.keys(bundle)).toEqual(['version', 'exported_at', ...BACKUP_ARRAY_KEYS]);
    expect(bundle.version).toBe(1);
    expect(bundle.exported_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(bundle.workspaces).toEqual(await list_workspaces());
    expect(bundle.records).toEqual(await read_record_store());
    for (const key of BACKUP_ARRAY_KEYS) expect(bundle[key]).toHaveLength(1);
  });

  it('gives back the same rows after export, restore elsewhere and export again', async () => {
    await seed_business();
    const first = await export_backup_bundle();
    localStorage.clear();
    globalThis.indexedDB = new IDBFactory();
    await create_workspace('Someone else', 'Retail');
    await restore_backup_bundle(JSON.parse(JSON.stringify(first)));
    const second = await export_backup_bundle();
    expect(arrays_of(second)).toEqual(arrays_of(first));
  });

  it('saves a backup file as a download of the bundle, indented by two spaces', async () => {
    await seed_business();
    const blobs: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:copy';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const offered: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      offered.push(this.download);
    });
    await expect(save_backup_file('lindenvale-backup-2026-03-05.json')).resolves.toBeNull();
    expect(offered).toEqual(['lindenvale-backup-2026-03-05.json']);
    const text = await blobs[0].text();
    const saved = JSON.parse(text) as BackupBundle;
    expect(text).toBe(JSON.stringify(saved, null, 2));
    expect(arrays_of(saved)).toEqual(arrays_of(await export_backup_bundle()));
    expect(saved.records).toHaveLength(1);
  });

  it('restores a bundle written by the host, extra members included', async () => {
    const sound = load_bundle('sound');
    await restore_backup_bundle(sound);
    const exported = await export_backup_bundle();
    expect(arrays_of(exported)).toEqual(arrays_of(sound));
    expect(await list_module_records('ws_a', 'contacts')).toEqual([sound.records[0]]);
  });

  it('empties every collection when the bundle is empty', async () => {
    await seed_business();
    await restore_backup_bundle(load_bundle('empty'));
    const exported = await export_backup_bundle();
    for (const key of BACKUP_ARRAY_KEYS) expect(exported[key]).toEqual([]);
  });

  it("refuses a bad bundle with the check's message and changes nothing", async () => {
    await seed_business();
    const before = storage_texts();
    await expect(restore_backup_bundle(load_bundle('run_wrong_workspace'))).rejects.toThrow(
      'Backup is corrupted: workflow run run_1 is linked to the wrong workspace.',
    );
    await expect(restore_backup_bundle('{"version":1}')).rejects.toThrow('Unsupported backup format.');
    expect(storage_texts()).toEqual(before);
  });

  it.each([
    ['the record store', RECORDS_KEY],
    ['the third collection', WORKFLOW_RUNS_KEY],
  ])('puts everything back when writing %s fails', async (_what, failing_key) => {
    // Two keys exist, three do not: both kinds must come back exactly.
    const ws = await create_workspace('Old Co', 'Retail');
    await create_module_record(ws.id, 'contacts', { name: 'Kim' });
    const before = storage_texts();
    expect(before[WORKFLOWS_KEY]).toBeNull();
    const records_before = await read_record_store();

    failing_set_item(failing_key);
    await expect(restore_backup_bundle(load_bundle('sound'))).rejects.toThrow('The disk is full.');
    vi.restoreAllMocks();

    expect(storage_texts()).toEqual(before);
    expect(await read_record_store()).toEqual(records_before);
  });

  it('puts the records back when they live in IndexedDB', async () => {
    // Records this large have moved from localStorage to IndexedDB.
    const big = load_bundle('sound');
    const note = 'x'.repeat(400);
    big.records = Array.from({ length: 3_000 }, (_, i) => ({
      ...big.records[0],
      id: `rec_${i}`,
      data_json: JSON.stringify({ name: `Customer ${i}`, note }),
    }));
    await restore_backup_bundle(big);
    expect(localStorage.getItem(RECORDS_KEY)).toBe('{"storage":"indexedDB","version":1}');
    const before = storage_texts();

    const db_put = vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementationOnce(() => {
      throw new DOMException('The disk is full.', 'UnknownError');
    });
    await expect(restore_backup_bundle(load_bundle('sound'))).rejects.toThrow('The disk is full.');
    expect(db_put).toHaveBeenCalledTimes(2); // the failed write, then the earlier records put back
    db_put.mockRestore();

    expect(storage_texts()).toEqual(before);
    const records = await read_record_store<ModuleRecord>();
    expect(records).toHaveLength(3_000);
    expect(records[2_999].id).toBe('rec_2999');
  });

  it('stops before writing anything when the current records cannot be read', async () => {
    await seed_business();
    localStorage.setItem(RECORDS_KEY, '{not json');
    const before = storage_texts();
    await expect(restore_backup_bundle(load_bundle('sound'))).rejects.toThrow(RECORDS_UNREADABLE_MESSAGE);
    expect(storage_texts()).toEqual(before);
  });
});

describe('backup in the desktop runtime', () => {
  let host: FakeDesktopHost;
  beforeEach(() => {
    host = install_fake_desktop_host();
  });
  afterEach(() => host.uninstall());

  it('exports through the host and answers the checked reply', async () => {
    const reply = load_bundle('sound');
    host.handle('export_desktop_backup', () => reply);
    const bundle = await export_backup_bundle();
    expect(bundle).toEqual(reply);
    expect(host.calls).toEqual([{ cmd: 'export_desktop_backup', args: {} }]);
  });

  it.each([
    ['a reply the page refuses', () => load_bundle('settings_missing'), 'Backup is incomplete or corrupted.'],
    [
      "the host's own message",
      () => {
        throw new Error('Could not begin a consistent recovery snapshot: database is locked');
      },
      'Could not begin a consistent recovery snapshot: database is locked',
    ],
  ])('fails the export with %s', async (_what, body, message) => {
    host.handle('export_desktop_backup', body);
    const failure = await export_backup_bundle().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });

  it('restores through the host with the checked bundle as the argument', async () => {
    host.handle('restore_desktop_backup', () => null);
    const bundle = load_bundle('sound');
    await expect(restore_backup_bundle(bundle)).resolves.toBeUndefined();
    expect(host.calls).toEqual([{ cmd: 'restore_desktop_backup', args: { bundle } }]);
  });

  it('never calls the host with a bundle the page refuses', async () => {
    host.handle('restore_desktop_backup', () => null);
    await expect(restore_backup_bundle(load_bundle('record_missing_workspace'))).rejects.toThrow(
      'Backup is corrupted: record rec_2 references missing workspace ws_zz.',
    );
    expect(host.calls).toEqual([]);
  });

  it("shows the host's restore failure as received", async () => {
    const message = 'Backup restoration failed; previous data was preserved: database or disk is full';
    host.handle('restore_desktop_backup', () => {
      throw new Error(message);
    });
    const failure = await restore_backup_bundle(load_bundle('sound')).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });

  it('has the host write a backup file from the database, the page handing over only its name', async () => {
    host.handle('save_desktop_backup_file', (args) => ({
      name: args.file_name,
      path: `/home/u/Downloads/${String(args.file_name)}`,
    }));
    await expect(save_backup_file('lindenvale-backup-2026-03-05.json')).resolves.toBe(
      '/home/u/Downloads/lindenvale-backup-2026-03-05.json',
    );
    expect(host.calls).toEqual([
      { cmd: 'save_desktop_backup_file', args: { file_name: 'lindenvale-backup-2026-03-05.json' } },
    ]);
    const release = await drain_writes_for_update();
    await expect(save_backup_file('x.json')).rejects.toThrow(UPDATE_PREPARING_MESSAGE);
    release();
    host.handle('save_desktop_backup_file', () => {
      throw new Error('Could not write x.json: No space left on device');
    });
    await expect(save_backup_file('x.json')).rejects.toThrow('Could not write x.json: No space left on device');
    expect(host.calls.map((call) => call.cmd)).toEqual(['save_desktop_backup_file', 'save_desktop_backup_file']);
  });

  it('is refused while an update is prepared, after the bundle check', async () => {
    host.handle('export_desktop_backup', () => load_bundle('sound'));
    host.handle('restore_desktop_backup', () => null);
    const release = await drain_writes_for_update();
    await expect(export_backup_bundle()).rejects.toThrow(UPDATE_PREPARING_MESSAGE);
    await expect(restore_backup_bundle(load_bundle('sound'))).rejects.toThrow(UPDATE_PREPARING_MESSAGE);
    await expect(restore_backup_bundle(load_bundle('version_2'))).rejects.toThrow('Unsupported backup format.');
    release();
    expect(host.calls).toEqual([]);
    await expect(export_backup_bundle()).resolves.toMatchObject({ version: 1 });
  });

  it('holds an update back until a running restore has finished', async () => {
    const gate = deferred();
    host.handle('restore_desktop_backup', async () => {
      await gate.promise;
      return null;
    });
    const restoring = restore_backup_bundle(load_bundle('sound'));
    await vi.waitFor(() => expect(host.calls.map((call) => call.cmd)).toContain('restore_desktop_backup'), {
      timeout: 30_000,
    });
    let drained = false;
    const draining = drain_writes_for_update().then((release) => {
      drained = true;
      return release;
    });
    await new Promise((r) => setTimeout(r, 5));
    expect(drained).toBe(false);
    gate.resolve(null);
    await restoring;
    (await draining)();
    expect(drained).toBe(true);
  });
});

describe('backup files in the desktop runtime', () => {
  let host: FakeDesktopHost;
  beforeEach(async () => {
    host = await desktop_store();
  });
  afterEach(() => host.uninstall());

  const file_text = (name: string) => readFileSync(`${BUNDLES}${name}.json`, 'utf8');
  const tables = () =>
    BACKUP_TABLES.map(({ table }) => host.database().prepare(`SELECT * FROM "${table}" ORDER BY 1, 2`).all());

  it("hands the host the chosen file's bytes, which give the same tables as the checked bundle", async () => {
    await restore_backup_bundle(load_bundle('sound'));
    const restored_from_value = tables();
    await restore_backup_bundle(load_bundle('empty'));
    expect(tables().flat()).toEqual([]);

    const text = file_text('sound');
    await restore_opened_backup(await open_backup_file(new Blob([text])));
    expect(host.calls.at(-1)).toEqual({ cmd: 'restore_desktop_backup', args: { bundle: text } });
    expect(tables()).toEqual(restored_from_value);

    // A file saved with a byte order mark gives the same text, without the mark.
    await restore_backup_bundle(load_bundle('empty'));
    await restore_opened_backup(await open_backup_file(new Blob(['\ufeff', text])));
    expect(host.calls.at(-1)).toEqual({ cmd: 'restore_desktop_backup', args: { bundle: text } });
    expect(tables()).toEqual(restored_from_value);
  });

  it('gives a bridge that takes JSON text as bytes the file as it was read, never a text', async () => {
    const given: unknown[] = [];
    const bridge = window.__OSTRABEL_HOST__ as unknown as { jsonText?: (text: unknown) => unknown };
    bridge.jsonText = (text) => {
      given.push(text);
      return JSON.parse(new TextDecoder().decode(text as ArrayBuffer)) as unknown;
    };
    try {
      const text = file_text('sound');
      const file = (await open_backup_file(new Blob([text]))) as BackupFileBytes;
      await restore_opened_backup(file);
      expect(given).toHaveLength(1);
      expect(given[0]).toBe(file.bytes);
      expect(new TextDecoder().decode(file.bytes)).toBe(text);
    } finally {
      delete bridge.jsonText;
    }
  });

  it.each([
    ['text that is not JSON', () => '{"version": 1, "workspaces": [', /JSON/],
    ['another format', () => file_text('version_2'), /^Unsupported backup format\.$/],
    ['a missing table', () => file_text('settings_missing'), /^Backup is incomplete or corrupted\.$/],
  ])('refuses to open %s, before anything is asked', async (_what, text, message) => {
    const calls = host.calls.length;
    await expect(open_backup_file(new Blob([text()]))).rejects.toThrow(message);
    expect(host.calls.length).toBe(calls);
  });

  it.each([
    [
      'a broken relationship',
      'record_missing_workspace',
      'Backup is corrupted: record rec_2 references missing workspace ws_zz.',
    ],
    ['a record that is no object', 'records_row_not_object', 'Backup is corrupted: record ID is missing.'],
    ['a duplicate run key', 'run_duplicate_key', 'Backup is corrupted: duplicate workflow run key wf_1:rec_1:new.'],
  ])("refuses a file with %s in the page's words, changing nothing", async (_what, name, message) => {
    await restore_backup_bundle(load_bundle('sound'));
    const before = tables();
    const text = file_text(name);
    const file = await open_backup_file(new Blob([text]));
    await expect(restore_opened_backup(file)).rejects.toThrow(message);
    expect(host.calls.at(-1)?.args).toEqual({ bundle: text });
    expect(tables()).toEqual(before);
  });
});
