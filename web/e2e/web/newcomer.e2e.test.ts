// The newcomer's road in a browser: first start, the first business, its modules, and a
// customer created, found, edited and deleted.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

// Set OSTRABEL_SCREENSHOT_DIR to keep pictures of the main screens.
const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
async function shot(page: Page, name: string) {
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png`, fullPage: false });
}

function sidebar(page: Page) {
  return page.getByRole('navigation', { name: 'Ostrabel navigation' });
}

describe('newcomer in a browser', () => {
  it('creates the first business, sees its modules and keeps a customer', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await page.getByRole('heading', { name: 'Let’s open your workspace.' }).waitFor();
    await shot(page, '01-first-business-form');

    const open = page.getByRole('button', { name: 'Open my workspace' });
    expect(await open.isDisabled()).toBe(true);
    await page.getByLabel('Business name').fill('Northside Electric');
    await page.getByLabel('Business type').selectOption('Plumber');
    await open.click();

    await sidebar(page).waitFor();
    await expect
      .poll(() => page.evaluate(() => window.location.hash))
      .toMatch(/^#page=setup&workspace=ws_[0-9a-f-]{36}$/);
    for (const group of ['Sales', 'Work', 'Money', 'Automations']) {
      await sidebar(page).getByRole('button', { name: group, exact: true }).click();
    }
    await sidebar(page).getByRole('button', { name: 'Workflow Runs', exact: true }).waitFor();
    const items = await sidebar(page).locator('.nav-item').allTextContents();
    for (const label of [
      'Customers',
      'Service Leads',
      'Service Sales Pipeline',
      'Quotes / Estimates',
      'Schedule',
      'Service Jobs',
      'Work Orders',
      'Invoices',
      'Parts & Materials',
      'Vendors / Suppliers',
      'Purchase Orders',
      'Stock Movements / Usage',
      'Workflows',
      'Workflow Runs',
    ]) {
      expect(items).toContain(label);
    }
    await sidebar(page).getByRole('button', { name: 'Home', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Northside Electric' }).waitFor();
    await shot(page, '02-home');
    // Back and Forward move between the pages opened.
    await page.goBack();
    await page.getByRole('heading', { name: 'Your business is ready' }).waitFor();
    await page.goForward();
    await page.getByText('Currently viewing Northside Electric.').waitFor();

    await page.locator('[data-tutorial-id="nav-contacts"]').click();
    await page.getByRole('heading', { level: 1, name: 'Customers' }).waitFor();
    await page.getByText('No records yet').waitFor();
    for (const [name, phone] of [
      ['Ada Lovelace', '555-0100'],
      ['Grace Hopper', '555-0199'],
    ]) {
      await page.getByRole('button', { name: '+ New customer' }).click();
      const dialog = page.getByRole('dialog', { name: 'New contact' });
      await dialog.getByLabel('Customer Name').fill(name);
      await dialog.getByLabel('Phone').fill(phone);
      if (name === 'Ada Lovelace') await shot(page, '03-new-customer-form');
      await dialog.getByRole('button', { name: 'Save contact' }).click();
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('cell', { name, exact: true }).waitFor();
    }
    await page.getByText('2 records', { exact: true }).waitFor();
    await shot(page, '04-customers');

    await page.getByPlaceholder('Search customers...').fill('ADA');
    await page.getByText('1 record', { exact: true }).waitFor();
    expect(await page.getByRole('cell', { name: 'Grace Hopper', exact: true }).count()).toBe(0);
    await shot(page, '05-customers-filtered');

    const ada = page.getByRole('row').filter({ hasText: 'Ada Lovelace' });
    await ada.getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit contact' });
    await expect.poll(() => edit.getByLabel('Phone').inputValue()).toBe('555-0100');
    await edit.getByLabel('Company').fill('Analytical Engines');
    await edit.getByRole('button', { name: 'Save contact' }).click();
    await edit.waitFor({ state: 'detached' });
    await page.getByRole('cell', { name: 'Analytical Engines' }).waitFor();

    page.once('dialog', (dialog) => {
      expect(dialog.message()).toBe('Delete this record?');
      void dialog.accept();
    });
    await page.getByRole('row').filter({ hasText: 'Ada Lovelace' }).getByRole('button', { name: 'Delete' }).click();
    await page.getByText('No records yet').waitFor();
    await page.getByPlaceholder('Search customers...').fill('');
    await page.getByText('1 record', { exact: true }).waitFor();
    expect(await page.getByRole('cell', { name: 'Grace Hopper', exact: true }).count()).toBe(1);

    // What the browser store keeps: Grace alone, every value a text.
    const stored_rows = async () =>
      JSON.parse((await page.evaluate(() => window.localStorage.getItem('lindenvale.records'))) ?? '[]') as {
        module_id: string;
        data_json: string;
      }[];
    await expect.poll(async () => (await stored_rows()).map((row) => row.module_id)).toEqual(['contacts']);
    const rows = await stored_rows();
    const data = JSON.parse(rows[0].data_json) as Record<string, unknown>;
    expect(data.name).toBe('Grace Hopper');
    expect(Object.values(data).every((value) => typeof value === 'string')).toBe(true);
    expect(errors).toEqual([]);
    await close();
  });

  it('keeps the page selector in a narrow window', async () => {
    const { page, close } = await openWebPage('/#page=dashboard', { viewport: { width: 680, height: 900 } });
    await page.getByLabel('Business name').fill('Harbor Bakery');
    await page.getByLabel('Business type').selectOption('Bakery');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    const picker = page.getByLabel('Open Ostrabel page');
    await picker.waitFor();
    expect(await sidebar(page).isVisible()).toBe(false);
    // The header stands apart from the toolbar under it.
    const header = await page.locator('.mobile-header').boundingBox();
    const toolbar = await page.locator('.shell-top').boundingBox();
    expect(toolbar!.y - (header!.y + header!.height)).toBeGreaterThanOrEqual(8);
    await picker.selectOption('dashboard');
    await page.getByRole('heading', { level: 1, name: 'Harbor Bakery' }).waitFor();
    await shot(page, '06-narrow-home');
    await close();
  });
});
