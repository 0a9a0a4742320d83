// The generic records page as a user sees it in a browser.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

async function open_business(page: Page, name: string, type: string) {
  await page.getByLabel('Business name').fill(name);
  await page.getByLabel('Business type').selectOption(type);
  await page.getByRole('button', { name: 'Open my workspace' }).click();
  await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
}

describe('records page in a browser', () => {
  it('shows the whole empty-list message when the table is wider than its box', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard', { viewport: { width: 1280, height: 800 } });
    await open_business(page, 'Northside Plumbing', 'Plumber');
    const sidebar = page.getByRole('navigation', { name: 'Ostrabel navigation' });
    await sidebar.getByRole('button', { name: 'Money', exact: true }).click();
    await sidebar.locator('[data-tutorial-id="nav-inventory"]').click();
    await page.getByRole('heading', { level: 1, name: 'Parts & Materials' }).waitFor();
    await page.getByText('No inventory yet', { exact: true }).waitFor();
    const box = await page.locator('.records-table-scroll').boundingBox();
    const table = await page.locator('.records-table').boundingBox();
    // The parts list has more columns than fit: the table scrolls sideways.
    expect(table!.width).toBeGreaterThan(box!.width);
    for (const text of [
      'No inventory yet',
      'Add products, parts, materials, supplies, or ingredients used by this business.',
    ]) {
      const shown = await page.getByText(text, { exact: true }).boundingBox();
      expect(shown!.x).toBeGreaterThanOrEqual(box!.x);
      expect(shown!.x + shown!.width).toBeLessThanOrEqual(box!.x + box!.width);
    }
    const add = await page
      .locator('.records-table')
      .getByRole('button', { name: '+ Add inventory item' })
      .boundingBox();
    expect(add!.x + add!.width).toBeLessThanOrEqual(box!.x + box!.width);
    // Beside the two-line description, the header's action still reads on one line.
    const action = await page
      .locator('.page-header')
      .getByRole('button', { name: '+ Add inventory item' })
      .boundingBox();
    expect(action!.height).toBeLessThan(50);
    expect(errors).toEqual([]);
    await close();
  });

  it('keeps the filter box one line high on a narrow window, its glyph beside the input', async () => {
    const { page, close } = await openWebPage('/#page=dashboard', { viewport: { width: 600, height: 900 } });
    await page.getByLabel('Business name').fill('Northside Plumbing');
    await page.getByLabel('Business type').selectOption('Plumber');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    await page.getByLabel('Open Ostrabel page').selectOption('documents');
    const input = page.getByPlaceholder('Search documents...');
    await input.waitFor();
    const box = await input.boundingBox();
    const glyph = await page.locator('.records-filter > span').boundingBox();
    expect(box!.height).toBeLessThan(60);
    expect(box!.width).toBeGreaterThan(450);
    // Side by side: the glyph's middle lies within the input's height.
    const glyph_middle = glyph!.y + glyph!.height / 2;
    expect(glyph_middle).toBeGreaterThan(box!.y);
    expect(glyph_middle).toBeLessThan(box!.y + box!.height);
    await close();
  });

  it('gives row buttons the touch height on a small screen and keeps every row one height', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard', { viewport: { width: 390, height: 844 } });
    await page.getByLabel('Business name').fill('Northside Plumbing');
    await page.getByLabel('Business type').selectOption('Plumber');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    await page.getByLabel('Open Ostrabel page').selectOption('documents');
    for (const name of ['Ada Lovelace', 'Grace Hopper']) {
      await page.getByRole('button', { name: '+ New record' }).click();
      const dialog = page.getByRole('dialog', { name: 'New Document' });
      await dialog.getByLabel('Name', { exact: true }).fill(name);
      await dialog.getByRole('button', { name: 'Save record' }).click();
      await dialog.waitFor({ state: 'detached' });
    }
    await page.getByRole('cell', { name: 'Grace Hopper' }).waitFor();
    const heights = await page
      .locator('tr.record-row button')
      .evaluateAll((buttons) => buttons.map((button) => button.getBoundingClientRect().height));
    expect(heights).toHaveLength(4);
    for (const height of heights) expect(height).toBeGreaterThanOrEqual(44);
    // The list draws only the rows in view and counts every row as 44 px high.
    const rows = await page
      .locator('tr.record-row')
      .evaluateAll((found) => found.map((row) => row.getBoundingClientRect().height));
    expect(rows).toEqual([44, 44]);
    expect(errors).toEqual([]);
    await close();
  });
});
