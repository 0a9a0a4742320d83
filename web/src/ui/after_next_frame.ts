// Waiting for the window to draw a change before the next one is made. A window drawn without
// compositing repaints in one rectangle everything that changed between two of its frames, so
// two changes far apart on the page, made before the same frame, are repainted together with all
// that lies between them; made a frame apart, each repaints only itself.
import { useEffect, useState } from 'react';

/**
 * How long a wait for a frame lasts before it ends without one: a window that does not draw
 * (minimised, covered, a tab in the background) gets no frames, and what waits must not wait for
 * the window to be shown again, nor be lost when it is closed meanwhile.
 */
export const FRAME_WAIT_MS = 200;

/**
 * Resolves once the page has drawn the frame after this change; at once where nothing draws (a
 * hidden page, no frames), and after `FRAME_WAIT_MS` when no frame comes.
 */
export function after_next_frame(): Promise<void> {
  return new Promise((resolve) => {
    let started = false;
    const later = () => {
      if (started) return;
      started = true;
      setTimeout(resolve, 0);
    };
    const drawing = typeof requestAnimationFrame === 'function' && globalThis.document?.visibilityState !== 'hidden';
    if (!drawing) {
      later();
      return;
    }
    requestAnimationFrame(later);
    setTimeout(later, FRAME_WAIT_MS);
  });
}

/**
 * `value` as the component first had it, and each later value once the window has drawn the render
 * that brought it: what is shown from it changes in a frame after the rest of that render. It waits
 * for two frames, since the first one's callbacks may run before a paint that the window puts off
 * (while the page is busy) and that the change made then would still join. A value that changes
 * again meanwhile is waited for afresh; the last one is shown.
 */
function useValueAfterFrame<T>(value: T): T {
  const [shown, set_shown] = useState(value);
  useEffect(() => {
    if (Object.is(shown, value)) return undefined;
    let live = true;
    void after_next_frame()
      .then(after_next_frame)
      .then(() => {
        if (live) set_shown(() => value);
      });
    return () => {
      live = false;
    };
  }, [value, shown]);
  return shown;
}

export const use_value_after_frame = useValueAfterFrame;
