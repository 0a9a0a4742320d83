// How the window draws: chosen from the renderer unless asked otherwise; without compositing (off,
// or auto, the default, where OpenGL is drawn in software) the page is marked so that its dialogs
// draw a plain shade without blur or motion, and the scrollers inside it slim bars of its own that
// never fade (the window's own bar still floats over the page). LIBGL_ALWAYS_SOFTWARE stands in
// for a machine without a GPU, so that the cases hold on any machine; each case names
// OSTRABEL_COMPOSITING (undefined: not set), whatever the run's own is.
import { afterEach, describe, expect, it } from 'vitest';
import { startDesktop, type Desktop } from './harness';

// The class on the root element, how a dialog's backdrop is drawn under it, and how wide the
// scrollbars of a box that scrolls and of the window are (none where the web view's own bars
// float over what they scroll).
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
  return drawn;`;

describe('drawing mode of the window', () => {
  let app: Desktop | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  it.each([
    // environment, page marked plain, backdrop filter, backdrop animation, box's and window's scrollbar widths
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: undefined }, true, 'none', 'none', 10, 0],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'auto' }, true, 'none', 'none', 10, 0],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'on' }, false, 'blur(6px)', 'modal-backdrop-in', 0, 0],
    [{ OSTRABEL_COMPOSITING: 'off' }, true, 'none', 'none', 10, 0],
  ])('with %j the page is marked plain: %s', async (env, plain, filter, animation, box_bar, window_bar) => {
    app = await startDesktop({ env });
    expect(await app.execute(DRAWING)).toEqual([plain, filter, animation, box_bar, window_bar]);
  });
});
