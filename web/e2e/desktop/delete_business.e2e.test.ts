// Deleting a business in the desktop program: the typed name, the recovery copy saved to
// the download folder before anything is deleted, nothing deleted when the copy cannot be
// saved, and the business gone from lindenvale.db.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { install_bridge_gate } from './bridge_gate';
import { startDesktop, waitFor, type Desktop } from './harness';
import { page_driver } from './page_driver';

describe('deleting a business on the desktop', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { click, type, shows } = page_driver(() => app);

  async function prompt_text(): Promise<string> {
    return waitFor(
      'the prompt',
      10_000,
      async () => (await app.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
    );
  }
  function businesses(): string[] {
    const db = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true });
    try {
      return (db.prepare('SELECT name FROM workspaces ORDER BY created_at').all() as { name: string }[]).map(
        (row) => row.name,
      );
    } finally {
      db.close();
    }
  }
  const copies = () =>
    (existsSync(app.downloadDir) ? readdirSync(app.downloadDir) : []).filter((name) =>
      name.startsWith('lindenvale-pre-delete-'),
    );

  it('saves the recovery copy, then deletes only the named business', async () => {
    // Two businesses through the page's own forms.
    await type('//input[@placeholder="Example: Northside Electric"]', 'Keep Co');
    await click('//button[normalize-space()="Open my workspace"]');
    await waitFor('the first business', 20_000, async () => (businesses().length === 1 ? true : undefined));
    await click('//nav//button[normalize-space()="Company & connections"]');
    await click('//button[normalize-space()="+ Add business"]');
    await type('//label[normalize-space()="Business name"]/following-sibling::input[1]', 'Smith & Sons Plumbing');
    await click('//button[normalize-space()="Open workspace"]');
    await waitFor('the second business', 20_000, async () => (businesses().length === 2 ? true : undefined));
    await waitFor(
      'the dialog to close',
      20_000,
      async () =>
        (await app.execute<boolean>('return document.querySelector(\'[role="dialog"]\') === null')) || undefined,
    );
    await click('//nav//button[normalize-space()="Company & connections"]');
    const card = '//article[h3[normalize-space()="Smith & Sons Plumbing"]]';

    await click(`${card}//button[normalize-space()="Delete"]`);
    expect(await prompt_text()).toContain('Type the exact business name to continue:\nSmith & Sons Plumbing');
    await app.webdriver('POST', '/alert/text', { text: 'Smith & Sons' });
    await app.webdriver('POST', '/alert/accept', {});
    expect(await prompt_text()).toBe('Business name did not match. Nothing was deleted.');
    await app.webdriver('POST', '/alert/accept', {});
    expect(businesses()).toEqual(['Keep Co', 'Smith & Sons Plumbing']);
    expect(copies()).toEqual([]);

    // A download folder that cannot be made (a file holds its name, which stops root too):
    // the copy is not saved, so nothing is deleted, and the page says why.
    writeFileSync(app.downloadDir, 'not a folder');
    await click(`${card}//button[normalize-space()="Delete"]`);
    await prompt_text();
    await app.webdriver('POST', '/alert/text', { text: 'Smith & Sons Plumbing' });
    await app.webdriver('POST', '/alert/accept', {});
    await shows(
      `The recovery backup could not be saved, so nothing was deleted: Could not create the download folder ${app.downloadDir}: `,
    );
    expect(businesses()).toEqual(['Keep Co', 'Smith & Sons Plumbing']);
    rmSync(app.downloadDir);

    // With the folder writable, the copy is complete on disk before the business goes.
    const gate = await install_bridge_gate(app);
    await gate.hold(/DELETE FROM workspaces/);
    await click(`${card}//button[normalize-space()="Delete"]`);
    await prompt_text();
    await app.webdriver('POST', '/alert/text', { text: 'Smith & Sons Plumbing' });
    await app.webdriver('POST', '/alert/accept', {});
    await gate.held();
    expect(readdirSync(app.downloadDir)).toEqual(copies());
    const [copy] = copies();
    expect(copy).toMatch(/^lindenvale-pre-delete-smith-sons-plumbing-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.json$/);
    const bundle = JSON.parse(readFileSync(join(app.downloadDir, copy), 'utf8')) as {
      version: number;
      workspaces: { name: string }[];
    };
    expect(bundle.version).toBe(1);
    expect(bundle.workspaces.map((w) => w.name).sort()).toEqual(['Keep Co', 'Smith & Sons Plumbing']);
    expect(businesses()).toEqual(['Keep Co', 'Smith & Sons Plumbing']);

    await gate.release();
    await waitFor('the deletion', 20_000, async () => (businesses().length === 1 ? true : undefined));
    expect(businesses()).toEqual(['Keep Co']);
    expect(copies()).toEqual([copy]);
  });
});
