// Dialogs, the records table and the business type as a keyboard user sees them in a browser.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

// Set OSTRABEL_SCREENSHOT_DIR to keep pictures of the screens.
const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
async function shot(page: Page, name: string) {
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png`, fullPage: false });
}

async function open_business(page: Page, name: string, type: string) {
  await page.getByLabel('Business name').fill(name);
  await page.getByLabel('Business type').selectOption(type);
  await page.getByRole('button', { name: 'Open my workspace' }).click();
  await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
}

function focus_in_dialog(page: Page): Promise<boolean> {
  return page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]')));
}

describe('dialogs in a browser', () => {
  it('keeps the keyboard inside the record form, the page behind inert, and gives the focus back', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await open_business(page, 'Northside Plumbing', 'Plumber');
    await page.locator('[data-tutorial-id="nav-contacts"]').click();
    await page.getByRole('heading', { level: 1, name: 'Customers' }).waitFor();
    const hash = await page.evaluate(() => window.location.hash);

    const add = page.getByRole('button', { name: '+ New customer' });
    await add.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'New contact' });
    await dialog.waitFor();
    await dialog.getByLabel('Customer Name').pressSequentially('Ada');
    await expect.poll(() => page.evaluate(() => document.getElementById('root')!.inert)).toBe(true);
    await shot(page, 'dialog-record-form');

    // Round the whole form and further, both ways: the focus never leaves the dialog.
    const stops = await dialog.locator('input, select, textarea, button').count();
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i <= stops + 2; i += 1) {
        await page.keyboard.press(key);
        expect(await focus_in_dialog(page)).toBe(true);
      }
    }
    // Nothing behind it answers: the sidebar cannot take the focus.
    await page
      .locator('.sidebar-nav .nav-item')
      .first()
      .evaluate((item) => (item as HTMLElement).focus());
    expect(await focus_in_dialog(page)).toBe(true);
    expect(await page.evaluate(() => window.location.hash)).toBe(hash);
    expect(await dialog.getByLabel('Customer Name').inputValue()).toBe('Ada');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => document.getElementById('root')!.inert)).toBe(false);
    await expect.poll(() => add.evaluate((button) => button === document.activeElement)).toBe(true);
    expect(errors).toEqual([]);
    await close();
  });

  it('shows a cut-off value whole on hover and keeps the custom business type as typed', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await page.getByLabel('Business name').fill('Hook & Haul');
    await page.getByLabel('Business type').selectOption('Other / Custom Business Type');
    // Typed key by key, the text passes through the listed type "Towing".
    await page.getByLabel('Custom business type').pressSequentially('Towing & Recovery');
    expect(await page.getByLabel('Custom business type').inputValue()).toBe('Towing & Recovery');
    await shot(page, 'custom-business-type');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
    await page.getByRole('button', { name: 'Home', exact: true }).click();
    await page.locator('.business-card').getByText('Towing & Recovery', { exact: true }).waitFor();

    await page.evaluate(() => {
      window.location.hash = window.location.hash.replace(/page=[^&]*/, 'page=documents');
    });
    await page.getByRole('heading', { level: 1, name: 'Documents' }).waitFor();
    await page.getByRole('button', { name: '+ New record' }).click();
    const name =
      `Harbour & Hillside Vehicle Recovery Cooperative of the Northern Districts ${'and Partners '.repeat(4)}`.trim();
    await page.getByRole('dialog').locator('input').first().fill(name);
    await page.getByRole('dialog').getByRole('button', { name: 'Save record' }).click();
    const cell = page.getByRole('cell', { name, exact: true });
    await cell.waitFor();
    await page.getByText('1 record', { exact: true }).waitFor();
    // Cut off on screen, whole in its title and its text.
    expect(await cell.evaluate((td) => td.scrollWidth > td.clientWidth)).toBe(true);
    expect(await cell.getAttribute('title')).toBe(name);
    expect(await cell.textContent()).toBe(name);
    await cell.hover();
    await shot(page, 'records-cut-off-cell');
    expect(errors).toEqual([]);
    await close();
  });
});
