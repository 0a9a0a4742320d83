// Backup files chosen in the host's own file chooser, as the owner restores them from Settings:
// the host opens, checks and restores the file, the page holds only its handle. A sound file is
// restored after the question and its recovery copy; a bad one (a duplicate id, another format,
// a cut file, no JSON) is refused with its sentence before any question, and changes nothing; a
// protected backup is opened with the recovery key the owner pastes. The driver cannot click the
// system's dialog: the harness answers it through the program's test setting.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openLocalWorkspace, startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';

const BUNDLES = join(import.meta.dirname, '..', '..', '..', 'tests', 'fixtures', 'bundles');
// The key of the fixtures: the bytes 0 to 31.
const KEY = 'LDV1.AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8';
const BACKUP_MESSAGE = '//section[h3[normalize-space()="Restore backup"]]//p[@role="status"]';
const NOTICE = '//p[contains(@class, "protected-notice")]';

type Bundle = Record<string, unknown> & { workspaces: unknown[]; records: unknown[]; workflows: unknown[] };

function load_bundle(name: string): Bundle {
  return JSON.parse(readFileSync(join(BUNDLES, `${name}.json`), 'utf8')) as Bundle;
}

function record(id: string) {
  const at = '2026-03-04T09:15:02.123Z';
  return {
    id,
    workspace_id: 'ws_a',
    module_id: 'contacts',
    data_json: JSON.stringify({ name: `Customer ${id}` }),
    created_at: at,
    updated_at: at,
  };
}

describe('a backup file chosen in the host file chooser', () => {
  let app: Desktop;
  let files: string;
  beforeAll(async () => {
    app = await startDesktop();
    files = mkdtempSync(join(tmpdir(), 'ostrabel-chosen-'));
    // The first-business gate prepares the schema; two businesses are restored into it, and the
    // page opens them.
    await waitFor(
      'the first-business form',
      60_000,
      async () =>
        (await app.execute<boolean>("return document.body.innerText.includes('Open my workspace')")) || undefined,
    );
    expect(await app.invoke('restore_desktop_backup', { bundle: load_bundle('sound') })).toBeNull();
    await app.execute('window.location.reload()');
    await openLocalWorkspace(app);
  });
  afterAll(async () => {
    await app?.close();
    rmSync(files, { recursive: true, force: true });
  });
  const { click, shows } = page_driver(() => app);

  function record_ids(): string[] {
    const db = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true });
    try {
      return (db.prepare('SELECT id FROM module_records ORDER BY id').all() as { id: string }[]).map((row) => row.id);
    } finally {
      db.close();
    }
  }
  const recovery_copies = () => readdirSync(app.downloadDir).filter((n) => n.startsWith('lindenvale-pre-restore-'));
  async function text_of(xpath: string): Promise<string> {
    return app.execute<string>(
      'const n = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return n ? n.textContent : ""',
      [xpath],
    );
  }
  async function reads(xpath: string, text: string): Promise<void> {
    await waitFor(`"${text}"`, 60_000, async () => ((await text_of(xpath)) === text ? true : undefined));
  }
  async function dialog_text(): Promise<string> {
    return waitFor(
      'the dialog',
      60_000,
      async () => (await app.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
    );
  }
  async function open_settings(): Promise<void> {
    await click('//nav//button[normalize-space()="Settings"]');
    await shows('Manage offline data protection and application settings.');
  }
  // The panel's button below its fold, scrolled to as the owner scrolls the panel.
  async function restore_protected(): Promise<void> {
    const xpath = button('Restore protected backup');
    await app.execute(
      'document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.scrollIntoView({ block: "center" })',
      [xpath],
    );
    await click(xpath);
  }
  function file_with(name: string, text: string): string {
    const path = join(files, name);
    writeFileSync(path, text);
    return path;
  }

  it('restores a sound file after the question, and refuses bad ones before it, changing nothing', async () => {
    const sound = load_bundle('sound');
    const bundle = {
      ...sound,
      records: [...sound.records, ...Array.from({ length: 3_000 }, (_, i) => record(`rec_chosen_${i}`))],
    };
    const text = JSON.stringify(bundle, null, 2);

    await open_settings();
    app.chooseFile(file_with('lindenvale-backup-2026-03-05.json', text));
    await click(button('Choose backup file'));
    expect(await dialog_text()).toBe(
      `Restore this backup?\n\n2 businesses, ${bundle.records.length} records, and ${bundle.workflows.length} workflows will replace current data.\n\nOstrabel will download a recovery copy of your current data first.`,
    );
    await app.webdriver('POST', '/alert/accept', {});
    const expected = bundle.records.map((row) => (row as { id: string }).id).sort();
    await waitFor('the restored records', 3 * 60_000, async () =>
      JSON.stringify(record_ids()) === JSON.stringify(expected) ? true : undefined,
    );
    expect(recovery_copies()).toHaveLength(1);

    const damaged = { ...bundle, records: [...bundle.records, record('rec_chosen_7')] };
    const cases: [string, string, string][] = [
      ['a duplicate id', JSON.stringify(damaged, null, 2), 'Backup contains a duplicate records ID.'],
      ['another format', '[1, 2]', 'Unsupported backup format.'],
      ['a cut file', text.slice(0, -2), 'Backup is incomplete or corrupted.'],
      ['no JSON', 'lindenvale', 'Unsupported backup format.'],
    ];
    for (const [what, given, sentence] of cases) {
      await open_settings();
      app.chooseFile(file_with(`${what}.json`, given));
      await click(button('Choose backup file'));
      await reads(BACKUP_MESSAGE, `Restore failed: ${sentence}`);
      expect(record_ids(), what).toEqual(expected);
    }
    // No question was asked and no recovery copy taken for a file that cannot be restored.
    await expect(app.webdriver('GET', '/alert/text')).rejects.toThrow();
    expect(recovery_copies()).toHaveLength(1);

    // The user cancels the chooser: nothing happens.
    await open_settings();
    app.chooseFile(null);
    await click(button('Choose backup file'));
    await expect(app.webdriver('GET', '/alert/text')).rejects.toThrow();
    expect(record_ids()).toEqual(expected);
  });

  it('restores a protected backup chosen by hand with the key the owner pastes', async () => {
    // A protected backup of the sound bundle's rows, written by the host with the fixtures' key.
    expect(await app.invoke('restore_desktop_backup', { bundle: load_bundle('sound') })).toBeNull();
    const sound_ids = record_ids();
    const folder = join(files, 'Ostrabel Backups');
    const written = await app.invoke<{ path: string }>('write_protected_snapshot', {
      directory: folder,
      recovery_key: KEY,
      retention: 30,
    });
    // The same businesses without their records.
    expect(await app.invoke('restore_desktop_backup', { bundle: { ...load_bundle('sound'), records: [] } })).toBeNull();
    expect(record_ids()).toEqual([]);

    await open_settings();
    await click(button('Set up automatic desktop backups'));
    await shows('Protected recovery backups');
    // A backup file of all data is no protected backup: named before any key is asked.
    app.chooseFile(file_with('plain.ldvbackup', JSON.stringify(load_bundle('sound'))));
    await restore_protected();
    await reads(NOTICE, 'Choose a .ldvbackup file created by Ostrabel protected backup.');

    app.chooseFile(written.path);
    await app.execute('window.__before_restore = true');
    await restore_protected();
    expect(await dialog_text()).toBe('Paste the Ostrabel recovery key for this protected backup:');
    await app.webdriver('POST', '/alert/text', { text: KEY });
    await app.webdriver('POST', '/alert/accept', {});
    const name = written.path.split('/').pop();
    expect(await dialog_text()).toBe(
      `Restore protected backup ${name}?\n\n2 businesses, ${sound_ids.length} records, and 2 workflows will replace current data.\n\nOstrabel will save a recovery copy of the current data first.`,
    );
    await app.webdriver('POST', '/alert/accept', {});
    await waitFor('the restored records', 3 * 60_000, async () =>
      JSON.stringify(record_ids()) === JSON.stringify(sound_ids) ? true : undefined,
    );
    await waitFor('the window to reload', 60_000, async () =>
      (await app.execute<boolean>('return window.__before_restore === undefined && document.readyState === "complete"'))
        ? true
        : undefined,
    );
  });
});
