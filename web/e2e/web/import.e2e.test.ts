// Imports in a browser: the Switch Center as a new user finds it, and the built import worker
// reading workbooks in Chromium.
import { afterAll, describe, expect, it } from 'vitest';
import { closeWebHarness, openWebPage } from '../support/web_page';
import { RUN_WORKER_SCRIPT, spreadsheet_worker_asset, worker_cases } from '../support/import_worker';

afterAll(closeWebHarness);

describe('imports in a browser', () => {
  it('shows the Switch Center from the sidebar, pointing to the website in this build', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await page.getByLabel('Business name').fill('Corner Store');
    await page.getByLabel('Business type').selectOption('Retail Store');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    const sidebar = page.getByRole('navigation', { name: 'Ostrabel navigation' });
    await sidebar.getByRole('button', { name: 'Switch Center', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Switch Center' }).waitFor();
    await page.getByText('Sign in on the Ostrabel website to bring your records into a shared workspace.').waitFor();
    expect(errors).toEqual([]);
    await close();
  });

  it.each(worker_cases())('runs the built worker on $name', async ({ base64, expected }) => {
    const { page, errors, close } = await openWebPage('/');
    const reply = await page.evaluate(
      // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the runner script is built as text for the page
      ([script, asset, data]) => new Function(script)(asset, data) as Promise<unknown>,
      [RUN_WORKER_SCRIPT, spreadsheet_worker_asset(), base64] as const,
    );
    expect(reply).toEqual(expected);
    expect(errors).toEqual([]);
    await close();
  });
});
