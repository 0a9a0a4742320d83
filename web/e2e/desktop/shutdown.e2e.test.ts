// Closing the desktop window while a long command works on lindenvale.db: the process ends,
// and the file holds either the data from before the command or all of its result, never
// anything in between.
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import { LOCAL_SCHEMA_STATEMENTS } from '../../src/data/store/schema';
import { processEnded, startDesktop, waitFor, type Desktop } from './harness';

const RECORDS = 100_000;

// True while another connection holds the database's write lock.
function write_locked(file: string): boolean {
  const db = new Database(file, { timeout: 0 });
  try {
    db.exec('BEGIN IMMEDIATE');
    db.exec('ROLLBACK');
    return false;
  } catch (e) {
    if ((e as { code?: string }).code === 'SQLITE_BUSY') return true;
    throw e;
  } finally {
    db.close();
  }
}

interface Contents {
  integrity: string;
  workspaces: string[];
  records: number;
}

function contents(file: string): Contents {
  const db = new Database(file, { readonly: true });
  try {
    return {
      integrity: db.pragma('integrity_check', { simple: true }) as string,
      workspaces: (db.prepare('SELECT id FROM workspaces ORDER BY id').all() as { id: string }[]).map((w) => w.id),
      records: (db.prepare('SELECT COUNT(*) AS n FROM module_records').get() as { n: number }).n,
    };
  } finally {
    db.close();
  }
}

// Starts a restore of a bundle of `count` new records in the page, without waiting for it.
async function start_restore(app: Desktop, count: number): Promise<void> {
  await app.execute(
    `
    const count = arguments[0];
    const at = '2026-05-01T00:00:00.000Z';
    const records = [];
    for (let i = 0; i < count; i += 1) {
      records.push({ id: 'rec_new_' + i, workspace_id: 'ws_new', module_id: 'contacts',
        data_json: JSON.stringify({ name: 'Customer ' + i, notes: 'Prefers morning visits; gate code at the side door.' }),
        created_at: at, updated_at: at });
    }
    window.__OSTRABEL_HOST__.invoke('restore_desktop_backup', { bundle: { version: 1, exported_at: at,
      workspaces: [{ id: 'ws_new', name: 'New Co', industry: 'Retail', created_at: at }],
      records, workflows: [], workflow_runs: [], settings: [] } }).catch(() => {});`,
    [count],
  );
}

describe('closing the desktop window during a long command', () => {
  it('ends the process with lindenvale.db whole: as before the restore, or fully restored', async () => {
    const app = await startDesktop();
    try {
      const file = join(app.dataDir, 'lindenvale.db');
      const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
      for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
      await app.invoke('sql.execute', {
        db,
        query: 'INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)',
        values: ['ws_old', 'Old Co', 'Retail', '2026-01-01T00:00:00.000Z'],
      });
      for (let i = 0; i < 3; i += 1) {
        await app.invoke('sql.execute', {
          db,
          query: 'INSERT INTO module_records (id, workspace_id, module_id, data_json) VALUES (?, ?, ?, ?)',
          values: [`rec_old_${i}`, 'ws_old', 'contacts', '{}'],
        });
      }
      const before = contents(file);

      await start_restore(app, RECORDS);
      // The restore's transaction is under way once it holds the write lock.
      const deadline = Date.now() + 300_000;
      while (!write_locked(file)) {
        if (Date.now() > deadline) throw new Error('The restore never took the write lock.');
        await new Promise((r) => setTimeout(r, 5));
      }
      await app.webdriver('DELETE', '/window');

      await waitFor('the desktop process to end', 120_000, async () => (processEnded(app.pid) ? true : undefined));
      const after = contents(file);
      expect(after.integrity).toBe('ok');
      const restored = { integrity: 'ok', workspaces: ['ws_new'], records: RECORDS };
      expect([before, restored]).toContainEqual(after);
    } finally {
      await app.close();
    }
  });
});
