import type { ReactNode } from 'react';
import { RECORD_ROW_HEIGHT, use_row_window } from '../../shell/records/VirtualRecordTable';
import '../../shell/records/records.css';

export interface StockColumn<Row> {
  label: string;
  width?: number;
  render: (row: Row) => ReactNode;
  className?: string;
  /** The whole value, shown on hover when the cell cuts it off. */
  title?: (row: Row) => string;
}

export interface StockTableProps<Row> {
  label: string;
  columns: readonly StockColumn<Row>[];
  rows: readonly Row[];
  rowKey: (row: Row) => string;
  /** Shown as the only row instead of rows (loading, failure, empty list). */
  placeholder?: ReactNode;
  /** The search the rows answer: a new one starts at the top. */
  filter?: string;
}

/** A table of stock rows; only the rows in view (and a few around them) are in the page. */
export function StockTable<Row>({ label, columns, rows, rowKey, placeholder, filter }: StockTableProps<Row>) {
  const { scroller, first, last, viewport_width, on_scroll } = use_row_window(rows.length, filter);
  return (
    <div className="table-wrap records-table-scroll" ref={scroller} data-filter={filter} onScroll={on_scroll}>
      <table className="data-table records-table stock-table" aria-label={label}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column.label} scope="col" style={{ minWidth: column.width }}>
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
                <tr key={rowKey(row)} className="record-row" style={{ height: RECORD_ROW_HEIGHT }}>
                  {columns.map((column) => (
                    <td key={column.label} className={column.className} title={column.title?.(row) || undefined}>
                      {column.render(row)}
                    </td>
                  ))}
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
