// An owner's day in the desktop program: My Work on two pages (a quick add on Invoices, Done
// on Tasks, a monthly task that creates its next occurrence), the badge, and the home page's
// Business Pulse and Corrective Action Center of a seeded plumbing business, checked in
// lindenvale.db.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { local_date_text } from '../../src/operations/local_date';
import { next_recurrence_date } from '../../src/operations/recurrence';
import { seed_business, stored_data } from './database_file';
import { startDesktop, type Desktop } from './harness';
import { button, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
const WORKSPACE = 'ws_7d0c2f4e-5b8a-4c1d-9e3f-2a6b8c0d4e1f';
const QUEUE = '//section[@aria-label="My Work task queue"]';
const LAUNCHER = '//button[starts-with(normalize-space(), "My Work")]';

function day(offset: number): string {
  const now = new Date();
  return local_date_text(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset));
}

// A plumber with an invoice 40 days overdue, a work order whose time has passed without a
// technician, a valve out of stock, and the monthly rent task due tomorrow.
function seed(data_dir: string, tomorrow: string): void {
  seed_business(data_dir, {
    id: WORKSPACE,
    name: 'Northside Plumbing',
    industry: 'Plumber',
    records: [
      {
        id: 'rec_inv',
        module: 'invoices',
        data: { number: 'INV-7', customer: 'Ada', status: 'Sent', balance: '1200', due_date: day(-40) },
      },
      {
        id: 'rec_wo',
        module: 'work-orders',
        data: { number: 'WO-1', status: 'Scheduled', scheduled: `${day(-1)}T09:00`, technician: '' },
      },
      { id: 'rec_valve', module: 'inventory', data: { item: 'Valve', on_hand: '0', reorder_point: '2' } },
      {
        id: 'rec_rent',
        module: 'tasks',
        data: { task: 'Pay rent', due_date: tomorrow, status: 'To Do', priority: 'High', recurrence: 'Monthly' },
      },
    ],
  });
}

describe('My Work and the owner dashboard on the desktop', () => {
  let app: Desktop;
  let data_dir: string;
  const tomorrow = day(1);
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-my-work-'));
    seed(data_dir, tomorrow);
    app = await startDesktop({ dataDir: data_dir });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(data_dir, { recursive: true, force: true });
  });

  const { find, click, type, shows, gone } = page_driver(() => app);

  const tasks = () => stored_data(data_dir, 'tasks');

  async function open_page(page: string, title: string) {
    await app.execute(`window.location.hash = '#page=${page}&workspace=${WORKSPACE}'`);
    await find(`//h1[normalize-space()="${title}"]`);
  }

  async function open_my_work() {
    await click(LAUNCHER);
    await find(QUEUE);
    await gone('Refreshing your work queue…');
  }

  it('adds and finishes work from two pages and ranks the business on the home page', async () => {
    await open_page('invoices', 'Invoices');
    await find(LAUNCHER);
    await open_my_work();
    await type('//input[@placeholder="What needs to get done?"]', 'Call supplier');
    await click(`${QUEUE}${button('+ Add')}`);
    await find(`${QUEUE}//li[.//strong[normalize-space()="Call supplier"]][.//*[normalize-space()="Due today"]]`);
    await find('//span[@aria-label="1 tasks need attention"]');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-my-work.png`);
    await click(`${QUEUE}//button[@aria-label="Close My Work"]`);

    await open_page('tasks', 'Tasks');
    await find('//span[@aria-label="1 tasks need attention"]');
    await open_my_work();
    await click(`${QUEUE}//li[.//strong[normalize-space()="Call supplier"]]${button('✓ Done')}`);
    await shows('Nothing else is due today.');
    await gone('tasks need attention');

    await click(`${QUEUE}//button[starts-with(normalize-space(), "All open")]`);
    await click(`${QUEUE}//li[.//strong[normalize-space()="Pay rent"]]${button('✓ Done')}`);
    // Done on a monthly task creates its next occurrence once.
    await expect
      .poll(() => tasks().map((task) => [task.task, task.status, task.due_date]))
      .toEqual([
        ['Pay rent', 'Done', tomorrow],
        ['Call supplier', 'Done', day(0)],
        ['Pay rent', 'To Do', next_recurrence_date(tomorrow, 'Monthly')],
      ]);
    await find(`${QUEUE}//li[.//strong[normalize-space()="Pay rent"]]//*[normalize-space()="↻ Monthly"]`);
    await click(`${QUEUE}//button[@aria-label="Close My Work"]`);

    await open_page('dashboard', 'Northside Plumbing');
    await find('//*[normalize-space()="Health score"]');
    const brief = '//section[@aria-label="Today\'s Owner Brief"]';
    await shows('3 urgent issues need owner attention');
    for (const title of [
      'Collect $1,200 in overdue invoices',
      '1 inventory item is out of stock',
      '1 work order passed the scheduled time',
    ]) {
      await find(`${brief}//button[.//strong[normalize-space()="${title}"]]`);
    }
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-business-pulse.png`);

    // The Corrective Action Center sits on the home page itself, outside the closed personalisation fold.
    await find('//summary[normalize-space()="Personalize your business setup (optional)"][not(../@open)]');
    const prepare = `//li[.//strong[normalize-space()="INV-7 is overdue with $1,200 outstanding"]]${button('Prepare task')}`;
    await click(prepare);
    await shows('Collect overdue invoice: INV-7 was prepared in Tasks for');
    await find(`${prepare}[not(@disabled)]`);
    await click(prepare);
    await shows('Collect overdue invoice: INV-7 already exists. Ostrabel did not create a duplicate.');
    expect(tasks().filter((task) => task.source_pulse_action === 'invoice:rec_inv:collection')).toEqual([
      expect.objectContaining({ task: 'Collect overdue invoice: INV-7', priority: 'Urgent', due_date: day(0) }),
    ]);
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-corrective-actions.png`);
  });
});
