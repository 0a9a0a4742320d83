// Imports in the desktop program: the Switch Center as a new user finds it, and the built
// import worker reading workbooks in the desktop web view under the host's policy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDesktop, type Desktop } from './harness';
import { page_driver } from './page_driver';
import { RUN_WORKER_SCRIPT, spreadsheet_worker_asset, worker_cases } from '../support/import_worker';

describe('imports in the desktop program', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { click, shows, open_first_business } = page_driver(() => app);

  it('shows the Switch Center from the sidebar, pointing to the website', async () => {
    await open_first_business('Corner Store', 'Retail Store');
    await click('//nav//button[normalize-space()="Switch Center"]');
    await shows('Sign in on the Ostrabel website to bring your records into a shared workspace.');
  });

  it.each(worker_cases())('runs the built worker on $name', async ({ base64, expected }) => {
    const reply = await app.executeAsync(RUN_WORKER_SCRIPT, [`app://localhost${spreadsheet_worker_asset()}`, base64]);
    expect(reply).toEqual(expected);
  });
});
