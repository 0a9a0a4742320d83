import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type UIEvent } from 'react';
import { after_next_frame } from './after_next_frame';
import './list_page.css';

export const RECORD_ROW_HEIGHT = 44;
const OVERSCAN_ROWS = 8;
// Used until the scroll area has been laid out (and where layout is not measured at all).
const FALLBACK_VIEWPORT_HEIGHT = 720;

/** Which rows to draw for a scroll position: the visible ones and a few either side. */
export function visible_row_window(
  row_count: number,
  scroll_top: number,
  viewport_height: number,
  row_height: number = RECORD_ROW_HEIGHT,
) {
  const height = viewport_height > 0 ? viewport_height : FALLBACK_VIEWPORT_HEIGHT;
  const first = Math.max(0, Math.floor(scroll_top / row_height) - OVERSCAN_ROWS);
  const last = Math.min(row_count, Math.ceil((scroll_top + height) / row_height) + OVERSCAN_ROWS);
  return { first, last: Math.max(first, last) };
}

// The share of the scroll box's width a row's buttons may take and still stay in view at its
// right while the table scrolls sideways. Wider, they would hide the columns under them, and
// scroll with the row instead.
const PINNED_ACTIONS_SHARE = 0.25;

/**
 * Whether the buttons of the rows stay in view at the right. Until both widths are measured they
 * scroll with the row: a column pinned over the others before its width is known can stay drawn
 * over them after it is let go, hiding their values and its own buttons.
 */
export function pins_row_actions(actions_width: number, viewport_width: number): boolean {
  if (actions_width <= 0 || viewport_width <= 0) return false;
  return actions_width <= viewport_width * PINNED_ACTIONS_SHARE;
}

const ACTIONS_HEADER = 'thead th.row-actions';
const DRAWN_ROW = 'tr.record-row';

/**
 * The height the rows may fill: the box's own limit where it has one, else its height. A box that
 * still shows its placeholder, or its first rows, is lower than the rows will make it: counted at
 * its limit, the rows that fill it are drawn at once, not in a second frame once it has grown.
 */
export function rows_area_height(client_height: number, max_height: string): number {
  const limit = parseFloat(max_height);
  return Number.isFinite(limit) && limit > client_height ? limit : client_height;
}

/**
 * How many of the first rows lie in the window, of a box whose rows may fill `area_height` and
 * whose top stands `box_top` px below the window's top, in a window `window_height` px high (at
 * least one); null when the box has not been laid out, and every row of the area counts.
 */
export function rows_in_window(
  area_height: number,
  box_top: number,
  window_height: number,
  row_height: number = RECORD_ROW_HEIGHT,
): number | null {
  if (area_height <= 0) return null;
  const shown = Math.min(area_height, window_height - Math.max(0, box_top));
  return Math.max(1, Math.ceil(shown / row_height));
}

/**
 * The scroll box of a long table and the rows to draw in it: measures the box and the column of
 * the rows' buttons, follows its scrolling, and goes back to the top when the filter the rows
 * answer changes (a row saved or deleted in place keeps the place). The first rows that replace
 * the placeholder are drawn down to the window's edge; those below it, out of sight, follow
 * once the window has drawn them: the frame of the first rows lays out only what it shows.
 */
function useRowWindow(row_count: number, filter: string | undefined, drawing_rows: boolean) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scroll_top, set_scroll_top] = useState(0);
  const [viewport_height, set_viewport_height] = useState(0);
  const [viewport_width, set_viewport_width] = useState(0);
  const [actions_width, set_actions_width] = useState(0);
  // How many rows the window shows of the box, until the rows below them are drawn (null: all).
  const [window_rows, set_window_rows] = useState<number | null>(null);
  const first_rows_drawn = useRef(false);

  // The buttons' column is found again at each measure: it widens once rows with their buttons
  // are drawn, and the table around it grows with it.
  const measure = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const area_height = rows_area_height(element.clientHeight, getComputedStyle(element).maxHeight);
    set_viewport_height(area_height);
    set_viewport_width(element.clientWidth);
    set_actions_width(element.querySelector<HTMLElement>(ACTIONS_HEADER)?.offsetWidth ?? 0);
    // Counted while the box has no rows yet: rows drawn already stay.
    if (!first_rows_drawn.current && element.clientHeight > 0 && element.querySelector(DRAWN_ROW) === null)
      set_window_rows(rows_in_window(area_height, element.getBoundingClientRect().top, window.innerHeight));
  }, []);

  useEffect(() => {
    const element = scroller.current;
    if (!element) return undefined;
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    const table = element.querySelector('table');
    if (table) observer.observe(table);
    return () => observer.disconnect();
  }, [measure]);

  // Once the first rows are drawn in place of the placeholder, their buttons' column is measured
  // before the frame is painted: whether it stays in view at the right shows with the rows, not
  // in a frame of its own after them.
  useLayoutEffect(() => {
    if (drawing_rows) measure();
  }, [drawing_rows, measure]);

  // Once the first rows are drawn, the rows below the window's edge follow after the frame (two
  // frames: the first one's callbacks may run before a paint the window puts off while busy).
  useEffect(() => {
    if (!drawing_rows || first_rows_drawn.current) return;
    first_rows_drawn.current = true;
    void after_next_frame()
      .then(after_next_frame)
      .then(() => set_window_rows(null));
  }, [drawing_rows]);

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    set_scroll_top(0);
  }, [filter]);

  const window_end = window_rows === null ? row_count : Math.min(row_count, window_rows);
  const drawn = visible_row_window(row_count, scroll_top, viewport_height);
  const first = drawn.first;
  const last = scroll_top === 0 ? Math.min(drawn.last, window_end) : drawn.last;
  // How far down the rows in view reach, whether or not the list holds that many yet.
  const reach = visible_row_window(Number.MAX_SAFE_INTEGER, scroll_top, viewport_height).last;
  const on_scroll = (event: UIEvent<HTMLDivElement>) => set_scroll_top(event.currentTarget.scrollTop);
  const pinned = pins_row_actions(actions_width, viewport_width);
  return { scroller, first, last, reach, viewport_width, pinned, on_scroll };
}

export interface TableColumn<Row> {
  label: string;
  /** Tells columns apart when two share a label; the label by default. */
  key?: string;
  width?: number;
  render: (row: Row) => ReactNode;
  className?: string;
  /** The whole value, shown on hover when the cell cuts it off. */
  title?: (row: Row) => string;
}

export interface VirtualTableProps<Row> {
  label: string;
  /**
   * The same array from one render to the next while what the cells show stays the same: a row
   * is drawn again only when it or the columns change.
   */
  columns: readonly TableColumn<Row>[];
  rows: readonly Row[];
  rowKey: (row: Row) => string;
  /** Shown as the only row instead of rows (loading, failure, empty list). */
  placeholder?: ReactNode;
  /** The search the rows answer: a new one starts at the top. */
  filter?: string;
  /** Classes of the table besides `data-table records-table`. */
  tableClassName?: string;
  /**
   * Told how many rows the table draws down to (the last row in view and a few after it), each
   * time that changes: a list read a page at a time reads on before the scroll reaches its end.
   */
  onRowsDrawn?: (through: number) => void;
}

interface TableRowProps<Row> {
  row: Row;
  columns: readonly TableColumn<Row>[];
}

function TableRowCells<Row>({ row, columns }: TableRowProps<Row>) {
  return (
    <tr className="record-row" style={{ height: RECORD_ROW_HEIGHT }}>
      {columns.map((column) => (
        <td key={column.key ?? column.label} className={column.className} title={column.title?.(row) || undefined}>
          {column.render(row)}
        </td>
      ))}
    </tr>
  );
}

// A row is drawn again only when it or the columns change: where the page keeps its columns
// from one render to the next, a saved record redraws its own row, not every row in view.
const TableRow = memo(TableRowCells) as typeof TableRowCells;

/** A long table; only the rows in view (and a few around them) are in the page. */
export function VirtualTable<Row>({
  label,
  columns,
  rows,
  rowKey,
  placeholder,
  filter,
  tableClassName,
  onRowsDrawn,
}: VirtualTableProps<Row>) {
  const drawing_rows = !placeholder && rows.length > 0;
  const { scroller, first, last, reach, viewport_width, pinned, on_scroll } = useRowWindow(
    rows.length,
    filter,
    drawing_rows,
  );
  useEffect(() => {
    onRowsDrawn?.(reach);
  }, [onRowsDrawn, reach]);
  const classes = ['data-table records-table', pinned ? 'pinned-actions' : '', tableClassName ?? ''];
  return (
    <div className="table-wrap records-table-scroll" ref={scroller} data-filter={filter} onScroll={on_scroll}>
      <table className={classes.filter((name) => name !== '').join(' ')} aria-label={label}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th
                key={column.key ?? column.label}
                scope="col"
                className={column.className}
                style={{ minWidth: column.width }}
              >
                {column.label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {placeholder ? (
            <tr>
              <td colSpan={columns.length} className="table-state-cell">
                {/* Kept within the visible width, so a table wider than its box still shows the whole message. */}
                <div className="table-state-view" style={viewport_width > 0 ? { width: viewport_width } : undefined}>
                  {placeholder}
                </div>
              </td>
            </tr>
          ) : (
            <>
              {first > 0 ? <tr aria-hidden="true" style={{ height: first * RECORD_ROW_HEIGHT }} /> : null}
              {rows.slice(first, last).map((row) => (
                <TableRow key={rowKey(row)} row={row} columns={columns} />
              ))}
              {last < rows.length ? (
                <tr aria-hidden="true" style={{ height: (rows.length - last) * RECORD_ROW_HEIGHT }} />
              ) : null}
            </>
          )}
        </tbody>
      </table>
    </div>
  );
}
