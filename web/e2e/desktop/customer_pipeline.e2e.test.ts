// A plumber's sales day in the desktop program, checked in lindenvale.db: a lead becomes a
// customer, a deal moved to "Won" on the board becomes one job, the job gets its work order
// and is then kept from deletion, and Customer 360 lists the customer's history.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

describe('customers and pipeline on the desktop', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { find, click, type, shows, no_dialog, open_first_business } = page_driver(() => app);

  function stored(module_id: string): Record<string, string>[] {
    const db = new Database(join(app.dataDir, 'lindenvale.db'), { readonly: true, fileMustExist: true });
    try {
      return (
        db.prepare('SELECT data_json FROM module_records WHERE module_id = ?').all(module_id) as { data_json: string }[]
      ).map((row) => JSON.parse(row.data_json) as Record<string, string>);
    } finally {
      db.close();
    }
  }
  async function open_page(workspace: string, page: string, title: string) {
    await app.execute(`window.location.hash = '#page=${page}&workspace=${workspace}'`);
    await find(`//h1[normalize-space()="${title}"]`);
  }
  async function answer_alert(): Promise<string> {
    const text = await waitFor(
      'the alert',
      10_000,
      async () => (await app.webdriver<string>('GET', '/alert/text').catch(() => undefined)) ?? undefined,
    );
    await app.webdriver('POST', '/alert/accept', {});
    return text;
  }

  it('converts a lead, hands a won deal to operations once, builds the work order and keeps the job', async () => {
    const workspace = await open_first_business('Northside Plumbing', 'Plumber');

    await open_page(workspace, 'leads', 'Service Leads');
    await click(button('+ New lead'));
    await type(field('Request / Opportunity'), 'Leaky tap');
    await type(field('Customer / Contact'), 'Ada Lovelace');
    await type(field('Email'), 'ada@example.com');
    await click(button('Save lead'));
    await no_dialog();
    await click(button('Create customer'));
    await shows('Customer created from lead');
    await find('//*[@role="dialog"]//*[normalize-space()="CUSTOMER 360"]');
    await click(`//*[@role="dialog"]${button('Close')}`);
    await no_dialog();
    await expect.poll(() => stored('contacts').map((contact) => contact.name)).toEqual(['Ada Lovelace']);

    await open_page(workspace, 'pipeline', 'Service Sales Pipeline');
    await click(button('+ New service opportunity'));
    await type(field('Record'), 'Boiler swap');
    await type(field('Contact'), 'Ada Lovelace');
    await click(`${field('Stage')}/option[@value="Site Visit"]`);
    await click(button('Save service opportunity'));
    await no_dialog();
    await click('//select[@aria-label="Stage of Boiler swap"]/option[@value="Won"]');
    await shows('Sales → Operations handoff complete');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-pipeline-won.png`);
    await expect.poll(() => stored('jobs')).toHaveLength(1);
    const jobs = stored('jobs');
    expect(jobs).toHaveLength(1);
    expect(jobs[0]).toMatchObject({ customer: 'Ada Lovelace', service: 'Boiler swap' });

    await open_page(workspace, 'jobs', 'Service Jobs');
    await click(button('Build work order'));
    await shows('Job → Work Order prepared');
    await expect.poll(() => stored('work-orders')).toHaveLength(1);
    await click(button('Delete'));
    expect(await answer_alert()).toBe(
      'This job has a linked work order or invoice. Keep the job so Ostrabel can preserve the operational history.',
    );
    expect(stored('jobs')).toHaveLength(1);

    await open_page(workspace, 'contacts', 'Customers');
    await click(button('Ada Lovelace'));
    await shows('CUSTOMER 360');
    for (const label of ['Lead', 'Sales', 'Job', 'Work Order']) {
      await find(`//*[@role="dialog"]//li//*[normalize-space()="${label}"]`);
    }
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-customer-360.png`);
  });
});
