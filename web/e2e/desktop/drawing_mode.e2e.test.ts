// How the window draws: chosen from the renderer unless asked otherwise; without compositing (off,
// or auto, the default, where OpenGL is drawn in software) the page is marked so that its dialogs
// draw a plain shade without blur or motion, and its scrollers slim bars of its own that never
// fade. LIBGL_ALWAYS_SOFTWARE stands in for a machine without a GPU, so that the cases hold on
// any machine; each case names OSTRABEL_COMPOSITING (undefined: not set), whatever the run's own is.
import { afterEach, describe, expect, it } from 'vitest';
import { startDesktop, type Desktop } from './harness';

// The class on the root element, how a dialog's backdrop is drawn under it, and how wide the
// scrollbar of a box that scrolls is (none where the web view's own bars float over the box).
const DRAWING = `
  const backdrop = document.createElement('div');
  backdrop.className = 'modal-backdrop';
  document.body.appendChild(backdrop);
  const scroller = document.createElement('div');
  scroller.style.cssText = 'width: 100px; height: 100px; overflow-y: auto';
  scroller.innerHTML = '<div style="height: 300px"></div>';
  document.body.appendChild(scroller);
  const style = getComputedStyle(backdrop);
  const drawn = [document.documentElement.classList.contains('plain-effects'),
    style.getPropertyValue('backdrop-filter') || style.getPropertyValue('-webkit-backdrop-filter'), style.animationName,
    scroller.offsetWidth - scroller.clientWidth];
  backdrop.remove();
  scroller.remove();
  return drawn;`;

describe('drawing mode of the window', () => {
  let app: Desktop | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  it.each([
    // environment, page marked plain, backdrop filter, backdrop animation, scrollbar width
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: undefined }, true, 'none', 'none', 10],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'auto' }, true, 'none', 'none', 10],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'on' }, false, 'blur(6px)', 'modal-backdrop-in', 0],
    [{ OSTRABEL_COMPOSITING: 'off' }, true, 'none', 'none', 10],
  ])('with %j the page is marked plain: %s', async (env, plain, filter, animation, scrollbar) => {
    app = await startDesktop({ env });
    expect(await app.execute(DRAWING)).toEqual([plain, filter, animation, scrollbar]);
  });
});
