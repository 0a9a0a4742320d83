// The bookkeeping sheet: a spreadsheet-style cash ledger of the business. Each cell edit is
// held as a pending copy of its row and written when the cell is left; mirrored rows come
// from "Sync from Ostrabel"; rows posted by sales are shown read-only.
import { useDeferredValue, useMemo, useRef, useState, type ChangeEvent } from 'react';
import type { Workspace } from '../../data/types';
import { offer_file_download, saved_download } from '../../host/downloads';
import { VirtualTable, failure_message, list_placeholder, type TableColumn } from '../../ui';
import { placeholder_load, use_record_list } from '../../shell/records/use_record_list';
import { to_record_row, type RecordRow } from '../../shell/records/record_rows';
import {
  ALL_MONTHS,
  BOOKKEEPING_MODULE,
  bookkeeping_columns,
  type BookkeepingColumn,
  bookkeeping_months,
  bookkeeping_totals,
  is_sales_row,
  month_label,
  shown_bookkeeping_rows,
} from '../books/books_rows';
import {
  BOOKS_CSV_TYPE,
  bookkeeping_csv_text,
  bookkeeping_file_name,
  exported_notice,
  imported_notice,
} from '../books/books_csv';
import {
  DELETE_ROW_QUESTION,
  IMPORT_FAILED_MESSAGE,
  ROW_SAVE_FAILED_MESSAGE,
  SALES_ROW_TOOLTIP,
  BookkeepingRowWrites,
  add_bookkeeping_row,
  delete_bookkeeping_row,
  import_bookkeeping_csv,
} from '../books/sheet_writes';
import { SYNC_FAILED_MESSAGE, SYNC_RUNNING_MESSAGE, sync_bookkeeping, sync_notice } from '../books/sync_bookkeeping';
import { shown_currency_code, shown_money } from '../../money/currency_display';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import type { RecordData } from '../../data/types';
import { BookkeepingCellEditor } from './BookkeepingCellEditor';
import './reports.css';

const CLOSING_LINE =
  'Ostrabel Books is a simple business recordkeeping ledger. It does not replace professional accounting, payroll, tax filing, or legal advice.';

type Pending = Readonly<Record<string, RecordData>>;
type NumberedRow = { row: RecordRow; number: number };

export function BookkeepingSheet({ workspace }: { workspace: Workspace }) {
  const { list, mounted, reload, change_rows } = use_record_list(workspace.id, BOOKKEEPING_MODULE);
  const currency = use_workspace_currency(workspace.id);
  const [pending, set_pending] = useState<Pending>({});
  // The pending copies as of now, for a write that ends after further typing.
  const pending_now = useRef<Pending>({});
  // One write of a row at a time, each against the text this page last wrote.
  const [row_writes] = useState(() => new BookkeepingRowWrites());
  const [notice, set_notice] = useState('');
  const [syncing, set_syncing] = useState(false);
  const [month, set_month] = useState(ALL_MONTHS);
  const [search, set_search] = useState('');
  const deferred_search = useDeferredValue(search);
  const file_input = useRef<HTMLInputElement>(null);

  const rows = useMemo(() => (list.status === 'ready' ? list.rows : []), [list]);
  const months = useMemo(() => bookkeeping_months(rows.map((row) => row.data)), [rows]);
  const shown = useMemo(() => shown_bookkeeping_rows(rows, month, deferred_search), [rows, month, deferred_search]);
  const totals = useMemo(() => bookkeeping_totals(shown.map((row) => row.data)), [shown]);
  const window_key = `${month}\u0000${deferred_search}`;
  const numbered = useMemo(() => shown.map((row, index) => ({ row, number: index + 1 })), [shown]);
  const money = (amount: number) => shown_money(amount, currency);

  const put_pending = (next: Pending) => {
    pending_now.current = next;
    set_pending(next);
  };

  const edit_cell = (row: RecordRow, key: string, value: string) => {
    const base = pending_now.current[row.record.id] ?? row.data;
    put_pending({ ...pending_now.current, [row.record.id]: { ...base, [key]: value } });
  };

  const commit_row = async (row: RecordRow) => {
    if (!pending_now.current[row.record.id]) return;
    // The copy as it stands when the row's earlier write has ended.
    let copy: RecordData | undefined;
    try {
      const saved = await row_writes.write(
        row.record.id,
        row.record.data_json,
        () => (copy = pending_now.current[row.record.id]),
      );
      if (!saved || !mounted.current) return;
      const record = { ...row.record, data_json: saved.data_json };
      await change_rows((current) =>
        current.map((item) => (item.record.id === row.record.id ? to_record_row(record) : item)),
      );
      // Kept when the row was changed again while it was written.
      if (pending_now.current[row.record.id] === copy) {
        const { [row.record.id]: _saved, ...rest } = pending_now.current;
        put_pending(rest);
      }
    } catch (error) {
      if (mounted.current) set_notice(failure_message(error, ROW_SAVE_FAILED_MESSAGE));
    }
  };

  const add_row = async (type: 'Income' | 'Expense') => {
    try {
      const record = await add_bookkeeping_row(workspace.id, type);
      await change_rows((current) => [...current, to_record_row(record)]);
    } catch (error) {
      set_notice(failure_message(error, 'The row could not be added.'));
    }
  };

  const remove_row = async (row: RecordRow) => {
    if (!window.confirm(DELETE_ROW_QUESTION)) return;
    try {
      await delete_bookkeeping_row(row.record.id);
      await change_rows((current) => current.filter((item) => item.record.id !== row.record.id));
    } catch (error) {
      set_notice(failure_message(error, 'The row could not be deleted.'));
    }
  };

  const sync = async () => {
    set_syncing(true);
    set_notice(SYNC_RUNNING_MESSAGE);
    try {
      const result = await sync_bookkeeping(workspace.id);
      await reload();
      if (mounted.current) set_notice(sync_notice(result));
    } catch (error) {
      await reload();
      const message = failure_message(error, '');
      if (mounted.current) set_notice(message === '' ? SYNC_FAILED_MESSAGE : `Bookkeeping sync failed: ${message}`);
    } finally {
      if (mounted.current) set_syncing(false);
    }
  };

  const export_csv = async () => {
    const name = bookkeeping_file_name(workspace.name, new Date());
    const text = bookkeeping_csv_text(rows.map((row) => row.data));
    try {
      await saved_download(name, () => offer_file_download([text], BOOKS_CSV_TYPE, name));
      set_notice(exported_notice(rows.length));
    } catch (error) {
      set_notice(failure_message(error, 'The export failed.'));
    }
  };

  const import_csv = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    try {
      const count = await import_bookkeeping_csv(workspace.id, await file.text());
      await reload();
      set_notice(imported_notice(count));
    } catch (error) {
      const message = failure_message(error, '');
      set_notice(message === '' ? IMPORT_FAILED_MESSAGE : `Import failed: ${message}`);
    } finally {
      input.value = '';
    }
  };

  // Totals and row numbers need every row: the sheet waits for the whole module.
  const placeholder = list_placeholder(placeholder_load(list, shown.length, true), {
    loading: 'Loading bookkeeping rows…',
    empty:
      shown.length === 0 ? (
        <div className="table-state">
          <strong>No bookkeeping rows yet.</strong>
          <p className="muted">Add a row manually or sync your paid invoices and expenses from Ostrabel.</p>
          <button type="button" className="button-primary" onClick={() => void add_row('Expense')}>
            + Add first row
          </button>
        </div>
      ) : null,
  });

  const cell = ({ row, number }: NumberedRow, column: BookkeepingColumn) => {
    if (is_sales_row(row.record)) return row.data[column.key] || '—';
    const data = pending[row.record.id] ?? row.data;
    return (
      <BookkeepingCellEditor
        column={column}
        value={data[column.key] ?? ''}
        rowNumber={number}
        onChange={(value) => edit_cell(row, column.key, value)}
        onCommit={() => void commit_row(row)}
      />
    );
  };
  const grid_columns: TableColumn<NumberedRow>[] = [
    { label: '#', render: ({ number }) => number },
    ...bookkeeping_columns.map((column): TableColumn<NumberedRow> => ({
      key: column.key,
      label: column.label,
      width: column.width,
      render: (numbered_row) => cell(numbered_row, column),
      title: ({ row }) => (is_sales_row(row.record) ? SALES_ROW_TOOLTIP : ''),
    })),
    {
      label: 'Actions',
      className: 'row-actions',
      render: ({ row }) =>
        is_sales_row(row.record) ? (
          <span className="muted">Checkout receipt</span>
        ) : (
          <button type="button" className="button-danger" onClick={() => void remove_row(row)}>
            Delete
          </button>
        ),
    },
  ];

  const cards: [string, number][] = [
    ['Income', totals.income],
    ['Expenses', totals.expenses],
    ['Net', totals.net],
    ['Tax tracked', totals.tax],
  ];

  return (
    <section className="records-page books-sheet">
      <header className="page-header">
        <div>
          <p className="eyebrow">BOOKKEEPING WORKSHEET</p>
          <h1>Books</h1>
          <p className="page-subtitle">A spreadsheet-style cash ledger connected to your Ostrabel business records.</p>
        </div>
        <div className="books-actions">
          <button
            type="button"
            className="button-ghost"
            data-tutorial-id="books-sync"
            disabled={syncing}
            onClick={() => void sync()}
          >
            {syncing ? 'Syncing…' : 'Sync from Ostrabel'}
          </button>
          <button
            type="button"
            className="button-primary"
            data-tutorial-id="books-add-row"
            onClick={() => void add_row('Expense')}
          >
            + Add row
          </button>
        </div>
      </header>
      <div className="stat-grid books-cards">
        {cards.map(([label, amount]) => (
          <div className="stat-card" key={label}>
            <div className="stat-label">{label}</div>
            <div className="stat-value">{money(amount)}</div>
          </div>
        ))}
      </div>
      <div className="record-toolbar books-toolbar">
        <label className="records-filter">
          <span aria-hidden="true">⌕ </span>
          <input
            type="search"
            value={search}
            placeholder="Search the ledger…"
            aria-label="Search the ledger"
            onChange={(event) => set_search(event.target.value)}
          />
        </label>
        <select aria-label="Month" value={month} onChange={(event) => set_month(event.target.value)}>
          <option value={ALL_MONTHS}>All months</option>
          {months.map((value) => (
            <option key={value} value={value}>
              {month_label(value)}
            </option>
          ))}
        </select>
        <button type="button" className="button-ghost" onClick={() => void add_row('Income')}>
          + Income row
        </button>
        <button type="button" className="button-ghost" onClick={() => void add_row('Expense')}>
          + Expense row
        </button>
        <button type="button" className="button-ghost" onClick={() => void export_csv()}>
          Export CSV
        </button>
        <button type="button" className="button-ghost" onClick={() => file_input.current?.click()}>
          Import CSV
        </button>
        <input
          ref={file_input}
          type="file"
          accept=".csv,text/csv"
          aria-label="Import CSV file"
          hidden
          onChange={(event) => void import_csv(event)}
        />
      </div>
      <p className="books-notice" role="status">
        {notice}
      </p>
      <VirtualTable
        label="Bookkeeping rows"
        columns={grid_columns}
        rows={numbered}
        rowKey={({ row }) => row.record.id}
        placeholder={placeholder}
        filter={window_key}
        tableClassName="books-grid"
      />
      <footer className="table-footer records-footer">
        <span>{`${shown.length} visible ${shown.length === 1 ? 'row' : 'rows'} · ${rows.length} total`}</span>
        <span>{`${workspace.name} · ${shown_currency_code(currency)} · workspace-isolated bookkeeping`}</span>
      </footer>
      <p className="muted books-closing">{CLOSING_LINE}</p>
    </section>
  );
}
