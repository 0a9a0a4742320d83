// The newcomer's road in the desktop program: first start, the first business, its modules,
// and a customer created, found, edited and deleted, with the row checked in lindenvale.db.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

describe('newcomer on the desktop', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { find, click, type, shows, shows_exactly, no_dialog } = page_driver(() => app);

  it('walks from the first start to a deleted customer', async () => {
    await shows('Let’s open your workspace.');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-01-first-business-form.png`);
    await type('//input[@placeholder="Example: Northside Electric"]', 'Northside Electric');
    await click(`${field('Business type')}/optgroup/option[@value="Plumber"]`);
    await click(button('Open my workspace'));

    await shows('RUN YOUR BUSINESS');
    const hash = await app.execute<string>('return window.location.hash');
    expect(hash).toMatch(/^#page=setup&workspace=ws_[0-9a-f-]{36}$/);
    for (const group of ['Sales', 'Work', 'Money'])
      await click(`//nav//button[@aria-expanded="false"][normalize-space()="${group}⌄"]`);
    for (const label of [
      'Customers',
      'Service Leads',
      'Service Jobs',
      'Work Orders',
      'Schedule',
      'Parts & Materials',
    ]) {
      await find(`//nav//button[normalize-space()="${label}"]`);
    }
    await click('//button[@data-tutorial-id="nav-contacts"]');
    await shows('No records yet');
    await click(button('+ New customer'));
    await type(field('Customer Name'), 'Ada Lovelace');
    await type(field('Phone'), '555-0100');
    await type(field('Email'), 'ada@example.com');
    await click(button('Save contact'));
    await no_dialog();
    await shows('Ada Lovelace');
    await click(button('+ New customer'));
    await type(field('Customer Name'), 'Grace Hopper');
    await click(button('Save contact'));
    await shows_exactly('2 records');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-02-customers.png`);

    await type('//input[@type="search"]', 'lovelace');
    await shows_exactly('1 record');
    await click(`//tr[td[normalize-space()="Ada Lovelace"]]${button('Edit')}`);
    await type(field('Company'), 'Analytical Engines');
    await click(button('Save contact'));
    await shows('Analytical Engines');

    const db = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true, fileMustExist: true });
    try {
      const rows = db
        .prepare("SELECT data_json FROM module_records WHERE module_id = 'contacts' ORDER BY created_at")
        .all() as { data_json: string }[];
      expect(rows).toHaveLength(2);
      const ada = JSON.parse(rows[0].data_json) as Record<string, unknown>;
      expect(ada).toMatchObject({
        name: 'Ada Lovelace',
        phone: '555-0100',
        email: 'ada@example.com',
        company: 'Analytical Engines',
      });
      for (const row of rows) {
        expect(
          Object.values(JSON.parse(row.data_json) as Record<string, unknown>).every((v) => typeof v === 'string'),
        ).toBe(true);
      }
    } finally {
      db.close();
    }

    await click(`//tr[td[normalize-space()="Ada Lovelace"]]${button('Delete')}`);
    const asked = await waitFor(
      'the confirmation',
      10_000,
      async () => (await app.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
    );
    expect(asked).toBe('Delete this record?');
    await app.webdriver('POST', '/alert/accept', {});
    await shows('No records yet');
    const check = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true });
    try {
      const names = (
        check.prepare("SELECT data_json FROM module_records WHERE module_id = 'contacts'").all() as {
          data_json: string;
        }[]
      ).map((row) => (JSON.parse(row.data_json) as { name: string }).name);
      expect(names).toEqual(['Grace Hopper']);
    } finally {
      check.close();
    }
  });
});
