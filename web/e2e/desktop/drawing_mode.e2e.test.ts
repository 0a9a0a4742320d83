// How the window draws: chosen from the renderer unless asked otherwise; without compositing (off,
// or auto, the default, where OpenGL is drawn in software) the page is marked so that its dialogs draw a plain shade without blur
// or motion. LIBGL_ALWAYS_SOFTWARE stands in for a machine without a GPU, so that the cases hold on
// any machine; each case names OSTRABEL_COMPOSITING (undefined: not set), whatever the run's own is.
import { afterEach, describe, expect, it } from 'vitest';
import { startDesktop, type Desktop } from './harness';

// The class on the root element, and how a dialog's backdrop is drawn under it.
const DRAWING = `
  const backdrop = document.createElement('div');
  backdrop.className = 'modal-backdrop';
  document.body.appendChild(backdrop);
  const style = getComputedStyle(backdrop);
  const drawn = [document.documentElement.classList.contains('plain-effects'),
    style.getPropertyValue('backdrop-filter') || style.getPropertyValue('-webkit-backdrop-filter'), style.animationName];
  backdrop.remove();
  return drawn;`;

describe('drawing mode of the window', () => {
  let app: Desktop | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  it.each([
    // environment, page marked plain, backdrop filter, backdrop animation
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: undefined }, true, 'none', 'none'],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'auto' }, true, 'none', 'none'],
    [{ LIBGL_ALWAYS_SOFTWARE: '1', OSTRABEL_COMPOSITING: 'on' }, false, 'blur(6px)', 'modal-backdrop-in'],
    [{ OSTRABEL_COMPOSITING: 'off' }, true, 'none', 'none'],
  ])('with %j the page is marked plain: %s', async (env, plain, filter, animation) => {
    app = await startDesktop({ env });
    expect(await app.execute(DRAWING)).toEqual([plain, filter, animation]);
  });
});
