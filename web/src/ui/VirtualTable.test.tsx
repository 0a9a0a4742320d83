import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { VirtualTable, actions_column, pins_row_actions, type TableColumn } from '.';
import { rows_area_height, rows_in_window } from './VirtualTable';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

interface Part {
  id: string;
  name: string;
}

const parts = (count: number): Part[] => Array.from({ length: count }, (_, i) => ({ id: `p${i}`, name: `Part ${i}` }));

const COLUMNS: TableColumn<Part>[] = [
  { label: 'Name', render: (part) => part.name },
  actions_column((part) => [{ label: 'Edit', onClick: () => undefined, ariaLabel: `Edit ${part.name}` }]),
];

function table(rows: readonly Part[], filter = '') {
  return <VirtualTable label="Parts" columns={COLUMNS} rows={rows} rowKey={(part) => part.id} filter={filter} />;
}

const drawn_names = () =>
  [...document.querySelectorAll('tr.record-row')].map((row) => row.querySelector('td')?.textContent);

/** The heights of the blank rows that stand for the rows not drawn, above and below. */
const spacer_heights = () =>
  [...document.querySelectorAll<HTMLElement>('tbody tr[aria-hidden="true"]')].map((row) => row.style.height);

describe('VirtualTable', () => {
  it('draws only the window of a list of 20,000 rows, and follows the scrolling', () => {
    const rows = parts(20_000);
    const { rerender } = render(table(rows));
    // Unmeasured, the box counts as 720 px high: 17 rows of 44 px and 8 more below.
    expect(drawn_names()).toEqual(rows.slice(0, 25).map((part) => part.name));
    expect(spacer_heights()).toEqual([`${(20_000 - 25) * 44}px`]);

    const box = screen.getByRole('table', { name: 'Parts' }).parentElement as HTMLElement;
    box.scrollTop = 10_000 * 44;
    fireEvent.scroll(box);
    // Row 10,000 at the top, with 8 rows drawn either side of the view.
    expect(drawn_names()).toEqual(rows.slice(9_992, 10_025).map((part) => part.name));
    expect(spacer_heights()).toEqual([`${9_992 * 44}px`, `${(20_000 - 10_025) * 44}px`]);
    // The blank rows are hidden from screen readers: the header row and the 33 drawn ones.
    expect(within(box).getAllByRole('row')).toHaveLength(1 + 33);

    // A new search starts at the top again.
    rerender(
      table(
        rows.filter((part) => part.name.endsWith('7')),
        '7',
      ),
    );
    expect(box.scrollTop).toBe(0);
    expect(drawn_names()[0]).toBe('Part 7');
    expect(document.querySelectorAll('tr.record-row')).toHaveLength(25);
  });

  it('keeps the last rows drawn at the end of the list', () => {
    const rows = parts(20_000);
    render(table(rows));
    const box = screen.getByRole('table', { name: 'Parts' }).parentElement as HTMLElement;
    box.scrollTop = 20_000 * 44 - 720;
    fireEvent.scroll(box);
    expect(drawn_names().at(-1)).toBe('Part 19999');
    expect(drawn_names()[0]).toBe('Part 19975');
    expect(spacer_heights()).toEqual([`${19_975 * 44}px`]);
  });

  it('shows its placeholder as the only row', () => {
    render(
      <VirtualTable
        label="Parts"
        columns={COLUMNS}
        rows={parts(3)}
        rowKey={(part) => part.id}
        placeholder={<p>Loading parts…</p>}
      />,
    );
    const cell = screen.getByText('Loading parts…').closest('td');
    expect(cell).toHaveAttribute('colspan', '2');
    expect(document.querySelectorAll('tr.record-row')).toHaveLength(0);
  });
});

describe('the height the rows fill', () => {
  it.each([
    // A box still low (its placeholder, its first rows) counts at its limit.
    [130, '570px', 570],
    [569, '570px', 570],
    // At its limit, or past one it no longer has room for, it counts as it is.
    [570, '570px', 570],
    [600, '570px', 600],
    // No limit, or none that is a length: as it is.
    [130, 'none', 130],
    [130, '', 130],
    [0, 'none', 0],
  ])('a box %i px high with max-height "%s" counts as %i px', (client, max, counted) => {
    expect(rows_area_height(client, max)).toBe(counted);
  });
});

describe("the first rows, drawn down to the window's edge", () => {
  // Every test's frames are handed out by the test, and its timers run when it says.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  // A scroll box laid out `client` px high with max-height 570px, its top `top` px below the top
  // of a window `window_height` px high; the frames the page would draw are handed out by the test.
  function lay_out_box(client: number, top: number, window_height: number): FrameRequestCallback[] {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('records-table-scroll') ? client : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return new DOMRect(0, this.classList.contains('records-table-scroll') ? top : 0, 0, 0);
    });
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(window_height);
    const computed = window.getComputedStyle.bind(window);
    vi.spyOn(window, 'getComputedStyle').mockImplementation((element, pseudo) => {
      const style = computed(element, pseudo);
      if (!(element as HTMLElement).classList.contains('records-table-scroll')) return style;
      return { ...style, maxHeight: '570px' };
    });
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    return frames;
  }

  // The table shown with its placeholder, then with `rows` in its place.
  function rows_after_placeholder(rows: readonly Part[]) {
    const loading = <p>Loading parts…</p>;
    const shown = render(
      <VirtualTable label="Parts" columns={COLUMNS} rows={[]} rowKey={(part) => part.id} placeholder={loading} />,
    );
    shown.rerender(table(rows));
    return shown;
  }

  // Draws the frames asked for so far, then runs the timers due by now.
  async function draw_frame(frames: FrameRequestCallback[]) {
    await act(async () => {
      frames.splice(0).forEach((frame) => frame(0));
      await vi.advanceTimersByTimeAsync(0);
    });
  }

  it.each([
    // The whole box in the window: the 13 rows that fill 570 px (the last in part), then the 8 below them.
    ['in the window', 0, 900, 13],
    // Its top 530 px down a window 900 px high: the 9 rows above the window's edge (the last in part).
    ["cut by the window's edge", 530, 900, 9],
    // Out of sight below the window: one row all the same.
    ['below the window', 1000, 900, 1],
  ])(
    "a box %s draws its first rows down to the window's edge, and the others once two frames are drawn",
    async (_case, top, window_height, first) => {
      const frames = lay_out_box(130, top, window_height);
      const rows = parts(100);
      const { rerender } = rows_after_placeholder(rows);
      expect(drawn_names()).toEqual(rows.slice(0, first).map((part) => part.name));
      // The rows not drawn yet keep their place: the table is as high as with every row.
      expect(spacer_heights()).toEqual([`${(100 - first) * 44}px`]);
      await draw_frame(frames);
      expect(drawn_names()).toHaveLength(first);
      await draw_frame(frames);
      // 570 px hold 13 rows of 44 px (the last in part), and 8 more are drawn below them.
      expect(drawn_names()).toEqual(rows.slice(0, 21).map((part) => part.name));
      // Later rows (a search's) are drawn in full at once.
      rerender(table(rows.slice(50), 'a search'));
      expect(drawn_names()).toEqual(rows.slice(50, 71).map((part) => part.name));
    },
  );

  it('keeps every row of a box that has rows when it is first drawn', async () => {
    const frames = lay_out_box(130, 530, 900);
    const rows = parts(100);
    render(table(rows));
    expect(drawn_names()).toEqual(rows.slice(0, 21).map((part) => part.name));
    await draw_frame(frames);
    await draw_frame(frames);
    expect(drawn_names()).toEqual(rows.slice(0, 21).map((part) => part.name));
  });

  it('draws the rows of a box scrolled before the others came as far as it is scrolled', async () => {
    lay_out_box(570, 530, 900);
    const rows = parts(100);
    rows_after_placeholder(rows);
    expect(drawn_names()).toHaveLength(9);
    const box = screen.getByRole('table', { name: 'Parts' }).parentElement as HTMLElement;
    box.scrollTop = 44;
    fireEvent.scroll(box);
    // A row down: the 14 rows the box then reaches into (the last in part), and 8 more below them.
    expect(drawn_names()).toEqual(rows.slice(0, 22).map((part) => part.name));
  });

  it.each([
    [570, 0, 900, 13],
    [570, 530, 900, 9],
    [570, 529, 900, 9],
    [570, 900, 900, 1],
    [570, 1200, 900, 1],
    // Scrolled partly out of sight at the top: counted from the window's top.
    [570, -100, 900, 13],
    [300, -100, 200, 5],
    // Not laid out: every row of the area counts.
    [0, 0, 900, null],
  ])('a box of %i px at %i px in a window %i px high shows %s rows', (area, top, window_height, shown) => {
    expect(rows_in_window(area, top, window_height)).toBe(shown);
  });
});

describe('rows drawn again', () => {
  // Counts each row's drawing by the id of the part it shows.
  function counted_columns(drawn: Map<string, number>): TableColumn<Part>[] {
    return [
      {
        label: 'Name',
        render: (part) => {
          drawn.set(part.id, (drawn.get(part.id) ?? 0) + 1);
          return part.name;
        },
      },
    ];
  }

  const counted_table = (columns: TableColumn<Part>[], rows: readonly Part[]) => (
    <VirtualTable label="Parts" columns={columns} rows={rows} rowKey={(part) => part.id} />
  );

  it.each([
    [
      'one row replaced',
      (rows: Part[]) => rows.map((part) => (part.id === 'p3' ? { ...part, name: 'Saved' } : part)),
      ['p3'],
    ],
    ['a row put first', (rows: Part[]) => [{ id: 'new', name: 'New part' }, ...rows], ['new']],
    ['a row taken out', (rows: Part[]) => rows.filter((part) => part.id !== 'p0'), ['p25']],
    ['the same rows in a new list', (rows: Part[]) => [...rows], []],
  ])('with the same columns, only the changed rows are drawn again: %s', (_case, change, redrawn) => {
    const drawn = new Map<string, number>();
    const columns = counted_columns(drawn);
    const rows = parts(40);
    const { rerender } = render(counted_table(columns, rows));
    drawn.clear();
    const changed = change(rows);
    rerender(counted_table(columns, changed));
    expect([...drawn.keys()].sort()).toEqual([...redrawn].sort());
    expect(drawn_names()).toEqual(changed.slice(0, 25).map((part) => part.name));
  });

  it('draws every row in view again when the columns change', () => {
    const drawn = new Map<string, number>();
    const rows = parts(40);
    const { rerender } = render(counted_table(counted_columns(drawn), rows));
    drawn.clear();
    rerender(counted_table(counted_columns(drawn), rows));
    expect(drawn.size).toBe(25);
  });
});

// A scroll box `box` px wide whose buttons' column is as wide as `buttons` answers when measured.
function lay_out(box: number, buttons: () => number) {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('records-table-scroll') ? box : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.matches('th.row-actions') ? buttons() : 0;
  });
}

describe('the column of row buttons', () => {
  it.each([
    [250, 1000, true],
    [251, 1000, false],
    [600, 1000, false],
    // Not measured yet (or no layout at all): scrolls with the row.
    [0, 0, false],
    [0, 1000, false],
    [120, 0, false],
  ])('with buttons %i px wide in a %i px box stays in view at the right: %s', (buttons, box, pinned) => {
    expect(pins_row_actions(buttons, box)).toBe(pinned);
  });

  it.each([
    [200, true],
    [420, false],
  ])('marks the table pinned after measuring buttons %i px wide in an 800 px box', (buttons, pinned) => {
    lay_out(800, () => buttons);
    render(table(parts(5)));
    const parts_table = screen.getByRole('table', { name: 'Parts' });
    expect(parts_table.classList.contains('pinned-actions')).toBe(pinned);
    expect(within(parts_table).getByRole('columnheader', { name: 'Actions' })).toHaveClass('row-actions');
  });

  it('measures the buttons once the first rows replace the placeholder, without waiting for the box to report its new size', () => {
    vi.stubGlobal(
      'ResizeObserver',
      class {
        observe() {}
        disconnect() {}
      },
    );
    // The buttons' column has a width only once rows with buttons are drawn.
    lay_out(800, () => (document.querySelector('tr.record-row') ? 120 : 0));
    const { rerender } = render(
      <VirtualTable
        label="Parts"
        columns={COLUMNS}
        rows={[]}
        rowKey={(part) => part.id}
        placeholder={<p>Loading parts…</p>}
      />,
    );
    const parts_table = screen.getByRole('table', { name: 'Parts' });
    expect(parts_table).not.toHaveClass('pinned-actions');
    rerender(table(parts(5)));
    expect(parts_table).toHaveClass('pinned-actions');
    vi.unstubAllGlobals();
  });

  it('lets the buttons scroll with the row once they widen past their share, as rows with more buttons arrive', () => {
    let buttons = 120;
    const observers: (() => void)[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    lay_out(1000, () => buttons);
    render(table(parts(5)));
    const parts_table = screen.getByRole('table', { name: 'Parts' });
    expect(parts_table).toHaveClass('pinned-actions');
    buttons = 490;
    act(() => observers.forEach((measure) => measure()));
    expect(parts_table).not.toHaveClass('pinned-actions');
    vi.unstubAllGlobals();
  });
});
