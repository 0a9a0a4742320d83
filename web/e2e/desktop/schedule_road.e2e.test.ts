// An owner's dispatch day in the desktop program: a ready work order booked with its
// technician and a second booking over it refused, the route reordered, the route and the
// confirmation mail handed to the default programs (a stand-in registered in this test's own
// XDG folders), a plain mail link that leaves the application in place, and desktop alerts
// already allowed from an answer stored before the start.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { local_date_text } from '../../src/operations/local_date';
import { DISPATCH_VIEW_PREFIX } from '../../src/operations/schedule/dispatch';
import { seed_business, stored_data } from './database_file';
import { fake_default_programs, opened_addresses } from './default_programs';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
const WORKSPACE = 'ws_5e2b7c1a-8d3f-4a6b-9c0e-1f2a3b4c5d6e';
const TODAY = local_date_text();
const EDITOR = '//section[@role="dialog"][.//h2[normalize-space()="Schedule appointment"]]';
const ROUTE = '//section[@aria-label="Daily route"]';

function seed(data_dir: string): void {
  const work_order = (number: string, address: string) => ({
    id: `rec_${number}`,
    module: 'work-orders',
    data: { number, customer: 'Ada', technician: 'Sam', address, status: 'Scheduled' },
  });
  seed_business(data_dir, {
    id: WORKSPACE,
    name: 'Northside Plumbing',
    industry: 'Plumber',
    records: [
      work_order('WO-7', '1 Main St, Springfield'),
      work_order('WO-8', '9 Elm St, Springfield'),
      {
        id: 'rec_early',
        module: 'calendar',
        data: {
          event: 'Early check',
          date: TODAY,
          start_time: '07:00',
          end_time: '08:00',
          crew: 'Lee',
          address: '5 Oak Ave, Springfield',
          customer_email: 'ada@example.com',
          status: 'Scheduled',
        },
      },
    ],
  });
  // Desktop alerts were allowed on an earlier day.
  writeFileSync(join(data_dir, 'notification-permission'), 'granted\n');
}

describe('the dispatch board on the desktop', () => {
  let app: Desktop;
  let data_dir: string;
  let home: string;
  let opened_log: string;
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-schedule-'));
    home = mkdtempSync(join(tmpdir(), 'ostrabel-schedule-home-'));
    opened_log = join(home, 'opened.txt');
    seed(data_dir);
    app = await startDesktop({ dataDir: data_dir, env: fake_default_programs(home, opened_log) });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(data_dir, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  const { find, click, shows } = page_driver(() => app);

  const calendar = () => stored_data(data_dir, 'calendar');
  const opened = () => opened_addresses(opened_log);

  it('books, refuses a double booking, orders the route and hands links to the default programs', async () => {
    expect(await app.execute('return Notification.permission')).toBe('granted');
    await app.execute(
      `sessionStorage.setItem(arguments[0], JSON.stringify({ date: arguments[1], crewFilter: '' }));
       window.location.hash = '#page=calendar&workspace=' + arguments[2];`,
      [DISPATCH_VIEW_PREFIX + WORKSPACE, TODAY, WORKSPACE],
    );
    await find('//p[normalize-space()="SCHEDULING + DISPATCH"]');

    await click('//button[.//strong[normalize-space()="WO-7"]]');
    await find(EDITOR);
    await click(`${EDITOR}${button('Save appointment')}`);
    await find('//section[@aria-label="Saved appointment"]');
    await expect.poll(() => calendar().map((row) => [row.event, row.crew])).toContainEqual(['WO-7 · Ada', 'Sam']);

    await click('//button[.//strong[normalize-space()="WO-8"]]');
    await find(EDITOR);
    await click(`${EDITOR}${button('Save appointment')}`);
    await shows('This employee already has “WO-7 · Ada” at 09:00–10:00.');
    expect(calendar()).toHaveLength(2);
    await click(`${EDITOR}${button('Cancel')}`);
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-dispatch-board.png`);

    // The first stop moves down: both stops are numbered in their new order.
    await click(`(${ROUTE}//button[@aria-label="Move stop down"])[1]`);
    await expect
      .poll(() => Object.fromEntries(calendar().map((row) => [row.event, row.route_order ?? ''])))
      .toEqual({ 'Early check': '2', 'WO-7 · Ada': '1' });
    await find(`(${ROUTE}//li)[1][.//strong[normalize-space()="WO-7 · Ada"]]`);

    await click(`${ROUTE}//a[normalize-space()="Open route in Google Maps ↗"]`);
    const route = await waitFor('the route in the default browser', 60_000, async () =>
      opened().find((line) => line.startsWith('https://www.google.com/maps/dir/')),
    );
    expect(new URL(route).searchParams.get('origin')).toBe('1 Main St, Springfield');
    expect(await app.execute('return location.origin')).toBe('app://localhost');

    // The saved panel of an appointment with a customer address prepares the mail.
    await click('//article[@aria-label="Early check"]//button[normalize-space()="Edit"]');
    await click(`//section[@role="dialog"]${button('Save appointment')}`);
    await click('//a[normalize-space()="Open email confirmation"]');
    const mail = await waitFor('the confirmation in the mail program', 60_000, async () =>
      opened().find((line) => line.startsWith('mailto:ada%40example.com?subject=')),
    );
    expect(decodeURIComponent(mail)).toContain('Appointment confirmation — Northside Plumbing');

    // A plain mail link (no new window) goes to the mail program too; the application stays.
    const before = opened().length;
    await app.execute(
      `const a = Object.assign(document.createElement('a'), { href: 'mailto:help@example.com' });
       document.body.append(a); a.click(); a.remove();`,
    );
    await waitFor('the plain mail link in the mail program', 60_000, async () =>
      opened().length > before ? true : undefined,
    );
    expect(opened().at(-1)).toBe('mailto:help@example.com');
    expect(await app.execute('return location.href')).toMatch(/^app:\/\/localhost\//);
    await find('//p[normalize-space()="SCHEDULING + DISPATCH"]');
  });
});
