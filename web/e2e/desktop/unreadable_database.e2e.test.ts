// A damaged lindenvale.db at start, its header gone or one of its pages spoiled (only SQLite's
// quick check sees that one): the page names the cause in the host's own words, leaves the file
// as it was, and restores a backup file over it from that same screen. The program then opens
// the restored business, and the damaged file stays beside it in the data folder, as it was.
import { afterEach, describe, expect, it } from 'vitest';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { seed_business, stored_data } from './database_file';
import { startDesktop, waitFor, type Desktop } from './harness';
import { page_driver } from './page_driver';

const at = '2026-03-04T09:15:02.123Z';
const BACKUP = {
  version: 1,
  exported_at: at,
  workspaces: [{ id: 'ws_restored', name: 'Harbor Bakery', industry: 'Bakery', created_at: at }],
  records: ['Ada Lovelace', 'Grace Hopper'].map((name, i) => ({
    id: `rec_restored_${i}`,
    workspace_id: 'ws_restored',
    module_id: 'contacts',
    data_json: JSON.stringify({ name }),
    created_at: at,
    updated_at: at,
  })),
  workflows: [],
  workflow_runs: [],
  settings: [],
};

// A database of one business and 300 customers, with the 4 KiB page 6 overwritten.
function spoiled_page_database(data_dir: string): void {
  seed_business(data_dir, {
    id: 'ws_old',
    name: 'Old Bakery',
    industry: 'Bakery',
    records: Array.from({ length: 300 }, (_, i) => ({
      id: `rec_old_${i}`,
      module: 'contacts',
      data: { name: 'x'.repeat(200) },
    })),
  });
  const file = join(data_dir, 'lindenvale.db');
  const bytes = readFileSync(file);
  bytes.fill(0xff, 5 * 4096, 6 * 4096);
  writeFileSync(file, bytes);
}

const CASES = [
  {
    name: 'a file with no SQLite header',
    damage: (data_dir: string) =>
      writeFileSync(
        join(data_dir, 'lindenvale.db'),
        'These bytes are no SQLite database at all, only some text.\n'.repeat(200),
      ),
    cause: 'The local business database is damaged: file is not a database',
  },
  {
    name: 'a spoiled page',
    damage: spoiled_page_database,
    cause: 'The local business database is damaged: Page 6: btreeInitPage() returns error code 11',
  },
];

describe('a damaged lindenvale.db on the desktop', () => {
  let app: Desktop | undefined;
  let data_dir = '';
  afterEach(async () => {
    await app?.close();
    app = undefined;
    rmSync(data_dir, { recursive: true, force: true });
  });
  const { click, shows, gone } = page_driver(() => app!);

  it.each(CASES)('with $name: names the cause, then restores a backup file from that screen', async (c) => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-damaged-'));
    c.damage(data_dir);
    const damaged = readFileSync(join(data_dir, 'lindenvale.db'));
    const backup_file = join(data_dir, '..', `${data_dir.split('/').pop()}-backup.json`);
    writeFileSync(backup_file, JSON.stringify(BACKUP));
    try {
      app = await startDesktop({ dataDir: data_dir });
      await shows('Your saved business data is damaged.');
      const alert = await app.execute<string>(
        'return document.querySelector(".damaged-database-cause[role=alert]").innerText',
      );
      expect(alert).toContain(c.cause);
      expect(readFileSync(join(data_dir, 'lindenvale.db')).equals(damaged)).toBe(true);

      app.chooseFile(backup_file);
      await click('//main[contains(@class, "damaged-database")]//button[normalize-space()="Choose backup file"]');
      const question = await waitFor(
        'the confirmation',
        60_000,
        async () => (await app!.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
      );
      expect(question).toBe(
        'Restore this backup?\n\n1 businesses, 2 records, and 0 workflows will replace the damaged data.\n\nOstrabel keeps the damaged database file in its data folder.',
      );
      await app.webdriver('POST', '/alert/accept', {});

      // The restored business opens, and the damaged file stays beside it as it was.
      await gone('Your saved business data is damaged.');
      await shows('Harbor Bakery');
      expect(stored_data(data_dir, 'contacts')).toEqual([{ name: 'Ada Lovelace' }, { name: 'Grace Hopper' }]);
      const kept = readdirSync(data_dir).filter((name) => /^lindenvale-damaged-.+Z\.db$/.test(name));
      expect(kept).toHaveLength(1);
      expect(readFileSync(join(data_dir, kept[0])).equals(damaged)).toBe(true);
    } finally {
      rmSync(backup_file, { force: true });
    }
  });
});
