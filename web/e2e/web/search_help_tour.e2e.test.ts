// Search, help, the page finder and Tutorial Mode as a new user meets them in a browser.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

async function open_business(page: Page) {
  await page.getByLabel('Business name').fill('Northside Plumbing');
  await page.getByLabel('Business type').selectOption('Plumber');
  await page.getByRole('button', { name: 'Open my workspace' }).click();
  await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
}

async function add_customer(page: Page, name: string, phone: string) {
  await page.locator('[data-tutorial-id="nav-contacts"]').click();
  await page.getByRole('button', { name: '+ New customer' }).click();
  const dialog = page.getByRole('dialog', { name: 'New contact' });
  await dialog.getByLabel('Customer Name').fill(name);
  await dialog.getByLabel('Phone').fill(phone);
  await dialog.getByRole('button', { name: 'Save contact' }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('search, help and the tour in a browser', () => {
  it('finds a customer by the digits of the phone number and opens the customers page', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await open_business(page);
    await add_customer(page, 'Renée O’Brien', '(555) 010-2030');
    await page.locator('[data-tutorial-id="nav-dashboard"]').click();
    await page.getByRole('heading', { level: 1, name: 'Northside Plumbing' }).waitFor();

    await page.keyboard.press('Control+k');
    const search = page.getByRole('dialog', { name: 'Search Ostrabel' });
    const query = search.getByRole('combobox', { name: 'Search records and pages' });
    await query.fill('5550102030');
    const result = search.getByRole('listbox', { name: 'Search results' }).getByRole('option');
    const status = search.getByRole('status');
    // Results show while the search is still being built, and Enter opens one only once it is
    // built: the count in the status line says so.
    await expect
      .poll(async () => [await status.textContent(), await result.allTextContents()])
      .toEqual(['1 match', ['Renée O’BrienNorthside Plumbing · CustomersPhone: (555) 010-2030']]);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/web-search.png` });
    await page.keyboard.press('Enter');
    await search.getByRole('button', { name: 'Open Customers' }).click();
    await search.waitFor({ state: 'detached' });
    await page.getByRole('heading', { level: 1, name: 'Customers' }).waitFor();
    expect(page.url()).toMatch(/#page=contacts&workspace=ws_/);
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')))
      .toBe('Search Ostrabel records and pages');
    expect(errors).toEqual([]);
    await close();
  });

  it('recommends the page’s help, finds a page with Ctrl+Shift+K and goes back', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await open_business(page);
    await page.locator('[data-tutorial-id="nav-contacts"]').click();
    await page.getByRole('heading', { level: 1, name: 'Customers' }).waitFor();

    await page.locator('[data-tutorial-id="open-help"]').click();
    const help = page.getByRole('dialog', { name: 'Ostrabel Help Center' });
    await help.getByText('You’re viewing Contacts. Search the built-in help guides or choose a topic.').waitFor();
    await help.getByLabel('Search help').fill('invoice payment');
    const titles = help.locator('.help-result strong');
    // The invoices topic has a query word in its title, so it leads; Contacts' own topic names invoices too and follows.
    await expect
      .poll(() => titles.allTextContents())
      .toEqual(['Create invoices and track customer balances', 'Add and manage customers']);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/web-help.png` });
    await page.keyboard.press('Escape');
    await help.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+Shift+K');
    const finder = page.getByRole('dialog', { name: 'Go to a Ostrabel page' });
    await finder.getByPlaceholder('Search Dashboard, Inventory, Reports…').fill('money inv');
    const first = finder.locator('.quick-nav-option').first();
    await expect.poll(() => first.textContent()).toBe('InvoicesMoney→');
    await first.click();
    await finder.waitFor({ state: 'detached' });
    await page.getByRole('heading', { level: 1, name: 'Invoices' }).waitFor();
    await page.getByRole('button', { name: 'Go back to the previous Ostrabel page' }).click();
    await page.getByRole('heading', { level: 1, name: 'Customers' }).waitFor();
    expect(errors).toEqual([]);
    await close();
  });

  it('walks the tour on the real pages, follows a page opened by hand, and stays off once turned off', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await open_business(page);
    await page.getByRole('toolbar', { name: 'Daily work tools' }).getByRole('button', { name: 'Tutorial' }).click();
    const card = page.locator('.tutorial-card');
    await expect.poll(() => card.locator('.tutorial-count').textContent()).toMatch(/^TUTORIAL MODE · 1 OF \d+$/);
    await page.waitForURL(/#page=dashboard&/);
    const heading = page.getByRole('heading', { level: 1, name: 'Northside Plumbing' });
    // The red frame lies 5 pixels outside the page heading.
    await expect
      .poll(async () => {
        const [frame, box] = await Promise.all([page.locator('.tutorial-frame').boundingBox(), heading.boundingBox()]);
        return frame && box ? [frame.x - box.x, frame.y - box.y, frame.width - box.width] : null;
      })
      .toEqual([-5, -5, 10]);
    // Clicks pass through the layer to the page.
    const tools = await page.locator('.tutorial-layer').evaluate((layer) => getComputedStyle(layer).pointerEvents);
    expect(tools).toBe('none');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/web-tour.png` });

    // The people-and-access controls are not on this home page: Next passes over them to the
    // business switcher, and no step of the tour reads as unavailable.
    await card.getByRole('button', { name: 'Next', exact: true }).click();
    await expect.poll(() => card.locator('.tutorial-count').textContent()).toMatch(/^TUTORIAL MODE · 7 OF \d+$/);
    await expect.poll(() => card.getByRole('heading').textContent()).toBe('Switch businesses');
    expect(await card.getByText(/currently unavailable/).count()).toBe(0);

    await page.getByRole('navigation', { name: 'Ostrabel navigation' }).getByRole('button', { name: 'Money' }).click();
    await page.locator('[data-tutorial-id="nav-inventory"]').click();
    await page.getByRole('heading', { level: 1, name: 'Parts & Materials' }).waitFor();
    await expect.poll(() => card.getByRole('heading').textContent()).toBe('Parts & Materials');

    await card.getByRole('button', { name: 'Turn tutorial off' }).click();
    await card.waitFor({ state: 'detached' });
    await page.reload();
    await page.getByRole('heading', { level: 1, name: 'Parts & Materials' }).waitFor();
    expect(await card.count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });
});
