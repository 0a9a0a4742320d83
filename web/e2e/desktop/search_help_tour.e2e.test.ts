// The two keyboard shortcuts and Tutorial Mode in the desktop program: Ctrl+K and Ctrl+Shift+K
// reach the page through the window, and a tour turned off stays off after a restart.
import { afterEach, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { processEnded, startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
const CONTROL = '\uE009';
const SHIFT = '\uE008';
const ESCAPE = '\uE00C';

let app: Desktop | undefined;
let data_dir = '';

afterEach(async () => {
  await app?.close();
  app = undefined;
  if (data_dir) rmSync(data_dir, { recursive: true, force: true });
  data_dir = '';
});

// Presses the keys together, as a user does, through the window's own keyboard.
async function press(desktop: Desktop, ...keys: string[]) {
  const down = keys.map((value) => ({ type: 'keyDown', value }));
  const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
  await desktop.webdriver('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
  });
  await desktop.webdriver('DELETE', '/actions');
}

// Closes the window as a user does and waits for the program to end: the program ends once the
// web view has written what the page stored (ending the session alone would stop it before that).
async function close_window(desktop: Desktop) {
  await desktop.webdriver('DELETE', '/window');
  await waitFor('the program to end', 60_000, async () => (processEnded(desktop.pid) ? true : undefined));
  await desktop.close();
}

describe('search, page finder and tour on the desktop', () => {
  const { find, click, type, shows, gone, open_first_business } = page_driver(() => app as Desktop);

  it('opens search with Ctrl+K and the page finder with Ctrl+Shift+K; the tour stays off after a restart', async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-tour-'));
    app = await startDesktop({ dataDir: data_dir });
    await open_first_business('Northside Plumbing', 'Plumber');
    await click('//button[@data-tutorial-id="nav-dashboard"]');
    await find('//h1[normalize-space()="Northside Plumbing"]');

    await press(app, CONTROL, 'k');
    await find('//section[@role="dialog"]//h2[normalize-space()="Search Ostrabel"]');
    await type('//input[@aria-label="Search records and pages"]', 'settings backups');
    await find('//li[@role="option"][.//strong[normalize-space()="Settings and backups"]]');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-search.png`);
    await press(app, ESCAPE);
    await gone('Search Ostrabel');

    await press(app, CONTROL, SHIFT, 'k');
    await find('//section[@role="dialog"]//h2[normalize-space()="Go anywhere in Ostrabel"]');
    await type('//input[@placeholder="Search Dashboard, Inventory, Reports…"]', 'money inv');
    await click('//button[contains(@class, "quick-nav-option")][.//strong[normalize-space()="Invoices"]]');
    await find('//h1[normalize-space()="Invoices"]');

    await click(button('Tutorial'));
    await shows('TUTORIAL MODE · 1 OF ');
    await find('//h1[normalize-space()="Northside Plumbing"]');
    // The frame around the page heading.
    await find('//div[contains(@class, "tutorial-frame")]');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-tour.png`);
    await click('//section[contains(@class, "tutorial-card")]//button[normalize-space()="Turn tutorial off"]');
    await gone('TUTORIAL MODE');
    const stored = await app.execute<string[]>(
      'return Object.keys(localStorage).filter((key) => key.startsWith("ostrabel.tutorial.v2.")).map((key) => localStorage.getItem(key))',
    );
    expect(stored.map((text) => JSON.parse(text) as Record<string, unknown>)).toEqual([
      expect.objectContaining({ enabled: false, suppressed: true }),
    ]);

    await close_window(app);
    app = await startDesktop({ dataDir: data_dir });
    await shows('RUN YOUR BUSINESS');
    await find('//h1[normalize-space()="Northside Plumbing"]');
    const after_restart = await app.execute<{ card: boolean; stored: string[] }>(
      `return {
         card: document.querySelector('.tutorial-card') !== null,
         stored: Object.keys(localStorage).filter((key) => key.startsWith('ostrabel.tutorial.v2.')).map((key) => localStorage.getItem(key)),
       }`,
    );
    // What was stored first: when it is wrong, the card only tells that it is.
    expect(after_restart.stored.map((text) => JSON.parse(text) as Record<string, unknown>)).toEqual([
      expect.objectContaining({ enabled: false, suppressed: true }),
    ]);
    expect(after_restart.card).toBe(false);
  });
});
