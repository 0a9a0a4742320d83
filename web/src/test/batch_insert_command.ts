// The host's batch insert command on the fake host's database: every record or none, in one
// transaction, as the desktop program does it.
import type { ModuleRecord } from '../data/types';
import type { FakeDesktopHost } from './fake_desktop_host';

export function serve_batch_insert(host: FakeDesktopHost): void {
  host.handle('insert_desktop_records_batch', (args, h) => {
    const db = h.database();
    const insert = db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    db.transaction(() => {
      for (const r of args.records as ModuleRecord[]) {
        insert.run(r.id, args.workspaceId, r.module_id, r.data_json, r.created_at, r.updated_at);
      }
    })();
    return null;
  });
}
