import { afterAll, describe, expect, it } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';
import { waitForPageRender } from '../support/page_ready';
import { PUBLIC_SITE_ORIGIN } from '../support/build_values';
import { standInBridgeScript } from '../support/stand_in_bridge';

afterAll(closeWebHarness);

const PUBLIC_SITE = PUBLIC_SITE_ORIGIN;
const STAND_IN_BRIDGE = standInBridgeScript();

// Holds back the private application's script until `release` is called.
function holdPrivateApplication() {
  let release = () => {};
  const released = new Promise<void>((done) => (release = done));
  const beforeGoto = async (context: BrowserContext) => {
    await context.route('**/assets/PrivateAppRoot-*.js', async (route) => {
      await released;
      await route.continue();
    });
  };
  return { beforeGoto, release: () => release() };
}

async function shows(path: string, options: Parameters<typeof openWebPage>[1] = {}) {
  const web = await openWebPage(path, options);
  await waitForPageRender(web.page);
  return web;
}

describe('boot in a browser', () => {
  it('shows the public landing page at /, indexable', async () => {
    const { page, errors, close } = await shows('/');
    await expect.poll(() => page.locator('main.public-landing').count()).toBe(1);
    expect(await page.locator('.private-app').count()).toBe(0);
    await expect.poll(() => page.getAttribute('meta[name="robots"]', 'content')).toBe('index, follow');
    await expect.poll(() => page.getAttribute('link[rel="canonical"]', 'href')).toBe(`${PUBLIC_SITE}/`);
    expect(errors).toEqual([]);
    await close();
  });

  it('shows the loading state, then the private application, for an application route', async () => {
    const hold = holdPrivateApplication();
    const { page, errors, close } = await shows('/#page=reports', { beforeGoto: hold.beforeGoto });
    const loading = page.getByRole('status');
    await expect.poll(() => loading.getByRole('heading', { name: 'Starting Ostrabel…' }).count()).toBe(1);
    expect(await loading.textContent()).toContain('Loading your business workspace.');
    hold.release();
    await page.locator('.private-app').waitFor();
    await expect.poll(() => page.getByText('Starting Ostrabel…').count()).toBe(0);
    // Application routes are not pages to index.
    await expect.poll(() => page.getAttribute('meta[name="robots"]', 'content')).toBe('noindex, nofollow');
    await expect.poll(() => page.locator('link[rel="canonical"]').count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });

  it.each([
    ['/?view=signin', '.private-app'],
    ['/?view=app', '.private-app'],
    ['/?code=abc', '.private-app'],
    ['/#workspace=ws_1', '.private-app'],
    ['/?view=support', 'main.support-page'],
    ['/reports', 'main.public-landing'],
    ['/?legal=terms', 'main.legal-document-page[data-document-id="terms"]'],
    ['/?legal=terms&code=x', '.private-app'],
    ['/?legal=Terms', 'main.public-landing'],
  ])('%s shows %s', async (path, selector) => {
    const { page, close } = await shows(path);
    await page.locator(selector).waitFor();
    await close();
  });

  it.each([
    ['/?view=support', false],
    ['/?legal=terms', false],
    ['/#workspace=ws_1', false],
    ['/#section=pricing', true],
    ['/reports', true],
  ])('marks %s as indexable: %s', async (path, indexable) => {
    const { page, close } = await shows(path);
    await expect
      .poll(() => page.getAttribute('meta[name="robots"]', 'content'))
      .toBe(indexable ? 'index, follow' : 'noindex, nofollow');
    await expect.poll(() => page.locator('link[rel="canonical"]').count()).toBe(indexable ? 1 : 0);
    await close();
  });

  it('opens the application when a public page sets an application route in the hash', async () => {
    const { page, close } = await shows('/');
    await page.locator('main.public-landing').waitFor();
    await page.evaluate(() => {
      window.location.hash = 'page=reports';
    });
    await page.locator('.private-app').waitFor();
    await expect.poll(() => page.locator('main.public-landing').count()).toBe(0);
    await close();
  });

  it('skips to the main content without touching the hash route', async () => {
    const { page, close } = await shows('/#page=dashboard');
    await page.locator('.private-app').waitFor();
    await page.locator('.skip-link').first().waitFor({ state: 'attached' });
    await page.keyboard.press('Tab');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Skip to main content');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe('MAIN');
    expect(await page.evaluate(() => window.location.hash)).toBe('#page=dashboard');
    await close();
  });
});

describe('boot with the host bridge present', () => {
  it('runs as the desktop: the application opens whatever the query', async () => {
    for (const path of ['/', '/?view=support']) {
      const { page, close } = await shows(path, { initScript: STAND_IN_BRIDGE });
      await page.locator('.private-app').waitFor();
      await close();
    }
  });

  it('runs in web mode on the public web site origin (the company sign-in window)', async () => {
    const landing = await shows('/', { initScript: STAND_IN_BRIDGE, origin: PUBLIC_SITE });
    await landing.page.locator('main.public-landing').waitFor();
    await landing.close();
    const signin = await shows('/?view=signin', { initScript: STAND_IN_BRIDGE, origin: PUBLIC_SITE });
    await signin.page.locator('.private-app').waitFor();
    await signin.close();
  });
});
