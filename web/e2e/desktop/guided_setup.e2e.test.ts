// A new owner's first hour in the desktop program: the guided setup with two steps skipped and
// left for later, the business profile edited, a first customer ticking off Start Here, the
// guide hidden; after a restart the guide stays hidden and setup reopens at the saved step.
import { afterAll, beforeAll, describe, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

describe('guided setup on the desktop', () => {
  let app: Desktop | undefined;
  let data_dir = '';
  beforeAll(() => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-setup-'));
  });
  afterAll(async () => {
    await app?.close();
    rmSync(data_dir, { recursive: true, force: true });
  });

  const { click, type, shows, gone, no_dialog, open_fold } = page_driver(() => app as Desktop);
  const open_page = async (page: string) => {
    await (app as Desktop).execute(
      'const params = new URLSearchParams(window.location.hash.slice(1)); params.set("page", arguments[0]); window.location.hash = params.toString();',
      [page],
    );
  };

  it('keeps the place in setup and the hidden guide across a restart', async () => {
    app = await startDesktop({ dataDir: data_dir });
    await shows('Let’s open your workspace.');
    await type('//input[@placeholder="Example: Northside Electric"]', 'Northside Electric');
    await click(`${field('Business type')}/optgroup/option[@value="Plumber"]`);
    await click(button('Open my workspace'));

    await shows('Your business is ready');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-setup-01-business.png`);
    await click(button('Save & continue'));
    await shows('My records are in another account · connect first');
    await click(button('Skip for now'));
    await shows('Start fresh, bring your records, or add an optional connection.');
    await click(button('Skip for now'));
    await shows('Sign in on the Ostrabel website to invite employees to this location.');
    await click(button('Finish later'));

    await open_fold('Personalize your business setup (optional)', 'Northside Electric operating profile');
    await shows('0 of 3 complete');
    await click(button('Edit business profile'));
    await click(button('Continue'));
    await click(button('Continue'));
    await click(button('Improve cash flow'));
    await click(button('Update Business DNA'));
    await no_dialog();
    await shows('Protect cash flow →');

    await click('//button[@data-tutorial-id="nav-contacts"]');
    await click(button('+ New customer'));
    await type(field('Customer Name'), 'Ada Park');
    await click(button('Save contact'));
    await no_dialog();
    await shows('Ada Park');

    await open_page('dashboard');
    await open_fold('Personalize your business setup (optional)', '1 of 3 complete');
    await shows('Detected from real contact record.');
    if (SHOTS) await app.screenshot(`${SHOTS}/desktop-setup-02-start-here.png`);
    await click(button('Hide Start Here'));
    await gone('1 of 3 complete');
    await app.close();
    app = undefined;

    app = await startDesktop({ dataDir: data_dir });
    await open_page('dashboard');
    await open_fold('Personalize your business setup (optional)', 'Northside Electric operating profile');
    await gone('Hide Start Here');
    await open_page('setup');
    await shows('Sign in on the Ostrabel website to invite employees to this location.');
  });
});
