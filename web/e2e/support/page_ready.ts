// Waits for the page's own render: the static content of index.html (with its no-script
// notice) is replaced as soon as the script runs.
import type { Page } from 'playwright-core';

export async function waitForPageRender(page: Page): Promise<void> {
  await page.waitForFunction(() => document.querySelector('#root noscript') === null);
}
