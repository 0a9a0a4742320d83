// How the window draws: chosen from the renderer unless asked otherwise; without compositing (off,
// or auto, the default, where OpenGL is drawn in software) the page is marked so that its dialogs
// draw a plain shade without blur or motion, and every scroller, the window's own too, a slim bar
// of its own that never fades (the window's bar always there, beside the page, which gives its
// width back so that its content stays in place), and every text field emptied through the editor
// made like one never typed in (see src/ui/emptied_fields.ts); the search's result rows are drawn
// only near the list's view, holding their height meanwhile. LIBGL_ALWAYS_SOFTWARE stands in
// for a machine without a GPU, so that the cases hold on any machine; each case names
// OSTRABEL_COMPOSITING (undefined: not set), whatever the run's own is.
import { afterEach, describe, expect, it } from 'vitest';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, page_driver } from './page_driver';
import { expect_rows_held_as_drawn, SEARCH_ROWS_DRAWN, type SearchRowsDrawn } from '../support/search_rows';

// The class on the root element, how a dialog's backdrop is drawn under it, and how wide the
// scrollbars of a box that scrolls and of the window are (none where the web view's own bars
// float over what they scroll), the window's measured on a page that fits in it as well.
const DRAWING = `
  const backdrop = document.createElement('div');
  backdrop.className = 'modal-backdrop';
  document.body.appendChild(backdrop);
  const scroller = document.createElement('div');
  scroller.style.cssText = 'width: 100px; height: 100px; overflow-y: auto';
  scroller.innerHTML = '<div style="height: 300px"></div>';
  document.body.appendChild(scroller);
  const tall = document.createElement('div');
  tall.style.height = '5000px';
  document.body.appendChild(tall);
  const style = getComputedStyle(backdrop);
  const drawn = [document.documentElement.classList.contains('plain-effects'),
    style.getPropertyValue('backdrop-filter') || style.getPropertyValue('-webkit-backdrop-filter'), style.animationName,
    scroller.offsetWidth - scroller.clientWidth, window.innerWidth - document.documentElement.clientWidth];
  backdrop.remove();
  scroller.remove();
  tall.remove();
  drawn.push(window.innerWidth - document.documentElement.clientWidth);
  return drawn;`;

// How wide the window's bar is, and how far from the window's right edge the main column's
// content ends (rounded to a pixel).
const CONTENT_EDGE = `
  const main = document.querySelector('.app-main');
  const right = main.getBoundingClientRect().right - parseFloat(getComputedStyle(main).paddingRight);
  return [window.innerWidth - document.documentElement.clientWidth, Math.round(window.innerWidth - right)];`;

// How a dialog sits on the page: whether its card is in the lasting layer (and that layer a child
// of <body>), how the card is placed, its shadow, whether it is in the window's middle (within a
// pixel), whether anything on the page is inert, whether a backdrop is drawn, whether the page's
// root is hidden from screen readers, and whether the blocker takes the pointer. The layer and
// blocker are kept on window, so that a later look can tell whether they are still the same.
const DIALOG = `
  const card = document.querySelector('[role="dialog"]');
  const host = document.querySelector('.modal-host');
  const blocker = document.querySelector('.modal-blocker');
  window.__lasting = window.__lasting ?? [host, blocker];
  const box = card?.getBoundingClientRect();
  const middle = box !== undefined && Math.abs(box.left + box.width / 2 - innerWidth / 2) <= 1 &&
    Math.abs(box.top + box.height / 2 - innerHeight / 2) <= 1;
  return [card?.parentElement === host && host?.parentElement === document.body,
    card ? getComputedStyle(card).position : null, card ? getComputedStyle(card).boxShadow : null, middle,
    document.querySelector('[inert]') !== null, document.querySelector('.modal-backdrop') !== null,
    document.getElementById('root').getAttribute('aria-hidden'),
    blocker ? getComputedStyle(blocker).pointerEvents : null,
    window.__lasting[0] === host && window.__lasting[1] === blocker && host !== null];`;

describe('drawing mode of the window', () => {
  let app: Desktop | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  it.each([
    // environment, page marked plain, backdrop filter, backdrop animation, box's and window's scrollbar widths
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: undefined }, true, 'none', 'none', 10, 10],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'auto' }, true, 'none', 'none', 10, 10],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'on' }, false, 'blur(6px)', 'modal-backdrop-in', 0, 0],
    [{ OSTRABEL_COMPOSITING: 'off' }, true, 'none', 'none', 10, 10],
  ])('with %j the page is marked plain: %s', async (env, plain, filter, animation, box_bar, window_bar) => {
    app = await startDesktop({ env });
    expect(await app.execute(DRAWING)).toEqual([plain, filter, animation, box_bar, window_bar, window_bar]);
  });

  it.each([
    // environment, window's scrollbar width
    [{ OSTRABEL_COMPOSITING: 'off' }, 10],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'on' }, 0],
  ])(
    'with %j the main column of a business ends 46 px from the window edge, 35 px in the smallest window',
    async (env, window_bar) => {
      app = await startDesktop({ env });
      const desktop = app;
      const { open_first_business } = page_driver(() => desktop);
      await open_first_business('Northside Plumbing', 'Plumber');
      expect(await desktop.execute('return [window.innerWidth, window.innerHeight]')).toEqual([1440, 900]);
      expect(await desktop.execute(CONTENT_EDGE)).toEqual([window_bar, 46]);
      await desktop.webdriver('POST', '/window/rect', { width: 1100, height: 700 });
      await waitFor('the smallest window', 10_000, async () => {
        const size = await desktop.execute<[number, number]>('return [window.innerWidth, window.innerHeight]');
        return size[0] <= 1100 && size[1] <= 700 ? size : undefined;
      });
      expect(await desktop.execute(CONTENT_EDGE)).toEqual([window_bar, 35]);
    },
  );

  it('opens a dialog without compositing in the lasting layer, with no inert, no shade and no backdrop', async () => {
    app = await startDesktop({ env: { OSTRABEL_COMPOSITING: 'off' } });
    const { click, find, no_dialog, open_first_business } = page_driver(() => app as Desktop);
    await open_first_business('Northside Plumbing', 'Plumber');
    await click('//nav//button[normalize-space()="Company & connections"]');
    await click(button('+ Add business'));
    await find('//section[@role="dialog"]//h2[normalize-space()="Add your business"]');
    expect(await app.execute(DIALOG)).toEqual([
      true,
      'absolute',
      'rgba(23, 36, 58, 0.18) 4px 4px 0px 0px',
      true,
      false,
      false,
      'true',
      'auto',
      true,
    ]);
    await click('//section[@role="dialog"]//button[contains(@class, "modal-close")]');
    await no_dialog();
    expect(await app.execute(DIALOG)).toEqual([false, null, null, false, false, false, null, 'none', true]);
  });

  it("without compositing, the search's result rows out of view hold the height they are drawn at, and each is drawn once scrolled to", async () => {
    app = await startDesktop({ env: { OSTRABEL_COMPOSITING: 'off' } });
    const desktop = app;
    await page_driver(() => desktop).open_first_business('Northside Plumbing', 'Plumber');
    expect_rows_held_as_drawn(
      await desktop.executeAsync<SearchRowsDrawn>(
        `const done = arguments[arguments.length - 1]; ${SEARCH_ROWS_DRAWN}.then(done);`,
      ),
    );
  });

  it('without compositing, a field emptied with the keys takes the next letters, and undo brings its text back', async () => {
    app = await startDesktop({ env: { OSTRABEL_COMPOSITING: 'off' } });
    const desktop = app;
    const { find, open_first_business } = page_driver(() => desktop);
    await open_first_business('Northside Plumbing', 'Plumber');
    await desktop.execute(
      "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }))",
    );
    const field = await find('//input[@aria-label="Search records and pages"]');
    // Keys of the driver: Control pressed and released around a letter; Delete; Backspace.
    const keys = (text: string) => desktop.webdriver('POST', `/element/${field}/value`, { text });
    const select_all = '\uE009a\uE009';
    // The editor's undo, as an Undo menu item runs it.
    const undo = () =>
      desktop.execute("document.querySelector('.global-search-query').focus(); document.execCommand('undo');");
    // The field's text, and the query the search holds (the one its results are for).
    const held = () =>
      desktop.execute<[string, string | null]>(
        "return [document.querySelector('.global-search-query').value, document.querySelector('.global-search-results')?.getAttribute('data-query') ?? null];",
      );
    const holds = async (expected: [string, string]) => {
      await waitFor(`the field and the search holding ${JSON.stringify(expected)}`, 60_000, async () =>
        JSON.stringify(await held()) === JSON.stringify(expected) ? true : undefined,
      ).catch(() => undefined);
      expect(await held()).toEqual(expected);
    };
    expect(await desktop.execute('return document.documentElement.classList.contains("plain-effects")')).toBe(true);
    await keys('pat');
    await holds(['pat', 'pat']);
    await keys(`${select_all}\uE017`);
    await holds(['', '']);
    await keys('c');
    await holds(['c', 'c']);
    await keys('\uE003');
    await holds(['', '']);
    await keys('do');
    await holds(['do', 'do']);
    // The letters typed after each emptying are an undo step of their own.
    await undo();
    await holds(['', '']);
    await undo();
    await holds(['', '']);
    await undo();
    await holds(['pat', 'pat']);
  });
});
