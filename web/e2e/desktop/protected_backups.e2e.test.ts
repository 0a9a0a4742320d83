// Backups in the desktop program, as the owner uses them from the settings page: protected
// backups enabled into the suggested documents folder with the key file saved, a recovery test,
// a customer deleted and brought back from a recovery point; the manual export and its restore;
// and restores that change nothing when their recovery copy cannot be saved.
import { createDecipheriv } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { openLocalWorkspace, startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

// A protected backup file opened as any AES-256-GCM reader opens it: the envelope's ciphertext
// (its last 16 bytes the tag) decrypted with the recovery key, the plaintext parsed.
function open_protected_file(text: string, key: string): { records: { data_json: string }[] } {
  const envelope = JSON.parse(text) as { iv: string; ciphertext: string };
  const sealed = Buffer.from(envelope.ciphertext, 'base64url');
  const decipher = createDecipheriv(
    'aes-256-gcm',
    Buffer.from(key.slice('LDV1.'.length), 'base64url'),
    Buffer.from(envelope.iv, 'base64url'),
  );
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  const plain = Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]);
  return JSON.parse(plain.toString('utf8')) as { records: { data_json: string }[] };
}
const NOTICE = '//p[contains(@class, "protected-notice")]';
const BACKUP_MESSAGE = '//section[h3[normalize-space()="Restore backup"]]//p[@role="status"]';

describe('backups on the desktop', () => {
  let app: Desktop;
  let documents: string;
  let backups: string;
  beforeAll(async () => {
    app = await startDesktop();
    // The harness gives the program a home folder of its own beside the data folder.
    documents = join(dirname(app.dataDir), 'home', 'Documents');
    backups = join(documents, 'Ostrabel Backups');
    // A documents folder, then a fresh start of the page, which looks for it.
    mkdirSync(documents, { recursive: true });
    await app.execute('window.location.reload()');
    await openLocalWorkspace(app);
  });
  afterAll(async () => {
    await app?.close();
  });

  const { click, type, shows } = page_driver(() => app);

  function customers(): string[] {
    const db = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true });
    try {
      return (
        db.prepare("SELECT data_json FROM module_records WHERE module_id = 'contacts'").all() as { data_json: string }[]
      )
        .map((row) => (JSON.parse(row.data_json) as { name: string }).name)
        .sort();
    } finally {
      db.close();
    }
  }
  const backup_files = () => (existsSync(backups) ? readdirSync(backups).filter((n) => n.endsWith('.ldvbackup')) : []);
  const downloads = () => (existsSync(app.downloadDir) ? readdirSync(app.downloadDir).sort() : []);

  async function notice(): Promise<string> {
    return app.execute<string>(
      'const n = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return n ? n.textContent : ""',
      [NOTICE],
    );
  }
  async function notice_reads(text: string | RegExp): Promise<void> {
    await waitFor(`the notice ${text}`, 60_000, async () => {
      const now = await notice();
      return (typeof text === 'string' ? now === text : text.test(now)) ? true : undefined;
    });
  }
  async function confirm_dialog(): Promise<string> {
    const text = await waitFor(
      'the confirmation',
      60_000,
      async () => (await app.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
    );
    await app.webdriver('POST', '/alert/accept', {});
    return text;
  }
  async function open_settings(): Promise<void> {
    await click('//nav//button[normalize-space()="Settings"]');
    await shows('Manage offline data protection and application settings.');
  }
  async function open_panel(): Promise<void> {
    await click(button('Set up automatic desktop backups'));
    await shows('Protected recovery backups');
  }

  it('enables protected backups, tests them and brings a deleted customer back; exports and restores by hand', async () => {
    await shows('Let’s open your workspace.');
    await type('//input[@placeholder="Example: Northside Electric"]', 'Keep Co');
    await click(button('Open my workspace'));
    await shows('RUN YOUR BUSINESS');
    const workspace = await app.execute<string>(
      'return new URLSearchParams(window.location.hash.slice(1)).get("workspace")',
    );
    const at = new Date().toISOString();
    const records = ['Ada Lovelace', 'Grace Hopper', 'Edsger Dijkstra'].map((name, i) => ({
      id: `rec_e2e_${i}`,
      workspace_id: workspace,
      module_id: 'contacts',
      data_json: JSON.stringify({ name }),
      created_at: at,
      updated_at: at,
    }));
    await app.invoke('insert_desktop_records_batch', { workspaceId: workspace, records });

    await open_settings();
    if (SHOTS) await app.screenshot(`${SHOTS}/backups-01-settings.png`);
    await open_panel();
    await waitFor('the suggested folder', 60_000, async () =>
      (await app.execute<string>(
        'return document.querySelector("input[placeholder=\\"/home/…/Ostrabel Backups\\"]").value',
      )) === backups
        ? true
        : undefined,
    );
    if (SHOTS) await app.screenshot(`${SHOTS}/backups-02-panel.png`);

    await click(button('Enable protected backups'));
    await notice_reads(
      'Protected backups are enabled, the first backup was recovery-tested, and a recovery-key file was downloaded. Store that key somewhere separate from this computer.',
    );
    if (SHOTS) await app.screenshot(`${SHOTS}/backups-03-enabled.png`);
    expect(downloads()).toEqual(['lindenvale-recovery-key.txt']);
    const key_file = readFileSync(join(app.downloadDir, 'lindenvale-recovery-key.txt'), 'utf8');
    expect(key_file).toMatch(/^Ostrabel Protected Backup Recovery Key\n\nLDV1\.[A-Za-z0-9_-]{43}\n\n/);
    const tag = readFileSync(join(app.dataDir, 'backup-device-id'), 'utf8').trim();
    expect(tag).toMatch(/^[0-9a-f]{12}$/);
    const [first] = backup_files();
    expect(backup_files()).toHaveLength(1);
    expect(first).toMatch(new RegExp(`^lindenvale-auto-\\d+-${tag}\\.ldvbackup$`));
    const envelope_text = readFileSync(join(backups, first), 'utf8');
    const envelope = JSON.parse(envelope_text) as Record<string, unknown>;
    expect(Object.keys(envelope)).toEqual(['format', 'version', 'algorithm', 'exported_at', 'iv', 'ciphertext']);
    expect(envelope).toMatchObject({ format: 'lindenvale-protected-backup', version: 1, algorithm: 'AES-GCM-256' });
    expect(envelope_text).not.toContain('Lovelace');
    // The host wrote it from the database: the key file's key opens it, and it holds the customers.
    const key = /LDV1\.[A-Za-z0-9_-]{43}/.exec(key_file)?.[0] ?? '';
    expect(envelope_text).not.toContain(key);
    const written = open_protected_file(envelope_text, key);
    expect(written.records.map((r) => (JSON.parse(r.data_json) as { name: string }).name).sort()).toEqual([
      'Ada Lovelace',
      'Edsger Dijkstra',
      'Grace Hopper',
    ]);

    await click(button('Test latest backup'));
    await notice_reads(
      'Recovery test passed. 1 business and 3 records decrypted and validated without changing live data.',
    );
    await shows('Latest recovery point');
    if (SHOTS) await app.screenshot(`${SHOTS}/backups-04-tested.png`);

    // A customer is deleted, then the latest recovery point brings it back.
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    await app.invoke('sql.execute', { db, query: 'DELETE FROM module_records WHERE id = ?', values: ['rec_e2e_1'] });
    expect(customers()).toEqual(['Ada Lovelace', 'Edsger Dijkstra']);
    await app.execute('window.__before_restore = true');
    await click('(//li[contains(@class, "protected-history-entry")])[1]//button[normalize-space()="Restore"]');
    expect(await confirm_dialog()).toMatch(
      /^Restore recovery point from .+\?\n\n1 businesses, 3 records, and 0 workflows will replace current data\.\n\nOstrabel will save a recovery copy of the current data first\.$/,
    );
    await waitFor('the window to reload', 60_000, async () =>
      (await app.execute<boolean>('return window.__before_restore === undefined && document.readyState === "complete"'))
        ? true
        : undefined,
    );
    await openLocalWorkspace(app);
    expect(customers()).toEqual(['Ada Lovelace', 'Edsger Dijkstra', 'Grace Hopper']);
    // The copy taken before the restore is a new recovery point of this installation.
    expect(backup_files()).toHaveLength(2);

    // Then, from the same data, a manual export and its restore in four steps; without a download
    // folder a restore changes nothing.
    {
      await open_settings();
      await click(button('Export backup'));
      const name = `lindenvale-backup-${new Date().toISOString().slice(0, 10)}.json`;
      const exported_text = await waitFor('the export', 60_000, async () => {
        const text = downloads().includes(name) ? readFileSync(join(app.downloadDir, name), 'utf8') : '';
        JSON.parse(text); // the file is made empty and filled: it counts once it reads whole
        return text;
      });
      const exported = JSON.parse(exported_text) as { records: unknown[] };
      expect(exported.records).toHaveLength(3);
      // Written by the host from the database as the page's downloads wrote it: indented by two spaces.
      expect(exported_text).toBe(JSON.stringify(exported, null, 2));

      const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
      await app.invoke('sql.execute', { db, query: 'DELETE FROM module_records WHERE id = ?', values: ['rec_e2e_2'] });

      // The page's progress, step by step: the copy and the restore are held at the bridge.
      await app.execute(
        `
      window.__restore_messages = [];
      new MutationObserver(() => {
        const node = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
        const text = node ? node.textContent : '';
        const seen = window.__restore_messages;
        if (text && seen[seen.length - 1] !== text) seen.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
        [BACKUP_MESSAGE],
      );
      app.chooseFile(join(app.downloadDir, name));
      await click(button('Choose backup file'));
      expect(await confirm_dialog()).toBe(
        'Restore this backup?\n\n1 businesses, 3 records, and 0 workflows will replace current data.\n\nOstrabel will download a recovery copy of your current data first.',
      );
      // Once restored, the shell opens the dashboard: the messages are read from what was seen. A
      // message the page replaced before it drew again is never seen, so the ones seen must come in
      // the page's order, and the restore has ended once the last one shows or the page has gone.
      // The copy may take the page's whole wait for a saved download (a minute) on a busy disk.
      const steps = [
        'Validating backup relationships…',
        'Saving pre-restore recovery copy…',
        'Recovery copy saved. Restoring backup…',
        'Restore complete: 1 businesses and 3 records recovered.',
      ];
      const messages = await waitFor('the restore to end', 3 * 60_000, async () => {
        const seen = await app.execute<string[]>('return window.__restore_messages');
        const page_gone = await app.execute<boolean>(
          'return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue === null',
          [BACKUP_MESSAGE],
        );
        if (!page_gone && !/^Restore (complete|failed)/.test(seen[seen.length - 1] ?? '')) {
          throw new Error(`seen so far: ${JSON.stringify(seen)}`);
        }
        return seen;
      });
      const places = messages.map((message) => steps.indexOf(message));
      expect(places).not.toContain(-1);
      expect(places).toEqual([...places].sort((a, b) => a - b));
      // The host checks a small file before the page has drawn "Validating…", and the question
      // holds the page from then on: the first message seen may be the copy's.
      expect(places[0]).toBeLessThanOrEqual(1);
      expect(customers()).toEqual(['Ada Lovelace', 'Edsger Dijkstra', 'Grace Hopper']);
      expect(downloads().filter((n) => n.startsWith('lindenvale-pre-restore-recovery-'))).toHaveLength(1);

      // The download folder becomes a file: no recovery copy can be saved, so nothing is replaced.
      const copy = join(dirname(app.downloadDir), 'export.json');
      writeFileSync(copy, readFileSync(join(app.downloadDir, name)));
      await app.invoke('sql.execute', { db, query: 'DELETE FROM module_records WHERE id = ?', values: ['rec_e2e_0'] });
      const before = customers();
      rmSync(app.downloadDir, { recursive: true });
      writeFileSync(app.downloadDir, 'not a folder');
      try {
        await open_settings();
        app.chooseFile(copy);
        await click(button('Choose backup file'));
        await confirm_dialog();
        await shows(`Restore failed: Could not create the download folder ${app.downloadDir}: `);
        if (SHOTS) await app.screenshot(`${SHOTS}/backups-05-restore-refused.png`);
        expect(customers()).toEqual(before);

        // The same holds for a recovery point once protection is off.
        await open_panel();
        await click(button('Disable automatic backup'));
        await confirm_dialog();
        await notice_reads('Automatic backups are disabled. Existing protected backup files were left untouched.');
        await click('(//li[contains(@class, "protected-history-entry")])[1]//button[normalize-space()="Restore"]');
        await confirm_dialog();
        await notice_reads(new RegExp(`^Restore failed: Could not create the download folder ${app.downloadDir}: `));
        expect(customers()).toEqual(before);
      } finally {
        rmSync(app.downloadDir);
      }
    }
  });
});
