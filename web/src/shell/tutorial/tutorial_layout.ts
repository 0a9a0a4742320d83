// Where Tutorial Mode draws: a frame just outside the target's box, an arrow above it, and the
// card in the bottom-right corner unless it would cover the target, then at the top.

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export interface TutorialLayout {
  frame: Box;
  arrow: { top: number; left: number };
  /** "corner": bottom right, 20 px from both edges; "top": 12 px below the window's top. */
  card: 'corner' | 'top';
}

export const FRAME_GAP = 5;
export const NARROW_WINDOW = 640;
const ARROW_RISE = 57;
const ARROW_TOP_MIN = 4;
const ARROW_INSET_MAX = 60;
const ARROW_LEFT_MIN = 8;
const ARROW_RIGHT_MIN = 55;

export function tutorial_layout(box: Box, viewport: Viewport): TutorialLayout {
  const frame = {
    top: box.top - FRAME_GAP,
    left: box.left - FRAME_GAP,
    width: box.width + 2 * FRAME_GAP,
    height: box.height + 2 * FRAME_GAP,
  };
  const arrow_left = box.left + Math.min(box.width / 2, ARROW_INSET_MAX);
  const arrow = {
    top: Math.max(ARROW_TOP_MIN, box.top - ARROW_RISE),
    left: Math.max(ARROW_LEFT_MIN, Math.min(arrow_left, viewport.width - ARROW_RIGHT_MIN)),
  };
  const low = box.top + box.height > viewport.height * 0.55;
  const right = box.left + box.width > viewport.width * 0.55;
  const card = low && (viewport.width <= NARROW_WINDOW || right) ? 'top' : 'corner';
  return { frame, arrow, card };
}

/** How a target is scrolled into view: to the centre on narrow windows, else as little as needed. */
export function scroll_block(viewport: Viewport): ScrollLogicalPosition {
  return viewport.width <= NARROW_WINDOW ? 'center' : 'nearest';
}
