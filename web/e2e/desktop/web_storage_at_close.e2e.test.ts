// What a page stores just before its last window closes is on disk once the desktop program has
// ended: the program ends only after the web view's storage has been written, so nothing that
// stops what is left of it afterwards, and no program started again at once, can lose it.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import { childProcess, processEnded, startDesktop, waitFor } from './harness';

// Every key and value of the page's localStorage files in the web view's data folder.
function stored_on_disk(data_dir: string): Record<string, string> {
  const folder = join(data_dir, 'webview', 'data', 'localstorage');
  const items: Record<string, string> = {};
  for (const name of readdirSync(folder).filter((file) => file.endsWith('.localstorage'))) {
    const db = new Database(join(folder, name), { readonly: true });
    try {
      for (const row of db.prepare('SELECT key, value FROM ItemTable').all() as { key: string; value: Buffer }[])
        items[row.key] = Buffer.from(row.value).toString('utf16le');
    } finally {
      db.close();
    }
  }
  return items;
}

describe('closing the desktop window', () => {
  it('ends the program with what the page stored just before on disk', async () => {
    const app = await startDesktop();
    try {
      // WebKit's network process holds the page's storage and writes it.
      const storage_process = childProcess(app.pid, 'WebKitNetworkPr');
      expect(storage_process).toBeDefined();
      // Enough to take the writer a while: the program must wait for it.
      const value = `turned off ${crypto.randomUUID()} `.repeat(20_000);
      await app.execute('localStorage.setItem("ostrabel.closing-check", arguments[0]); return true', [value]);
      await app.webdriver('DELETE', '/window');
      await waitFor('the desktop process to end', 120_000, async () => (processEnded(app.pid) ? true : undefined));

      expect(processEnded(storage_process!), 'the storage writer has ended with the program').toBe(true);
      const stored = stored_on_disk(app.dataDir)['ostrabel.closing-check'];
      expect(stored === value, `on disk: ${stored?.length ?? 'no'} of ${value.length} characters`).toBe(true);
    } finally {
      await app.close();
    }
  });
});
