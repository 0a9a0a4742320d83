// The data store in the real executable: the page creates the schema in `lindenvale.db`
// of the data folder as it boots, and the store's writes (its module loaded into the
// window) reach that file through the bridge and SQL service.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDesktop, waitFor, type Desktop } from './harness';
import { call_store, load_store } from './store_in_page';

function sqlite3(app: Desktop, ...args: string[]): string {
  return execFileSync('sqlite3', [join(app.dataDir, 'lindenvale.db'), '.timeout 5000', ...args], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
}

const SCHEMA_OBJECTS = [
  'TABLE workspaces',
  'TABLE module_records',
  'TABLE workflows',
  'TABLE workflow_runs',
  'TABLE workspace_settings',
  'INDEX idx_records_workspace_module',
  'INDEX idx_records_module_updated',
  'INDEX idx_records_module_created',
  'INDEX idx_workflows_workspace',
  'INDEX idx_runs_workspace',
  'INDEX idx_movements_source',
  'INDEX idx_appointments_date',
  'INDEX idx_appointments_work_order',
  'INDEX idx_appointments_status',
  'INDEX idx_appointments_crew',
  'INDEX idx_document_numbers',
  'INDEX idx_invoice_figures',
];

function schema_objects(schema: string): string[] {
  return [...schema.matchAll(/^CREATE (TABLE|INDEX) (?:IF NOT EXISTS )?(\w+)/gm)].map((m) => `${m[1]} ${m[2]}`);
}

describe('the data store in the desktop executable', () => {
  let app: Desktop;
  let booted_schema = '';
  beforeAll(async () => {
    app = await startDesktop();
    // The page creates the schema as it boots (before the first business is asked for).
    booted_schema = await waitFor('the schema of lindenvale.db', 30_000, async () => {
      if (!existsSync(join(app.dataDir, 'lindenvale.db'))) return undefined;
      const schema = sqlite3(app, '.schema');
      return schema_objects(schema).length === SCHEMA_OBJECTS.length ? schema : undefined;
    });
    await load_store(app);
    await call_store(app, 'create_local_schema');
  });
  afterAll(async () => {
    await app?.close();
  });

  it('creates exactly its tables and indexes, and again without change', async () => {
    const schema = sqlite3(app, '.schema');
    expect(schema).toBe(booted_schema);
    expect(schema_objects(schema)).toEqual(SCHEMA_OBJECTS);
    expect(schema.match(/^CREATE /gm)).toHaveLength(SCHEMA_OBJECTS.length);
    expect(schema).toContain('FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE');
    expect(schema).toContain('idempotency_key TEXT NOT NULL UNIQUE');
    await call_store(app, 'create_local_schema');
    expect(sqlite3(app, '.schema')).toBe(schema);
  });

  it('writes through the bridge: compare-and-swap, create-once and the cascade of a business', async () => {
    const ws = await call_store<{ id: string }>(app, 'create_workspace', 'Alder Plumbing', 'Plumbing');
    const rec = await call_store<{ id: string; data_json: string }>(app, 'create_module_record', ws.id, 'contacts', {
      name: 'Ann',
    });
    // Stored in another key order by someone else: the update still goes through.
    sqlite3(app, `UPDATE module_records SET data_json = '{ "name" : "Ann" }' WHERE id = '${rec.id}'`);
    await call_store(app, 'update_module_record', rec.id, { name: 'Ann', phone: '1' }, rec.data_json);
    await expect(call_store(app, 'update_module_record', rec.id, { name: 'Bo' }, rec.data_json)).rejects.toThrow(
      'This record changed or is no longer available. Your changes were not saved. Keep your draft and reopen the record before retrying.',
    );
    expect(sqlite3(app, `SELECT data_json FROM module_records WHERE id = '${rec.id}'`).trim()).toBe(
      '{"name":"Ann","phone":"1"}',
    );

    const recovery = 'rec_recovery_0f8fad5b-d9cb-469f-a165-70867728950e';
    const first = await call_store(app, 'create_module_record', ws.id, 'invoices', { total: '10' }, recovery);
    expect(await call_store(app, 'create_module_record', ws.id, 'invoices', { total: '99' }, recovery)).toEqual(first);
    await expect(call_store(app, 'create_module_record', ws.id, 'quotes', { total: '5' }, recovery)).rejects.toThrow(
      'Recovery reference could not be verified.',
    );

    await call_store(app, 'set_workspace_setting', ws.id, 'currency', 'EUR');
    await call_store(app, 'delete_workspace', ws.id);
    expect(
      sqlite3(
        app,
        'SELECT (SELECT COUNT(*) FROM workspaces) + (SELECT COUNT(*) FROM module_records) + (SELECT COUNT(*) FROM workspace_settings)',
      ).trim(),
    ).toBe('0');
  });
});
