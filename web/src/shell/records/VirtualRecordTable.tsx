import { useEffect, useRef, useState, type ReactNode, type UIEvent } from 'react';
import type { ModuleColumn, ModuleDefinition } from '../../data/catalogue/types';
import type { RecordRow } from './record_rows';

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

/**
 * The scroll box of a long table and the rows to draw in it: measures the box, follows its
 * scrolling, and goes back to the top when the filter the rows answer changes (a row saved or
 * deleted in place keeps the place).
 */
function useRowWindow(row_count: number, filter: string | undefined) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scroll_top, set_scroll_top] = useState(0);
  const [viewport_height, set_viewport_height] = useState(0);
  const [viewport_width, set_viewport_width] = useState(0);

  useEffect(() => {
    const element = scroller.current;
    if (!element) return undefined;
    const measure = () => {
      set_viewport_height(element.clientHeight);
      set_viewport_width(element.clientWidth);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    set_scroll_top(0);
  }, [filter]);

  const { first, last } = visible_row_window(row_count, scroll_top, viewport_height);
  const on_scroll = (event: UIEvent<HTMLDivElement>) => set_scroll_top(event.currentTarget.scrollTop);
  return { scroller, first, last, viewport_width, on_scroll };
}

export const use_row_window = useRowWindow;

export interface VirtualRecordTableProps {
  module: ModuleDefinition;
  rows: readonly RecordRow[];
  /** Shown as the only row instead of records (loading, failure, empty list). */
  placeholder?: ReactNode;
  /** The filter text the rows answer, marked on the table for those who wait for it. */
  filter?: string;
  onEdit: (row: RecordRow) => void;
  onDelete: (row: RecordRow) => void;
  /** The columns shown, when not all of the module's. */
  columns?: readonly ModuleColumn[];
  /** A cell of its own for a row and column; undefined keeps the cell as text (`cellText`). */
  renderCell?: (row: RecordRow, column: ModuleColumn) => ReactNode;
  /** The text of a plain cell; by default its value, or "—" when empty. */
  cellText?: (row: RecordRow, key: string) => string;
  /** Buttons of a row shown before Edit and Delete. */
  renderActions?: (row: RecordRow) => ReactNode;
}

function plain_cell(row: RecordRow, key: string): string {
  return row.data[key] || '—';
}

/** The records table; only the rows in view (and a few around them) are in the page. */
export function VirtualRecordTable({
  module,
  rows,
  placeholder,
  filter,
  onEdit,
  onDelete,
  columns = module.columns,
  renderCell,
  cellText = plain_cell,
  renderActions,
}: VirtualRecordTableProps) {
  const { scroller, first, last, viewport_width, on_scroll } = use_row_window(rows.length, filter);
  const span = columns.length + 1;
  return (
    <div className="table-wrap records-table-scroll" ref={scroller} data-filter={filter} onScroll={on_scroll}>
      <table className="data-table records-table">
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column.key} scope="col" style={{ minWidth: column.width }}>
                {column.label}
              </th>
            ))}
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {placeholder ? (
            <tr>
              <td colSpan={span} className="table-state-cell">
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
                <tr key={row.record.id} className="record-row" style={{ height: RECORD_ROW_HEIGHT }}>
                  {columns.map((column) => {
                    const own = renderCell?.(row, column);
                    if (own !== undefined) return <td key={column.key}>{own}</td>;
                    const value = row.data[column.key] ?? '';
                    // A cell cuts a long value off on screen; its title shows the whole value on
                    // hover, and the whole text stays in the cell for screen readers.
                    return (
                      <td key={column.key} title={value || undefined}>
                        {cellText(row, column.key)}
                      </td>
                    );
                  })}
                  <td className="row-actions">
                    <div>
                      {renderActions?.(row)}
                      <button
                        type="button"
                        className="button-ghost"
                        data-tutorial-id={`edit-${module.id}`}
                        onClick={() => onEdit(row)}
                      >
                        Edit
                      </button>
                      <button
                        type="button"
                        className="button-danger"
                        data-tutorial-id={`delete-${module.id}`}
                        onClick={() => onDelete(row)}
                      >
                        Delete
                      </button>
                    </div>
                  </td>
                </tr>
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
