// The global search's result rows in a browser's or the window's own layout: sixty rows with
// their fields line put into the search's list in the dialog layer drawn without compositing,
// then scrolled through a view at a time. Shared by the style tests of the browser and of the
// desktop window, whose engines draw the rows.
import { expect } from 'vitest';

export interface SearchRowsDrawn {
  /** The rows' content-visibility. */
  visibility: string;
  /** How far the list scrolls before any row out of view was drawn, and after all were. */
  held: number;
  drawn: number;
  /** The first row's height (in view from the start), and every row's once all were drawn. */
  first_height: number;
  heights: number[];
  /** For each row, whether its title was drawn (had a height) when scrolled into view. */
  titles_seen: boolean[];
}

/** Page-side script text: an expression whose promise answers the rows' SearchRowsDrawn. */
export const SEARCH_ROWS_DRAWN = `(async () => {
  const frames = async (count) => {
    for (let frame = 0; frame < count; frame += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
  };
  const plain = document.documentElement.classList.contains('plain-effects');
  document.documentElement.classList.add('plain-effects');
  const rows = Array.from({ length: 60 }, (_, index) =>
    '<li class="global-search-result" role="option"><strong>Customer ' + index + '</strong>' +
    '<span class="muted">Northside Electric · Customers</span><span class="global-search-fields">Email: c' + index +
    '@example.com · Phone: 555-010' + (index % 10) + '</span></li>').join('');
  const layer = document.createElement('div');
  layer.className = 'modal-host';
  layer.innerHTML = '<div class="modal-card global-search-dialog anchored-top"><ul class="global-search-results" role="listbox">' + rows + '</ul></div>';
  document.body.append(layer);
  const list = layer.querySelector('.global-search-results');
  const items = [...list.querySelectorAll('.global-search-result')];
  await frames(2);
  const held = list.scrollHeight;
  const first_height = items[0].getBoundingClientRect().height;
  const seen = [];
  for (let top = 0; top < list.scrollHeight; top += list.clientHeight) {
    list.scrollTop = top;
    await frames(2);
    const view = list.getBoundingClientRect();
    items.forEach((item, index) => {
      const title = item.querySelector('strong').getBoundingClientRect();
      if (title.bottom > view.top && title.top < view.bottom) seen[index] = title.height > 0;
    });
  }
  const heights = items.map((item) => item.getBoundingClientRect().height);
  list.scrollTop = 0;
  await frames(2);
  const found = {
    visibility: getComputedStyle(items[0]).getPropertyValue('content-visibility'),
    held,
    drawn: list.scrollHeight,
    first_height,
    heights,
    titles_seen: items.map((_, index) => seen[index] === true),
  };
  layer.remove();
  document.documentElement.classList.toggle('plain-effects', plain);
  return found;
})()`;

/**
 * The rows are drawn only near the view, each once scrolled to, every one at the height of the
 * first; before they were drawn, those out of view held about that height (fonts differ a little
 * between the engines it is reckoned for), so the list scrolls as far either way.
 */
export function expect_rows_held_as_drawn(found: SearchRowsDrawn): void {
  expect(found.visibility).toBe('auto');
  expect(found.heights.every((height) => height === found.first_height)).toBe(true);
  expect(found.titles_seen.every(Boolean)).toBe(true);
  expect(Math.abs(found.held - found.drawn)).toBeLessThanOrEqual(found.drawn * 0.015);
}
