import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage, type WebPageOptions } from '../support/web_page';
import { waitForPageRender } from '../support/page_ready';
import { expect_rows_held_as_drawn, SEARCH_ROWS_DRAWN, type SearchRowsDrawn } from '../support/search_rows';

afterAll(closeWebHarness);

const REPORTS_SHEET = fileURLToPath(new URL('../../src/finance/page/reports.css', import.meta.url));
const FINANCIALS_SHEET = fileURLToPath(new URL('../../src/finance/page/financials.css', import.meta.url));
const SEARCH_SHEET = fileURLToPath(new URL('../../src/shell/search/global_search.css', import.meta.url));

// A shell skeleton (as AppShell lays it out) and shared blocks, laid out by the page's own style sheet.
const FIXTURE = `
  <div class="app-shell">
    <nav class="app-sidebar">Sidebar</nav>
    <main class="app-main">
      <header class="mobile-header"><select class="page-selector" aria-label="Open Ostrabel page"></select></header>
      <div class="page-header"><h1>Customers</h1><div class="toolbar"><button class="button-primary">New</button></div></div>
      <div class="stat-grid"><div></div><div></div><div></div><div></div></div>
      <div class="card-grid"><div></div><div></div><div></div></div>
      <div class="modal-backdrop"><div class="modal-card">Dialog</div></div>
    </main>
  </div>`;

async function openFixture(options: WebPageOptions = {}) {
  const web = await openWebPage('/', options);
  await waitForPageRender(web.page);
  await web.page.evaluate((html) => {
    document.getElementById('root')!.insertAdjacentHTML('afterend', `<div id="fixture">${html}</div>`);
  }, FIXTURE);
  return web;
}

const style = (page: Page, selector: string, property: string) =>
  page.$eval(selector, (element, name) => getComputedStyle(element).getPropertyValue(name), property);

const columns = async (page: Page, selector: string) =>
  (await style(page, selector, 'grid-template-columns')).split(' ').length;

// Where the main column starts and how wide it is, and the width of the window's content.
const main_column = (page: Page) =>
  page.$eval('.app-main', (main) => {
    const box = main.getBoundingClientRect();
    return { left: box.left, width: box.width, window: document.documentElement.clientWidth };
  });

describe('style system in Chromium', () => {
  it('defines the design tokens on the document root', async () => {
    const { page, close } = await openFixture();
    const token = (name: string) =>
      page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
    expect(await token('--canvas')).toBe('#f6f9ff');
    expect(await token('--primary')).toBe('#205aba');
    expect(await token('--focus-ring')).toBe('#194d9b');
    expect(await style(page, 'body', 'background-color')).toBe('rgb(246, 249, 255)');
    expect(await style(page, 'body', 'color')).toBe('rgb(23, 36, 58)');
    expect(await style(page, '.button-primary', 'background-color')).toBe('rgb(32, 90, 186)');
    await close();
  });

  it.each([
    // width, sidebar shown, mobile header shown, stat columns, card columns
    [1440, true, false, 4, 3],
    [1100, true, false, 4, 2],
    [981, true, false, 4, 2],
    [980, false, true, 2, 1],
    [680, false, true, 1, 1],
  ])(
    'at %i px: sidebar %s, mobile header %s, %i stat and %i card columns',
    async (width, sidebar, header, stats, cards) => {
      const { page, close } = await openFixture({ viewport: { width, height: 800 } });
      expect((await style(page, '.app-sidebar', 'display')) !== 'none').toBe(sidebar);
      expect((await style(page, '.mobile-header', 'display')) !== 'none').toBe(header);
      expect(await columns(page, '.stat-grid')).toBe(stats);
      expect(await columns(page, '.card-grid')).toBe(cards);
      // The main column fills the window beside the sidebar, or the whole window without it.
      const main = await main_column(page);
      expect(main.left).toBe(sidebar ? 270 : 0);
      expect(main.width).toBe(main.window - main.left);
      if (sidebar) expect(await style(page, '.app-sidebar', 'width')).toBe('270px');
      await close();
    },
  );

  it('keeps the sidebar in view, the window high, beside a long page scrolled down', async () => {
    const { page, close } = await openFixture({ viewport: { width: 1440, height: 800 } });
    await page.evaluate(() => {
      const rows = document.createElement('div');
      rows.style.height = '6000px';
      document.querySelector('.app-main')!.append(rows);
      document.getElementById('fixture')!.scrollIntoView();
      window.scrollBy(0, 3000);
    });
    const sidebar = await page.$eval('.app-sidebar', (element) => {
      const box = element.getBoundingClientRect();
      return { top: box.top, height: box.height };
    });
    expect(sidebar).toEqual({ top: 0, height: 800 });
    await close();
  });

  it("stacks the reports' collectable label, sum and count, beside the heading and within the card", async () => {
    const { page, close } = await openFixture({ viewport: { width: 1100, height: 700 } });
    await page.addStyleTag({ path: REPORTS_SHEET });
    await page.evaluate(() => {
      document.querySelector('.app-main')!.insertAdjacentHTML(
        'beforeend',
        `<section class="card reports-collections" style="width: 760px">
          <div class="reports-section-head">
            <div><h2>Collect and record money received</h2><p>Log payments received outside the program.</p></div>
            <div class="reports-collectable">
              <span class="stat-label">Collectable</span><strong>$12,345,678.00</strong>
              <span class="muted">1,234 open invoices · USD</span>
            </div>
          </div>
        </section>`,
      );
    });
    const boxes = await page.$$eval(
      '.reports-collectable, .reports-collectable > *, .reports-collections',
      (elements) =>
        elements.map((element) => {
          const box = element.getBoundingClientRect();
          return { top: box.top, bottom: box.bottom, left: box.left, right: box.right };
        }),
    );
    const [card, block, label, sum, count] = boxes;
    expect(sum.top).toBeGreaterThanOrEqual(label.bottom);
    expect(count.top).toBeGreaterThanOrEqual(sum.bottom);
    expect(block.right).toBeLessThanOrEqual(card.right);
    expect(Math.max(label.right, sum.right, count.right)).toBeLessThanOrEqual(block.right + 0.5);
    await close();
  });

  it.each([
    // width, height, plain effects (the desktop without compositing), drawn only in view
    [1440, 900, false, true],
    [1440, 900, true, true],
    [1100, 700, false, true],
    [1100, 700, true, true],
    [900, 700, true, true],
    [680, 800, false, false],
  ])(
    "at %i x %i px (plain effects %s) lays the invoices' top customers out where the list stands, drawn only in view: %s",
    async (width, height, plain, only_in_view) => {
      const { page, close } = await openFixture({ viewport: { width, height } });
      await page.addStyleTag({ path: FINANCIALS_SHEET });
      await page.evaluate((plain_effects) => {
        if (plain_effects) document.documentElement.classList.add('plain-effects');
        // Five cards of an invoice's four lines, with the rows the page sets for them.
        const cards = Array.from(
          { length: 5 },
          (_, index) =>
            `<article class="card financial-customer"><strong>Customer ${index}</strong><span class="muted">2 records</span><span>$1,000.00</span><span>$500.00 outstanding</span></article>`,
        ).join('');
        document.querySelector('.app-main')!.insertAdjacentHTML(
          'beforeend',
          `<div class="table-wrap list-above" style="height: 2000px">List</div>
          <section class="financial-customers" style="--customer-rows-three: 2; --customer-rows-two: 3; --customer-rows-one: 5; --customer-card-lines: 4"><h2>Top customer activity</h2><div class="card-grid">${cards}</div></section>
          <div class="after-customers">After</div>`,
        );
      }, plain);
      // Below the window, the section holds about the height it takes once drawn (fonts differ a
      // little between the browsers it is reckoned for).
      const held = await page.$eval('.financial-customers', (section) => section.getBoundingClientRect().height);
      // In view, so that a section drawn only in view is laid out with its cards.
      await page.evaluate(async () => {
        document.querySelector('.financial-customers')!.scrollIntoView({ block: 'center' });
        for (let frame = 0; frame < 2; frame += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
      });
      const found = await page.evaluate(() => {
        const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
        const cards = [...document.querySelectorAll('.financial-customer')].map((card) => card.getBoundingClientRect());
        const section = document.querySelector('.financial-customers')!;
        return {
          list: box('.list-above'),
          heading: box('.financial-customers h2'),
          section: section.getBoundingClientRect(),
          left: Math.min(...cards.map((card) => card.left)),
          right: Math.max(...cards.map((card) => card.right)),
          bottom: Math.max(...cards.map((card) => card.bottom)),
          after: box('.after-customers').top,
          visibility: getComputedStyle(section).getPropertyValue('content-visibility'),
          overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
          main_right_padding: parseFloat(getComputedStyle(document.querySelector('.app-main')!).paddingRight),
        };
      });
      expect(found.visibility).toBe(only_in_view ? 'auto' : 'visible');
      expect(Math.abs(held - found.section.height)).toBeLessThanOrEqual(found.section.height * 0.015);
      // The cards stand as wide as the list above them, 16 px below the list and above what follows.
      expect(found.left).toBeCloseTo(found.list.left, 1);
      expect(found.right).toBeCloseTo(found.list.right, 1);
      expect(found.heading.top - found.list.bottom).toBeCloseTo(16, 1);
      expect(found.after - found.bottom).toBeCloseTo(16, 1);
      // Drawn only in view, the section clips at its padding box, which holds the cards' shadows
      // (28 px to the sides where the main column's padding allows, 38 px below), and nothing
      // makes the window scroll sideways.
      if (only_in_view) {
        expect(found.list.left - found.section.left).toBeCloseTo(28, 1);
        expect(found.section.right - found.list.right).toBeCloseTo(Math.min(28, found.main_right_padding), 1);
        expect(found.section.bottom - found.bottom).toBeCloseTo(38, 1);
      }
      expect(found.overflow).toBe(0);
      await close();
    },
  );

  it('stacks page headers and shrinks the side padding on narrow windows', async () => {
    const { page, close } = await openFixture({ viewport: { width: 600, height: 800 } });
    expect(await style(page, '.page-header', 'flex-direction')).toBe('column');
    expect(await style(page, '.app-main', 'padding-left')).toBe('16px');
    expect(await style(page, '.app-main', 'padding-bottom')).toBe('100px');
    expect(parseFloat(await style(page, '.button-primary', 'height'))).toBeGreaterThanOrEqual(44);
    await close();
  });

  it('writes typed values in plain weight, also in a field nested in its label', async () => {
    const { page, close } = await openFixture();
    await page.evaluate(() => {
      document
        .getElementById('fixture')!
        .insertAdjacentHTML(
          'beforeend',
          '<label id="nested">Becomes <input value="Qualified"><select><option>Leads</option></select></label>' +
            '<label for="apart">Phone</label><input id="apart" value="555">',
        );
    });
    for (const selector of ['#nested input', '#nested select', '#apart']) {
      expect(await style(page, selector, 'font-weight')).toBe('400');
    }
    expect(await style(page, '#nested', 'font-weight')).toBe('600');
    // Selectors draw their own arrow on the page's surface colour.
    expect(await style(page, '#nested select', 'appearance')).toBe('none');
    expect(await style(page, '#nested select', 'background-color')).toBe('rgb(255, 255, 255)');
    expect(await style(page, '#nested select', 'background-image')).toContain('linear-gradient');
    await close();
  });

  it('keeps the modal card within 680 px and 88 % of the window', async () => {
    const { page, close } = await openFixture();
    expect(await style(page, '.modal-card', 'max-height')).toBe(`${0.88 * 900}px`);
    expect(await style(page, '.modal-card', 'width')).toBe('680px');
    expect(await style(page, '.modal-card', 'overflow-y')).toBe('auto');
    expect(await style(page, '.modal-backdrop', 'backdrop-filter')).toContain('blur');
    await close();
  });

  it('keeps the top of a card anchored at the top where it opened as its content grows, over a backdrop and in the plain layer', async () => {
    for (const viewport of [
      { width: 1440, height: 900 },
      { width: 1100, height: 700 },
      { width: 600, height: 800 },
    ]) {
      const { page, close } = await openFixture({ viewport });
      // Tops of a centred card and an anchored one, short, then grown past the window's height.
      const tops = (plain: boolean) =>
        page.evaluate((plain_effects) => {
          document.documentElement.classList.toggle('plain-effects', plain_effects);
          const layer = document.createElement('div');
          layer.className = plain_effects ? 'modal-host' : 'modal-backdrop';
          layer.innerHTML = '<div class="modal-card anchored-top"><p>Search</p></div>';
          document.body.append(layer);
          const card = layer.firstElementChild as HTMLElement;
          // Measured at rest: the opening animation moves the card over a backdrop.
          card.style.animation = 'none';
          const short = card.getBoundingClientRect().top;
          card.insertAdjacentHTML('beforeend', '<div style="height: 2000px"></div>');
          const tall = card.getBoundingClientRect();
          card.classList.remove('anchored-top');
          const centred = card.getBoundingClientRect().top;
          layer.remove();
          return { short, tall: tall.top, bottom: tall.bottom, centred };
        }, plain);
      for (const plain of [false, true]) {
        const { short, tall, bottom, centred } = await tops(plain);
        expect(short).toBeCloseTo(0.06 * viewport.height, 0);
        expect(tall).toBe(short);
        // Grown to its greatest height, it stands where a centred card of that height does.
        expect(tall).toBeCloseTo(centred, 0);
        expect(bottom).toBeCloseTo(0.94 * viewport.height, 0);
      }
      await close();
    }
  });

  it("holds the search's result rows out of view at the height they are drawn at, and draws each once scrolled to", async () => {
    const { page, close } = await openFixture();
    await page.addStyleTag({ path: SEARCH_SHEET });
    expect_rows_held_as_drawn(await page.evaluate<SearchRowsDrawn>(SEARCH_ROWS_DRAWN));
    await close();
  });

  it('shows a 3 px focus ring on keyboard focus', async () => {
    const { page, close } = await openFixture();
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const element = document.activeElement as HTMLElement;
      const css = getComputedStyle(element);
      return {
        text: element.textContent,
        outline: css.outlineStyle,
        width: css.outlineWidth,
        colour: css.outlineColor,
        offset: css.outlineOffset,
        top: element.getBoundingClientRect().top,
      };
    });
    expect(focused).toMatchObject({
      text: 'Skip to main content',
      outline: 'solid',
      width: '3px',
      colour: 'rgb(25, 77, 155)',
      offset: '3px',
    });
    expect(focused.top).toBeGreaterThanOrEqual(0);
    await close();
  });

  it('keeps the skip link out of view until it is focused', async () => {
    const { page, close } = await openFixture();
    const box = await page.locator('.skip-link').boundingBox();
    expect(box === null || box.y + box.height <= 0).toBe(true);
    await close();
  });

  it('cuts animations when the user prefers reduced motion', async () => {
    const normal = await openFixture();
    expect(parseFloat(await style(normal.page, '.modal-card', 'animation-duration'))).toBeGreaterThan(0.1);
    await normal.close();
    const reduced = await openFixture({ reducedMotion: 'reduce' });
    expect(await style(reduced.page, '.modal-card', 'animation-duration')).toBe('1e-05s');
    expect(await style(reduced.page, '.button-primary', 'transition-duration')).toBe('1e-05s');
    expect(await style(reduced.page, '.modal-backdrop', 'backdrop-filter')).toBe('none');
    await reduced.close();
  });

  it('draws plain effects on a page marked plain-effects: no blur behind a dialog, no shadow under its card, nothing animated', async () => {
    const { page, close } = await openFixture();
    expect(await style(page, '.button-primary', 'transition-property')).not.toBe('none');
    expect(await style(page, '.modal-card', 'box-shadow')).not.toBe('none');
    await page.evaluate(() => document.documentElement.classList.add('plain-effects'));
    expect(await style(page, '.modal-card', 'box-shadow')).toBe('none');
    expect(await style(page, '.modal-backdrop', 'backdrop-filter')).toBe('none');
    expect(await style(page, '.modal-backdrop', 'animation-name')).toBe('none');
    expect(await style(page, '.modal-card', 'animation-name')).toBe('none');
    expect(await style(page, '.button-primary', 'transition-property')).toBe('none');
    await close();
  });

  it('prints only the financial document, never no-print elements', async () => {
    const { page, close } = await openFixture();
    await page.evaluate(() => {
      document
        .querySelector('.app-main')!
        .insertAdjacentHTML(
          'beforeend',
          '<section class="financial-document"><div class="no-print">Toolbar</div><p id="doc-line">Invoice</p></section>',
        );
    });
    await page.emulateMedia({ media: 'print' });
    expect(await style(page, '.app-sidebar', 'display')).toBe('none');
    expect(await style(page, '.page-header', 'display')).toBe('none');
    expect(await style(page, '#doc-line', 'visibility')).toBe('visible');
    expect(await style(page, '#doc-line', 'display')).toBe('block');
    expect(await style(page, '.financial-document .no-print', 'display')).toBe('none');
    await page.evaluate(() => document.querySelector('.financial-document')?.remove());
    // Without a financial document the page prints as it is, less its no-print parts.
    expect(await style(page, '.app-sidebar', 'display')).not.toBe('none');
    await close();
  });

  it('prints a document without blank pages from a long page, and a long document in a dialog whole', async () => {
    const { page, close } = await openFixture();
    const printedPages = async () => {
      const pdf = await page.pdf({ preferCSSPageSize: true });
      return (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) ?? []).length;
    };
    await page.evaluate(() => {
      const rows = document.createElement('div');
      rows.style.height = '6000px';
      document.querySelector('.app-main')!.append(rows);
    });
    const whole_page = await printedPages();
    expect(whole_page).toBeGreaterThan(3);
    await page.evaluate(() => {
      document
        .querySelector('.app-main')!
        .insertAdjacentHTML('beforeend', '<section class="financial-document"><p>Invoice</p></section>');
    });
    expect(await printedPages()).toBe(1);
    // A document taller than its dialog: the dialog neither clips nor pins it.
    await page.evaluate(() => {
      document.querySelector('.financial-document')!.remove();
      document.querySelector('.modal-card')!.innerHTML =
        `<section class="financial-document">${'<p>Item line</p>'.repeat(120)}</section>`;
    });
    const dialog_pages = await printedPages();
    expect(dialog_pages).toBeGreaterThan(1);
    expect(dialog_pages).toBeLessThan(whole_page);
    await close();
  });
});
