// The sales pipeline page in a browser: a deal moved to the pack's trigger stage on the board
// becomes one job, and moving it again adds nothing.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

async function stored(page: Page, module_id: string): Promise<Record<string, string>[]> {
  return page.evaluate(
    (id) =>
      (JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as { module_id: string; data_json: string }[])
        .filter((row) => row.module_id === id)
        .map((row) => JSON.parse(row.data_json) as Record<string, string>),
    module_id,
  );
}

describe('the pipeline page in a browser', () => {
  it('moves a deal to Won on the board and hands it to operations once', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard', { viewport: { width: 1440, height: 900 } });
    await page.getByLabel('Business name').fill('Northside Plumbing');
    await page.getByLabel('Business type').selectOption('Plumber');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
    await page.evaluate(() => {
      window.location.hash = window.location.hash.replace(/page=[^&]*/, 'page=pipeline');
    });
    await page.getByRole('heading', { level: 1, name: 'Service Sales Pipeline' }).waitFor();

    await page.getByRole('button', { name: '+ New service opportunity' }).click();
    const form = page.getByRole('dialog', { name: 'New service opportunity' });
    await form.getByLabel('Record', { exact: true }).fill('Boiler swap');
    await form.getByLabel('Contact', { exact: true }).fill('Ada Lovelace');
    await form.getByLabel('Value', { exact: true }).fill('1250');
    await form.getByLabel('Stage', { exact: true }).selectOption('Site Visit');
    await form.getByRole('button', { name: 'Save service opportunity' }).click();
    await form.waitFor({ state: 'detached' });

    const stage = page.getByRole('combobox', { name: 'Stage of Boiler swap' });
    await stage.selectOption('Won');
    await page.getByText('Sales → Operations handoff complete').waitFor();
    await page.getByText('Boiler swap moved into operations automatically. Ostrabel created the linked job.').waitFor();
    await page.getByRole('region', { name: 'Won' }).getByText('Boiler swap').waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/pipeline-board.png` });
    await expect.poll(async () => (await stored(page, 'jobs')).length).toBe(1);
    const jobs = await stored(page, 'jobs');
    expect(jobs[0]).toMatchObject({ customer: 'Ada Lovelace', service: 'Boiler swap', status: 'New' });
    expect(jobs[0].number).toMatch(/^JOB-[0-9A-F]{12}$/);
    const [deal] = await stored(page, 'pipeline');
    expect(deal).toMatchObject({ stage: 'Won', operations_module: 'jobs', operations_label: 'job' });

    // Back and to Won again: the job is found, not made twice.
    await page.getByRole('combobox', { name: 'Stage of Boiler swap' }).selectOption('Site Visit');
    await page.getByRole('region', { name: 'Site Visit' }).getByText('Boiler swap').waitFor();
    await page.getByRole('combobox', { name: 'Stage of Boiler swap' }).selectOption('Won');
    await page.getByRole('region', { name: 'Won' }).getByText('Boiler swap').waitFor();
    expect(await stored(page, 'jobs')).toHaveLength(1);
    expect(errors).toEqual([]);
    await close();
  });
});
