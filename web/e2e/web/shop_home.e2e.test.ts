// The home page of a shop in a browser.
import { afterAll, describe, expect, it } from 'vitest';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

describe('shop home in a browser', () => {
  it('starts every tile’s text right under its title, however long the text', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    await page.getByLabel('Business name').fill('Corner Goods');
    await page.getByLabel('Business type').selectOption('Retail Store');
    await page.getByRole('button', { name: 'Open my workspace' }).click();
    await page
      .getByRole('navigation', { name: 'Ostrabel navigation' })
      .getByRole('button', { name: 'Home', exact: true })
      .click();
    await page.getByText('YOUR SHOP').waitFor();
    await expect.poll(() => page.locator('.home-tile').count()).toBe(6);
    const gaps = await page.locator('.home-tile').evaluateAll((tiles) =>
      tiles.map((tile) => {
        const [title, text] = [tile.children[0], tile.children[1]].map((child) => child.getBoundingClientRect());
        return Math.round(text.top - title.top);
      }),
    );
    expect(gaps).toHaveLength(6);
    expect(new Set(gaps).size).toBe(1);
    expect(errors).toEqual([]);
    await close();
  });
});
