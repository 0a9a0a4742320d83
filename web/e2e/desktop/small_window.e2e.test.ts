// Every page of the sidebar in the window's smallest size, 1100 × 700, in one start of the
// program: each page's heading, and its first five rows (or the text of its empty list), are in
// the window without scrolling.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { modules_for_industry } from '../../src/data/catalogue';
import { startDesktop, waitFor, type Desktop } from './harness';
import { page_driver } from './page_driver';
import { call_store, load_store } from './store_in_page';

const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;
const ROWS_SEEN = 5;
// Pages kept by the program itself rather than by records typed into a table.
const NOT_SEEDED = new Set(['workflows', 'workflow-runs', 'vision', 'stock-movements']);

interface PageView {
  heading: string;
  /** Where the heading ends, and the window's height. */
  headingBottom: number;
  windowHeight: number;
  /** The bottoms of the first rows of the page's table, or of its empty-list text. */
  rowBottoms: number[];
  emptyBottom: number | null;
  /** The page is still reading its records. */
  loading: boolean;
}

// What one page shows: read in the window, once its heading is drawn.
const READ_PAGE = `const area = document.querySelector('[data-tutorial-page="' + arguments[0] + '"]');
const heading = area && area.querySelector('h1');
if (!heading) return null;
// From the top of the page: where it ends with the page scrolled to its top.
const bottom = (element) => element.getBoundingClientRect().bottom + window.scrollY;
const rows = [...area.querySelectorAll('tr.record-row')].slice(0, arguments[1]);
const empty = area.querySelector('.table-state, .table-state-view');
return {
  heading: heading.textContent.trim(),
  headingBottom: bottom(heading),
  windowHeight: window.innerHeight,
  rowBottoms: rows.map(bottom),
  emptyBottom: rows.length === 0 && empty ? bottom(empty) : null,
  loading: /Loading/.test(area.innerText.slice(0, 4000)) && rows.length === 0,
};`;

describe('the smallest window', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  const { open_first_business } = page_driver(() => app);

  it('shows the heading and the first rows of every sidebar page without scrolling', async () => {
    const workspace = await open_first_business('Northside Plumbing', 'Plumber');
    await load_store(app);
    for (const module of modules_for_industry('Plumber')) {
      if (NOT_SEEDED.has(module.id) || module.columns.length === 0) continue;
      for (let n = 1; n <= ROWS_SEEN + 1; n += 1) {
        const data = Object.fromEntries(module.columns.map((column) => [column.key, `${column.label} ${n}`]));
        await call_store(app, 'create_module_record', workspace, module.id, data);
      }
    }
    await app.webdriver('POST', '/window/rect', { width: 1100, height: 700 });
    await waitFor('the smallest window', 10_000, async () => {
      const size = await app.execute<[number, number]>('return [window.innerWidth, window.innerHeight]');
      return size[0] <= 1100 && size[1] <= 700 ? size : undefined;
    });

    // Every section of the sidebar open, then its pages in order.
    await waitFor('the open sidebar', 10_000, async () => {
      const closed = await app.execute<number>(
        `const closed = [...document.querySelectorAll('nav button[aria-expanded="false"]')];
         closed.forEach((button) => button.click());
         return closed.length;`,
      );
      return closed === 0 ? true : undefined;
    });
    const pages = await app.execute<string[]>(
      `return [...document.querySelectorAll('nav [data-tutorial-id^="nav-"]')].map((item) => item.dataset.tutorialId.slice(4));`,
    );
    expect(pages.length).toBeGreaterThan(10);

    const hidden: string[] = [];
    for (const page of pages) {
      // Pressed as a user would after scrolling the sidebar to it; the page stays at its top.
      await app.execute(
        `const item = document.querySelector('nav [data-tutorial-id="nav-' + arguments[0] + '"]');
         item.scrollIntoView({ block: 'nearest' });
         item.click();
         window.scrollTo(0, 0);`,
        [page],
      );
      const view = await waitFor(`the page ${page}`, 60_000, async () => {
        const read = await app.execute<PageView | null>(READ_PAGE, [page, ROWS_SEEN]);
        return read && !read.loading ? read : undefined;
      });
      if (SHOTS) await app.screenshot(`${SHOTS}/small-window-${page}.png`);
      const limit = view.windowHeight;
      if (view.headingBottom > limit)
        hidden.push(`${page}: the heading "${view.heading}" ends at ${view.headingBottom}`);
      const last = view.rowBottoms.at(-1);
      if (last !== undefined && last > limit) hidden.push(`${page}: row ${view.rowBottoms.length} ends at ${last}`);
      if (view.emptyBottom !== null && view.emptyBottom > limit)
        hidden.push(`${page}: the empty list's text ends at ${view.emptyBottom}`);
    }
    expect(hidden).toEqual([]);
  });
});
