import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { record_text } from '../../data/catalogue/record_data';
import { list_module_records } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { shown_moment } from '../../commerce/pages/shown_dates';
import { VirtualTable, type TableColumn } from '../../shell/records/VirtualTable';
import { format_money_exact } from '../../money/money_format';
import { take_open_record_handoff } from '../../records/open_record';
import {
  EmptyList,
  PageHeader,
  SearchField,
  StatCards,
  failure_message,
  list_placeholder,
  type StatCard,
} from '../../ui';
import { get_module_record } from '../../workflows/store_step';
import { PhotoReportsDialog } from '../photo_reports/PhotoReportsUnavailable';
import { WorkOrderForm } from './WorkOrderForm';
import { new_work_order_form } from './work_order_form';
import { filter_work_order_rows, to_work_order_row, with_work_order, type WorkOrderRow } from './work_order_rows';
import {
  INVENTORY_UPDATE_FAILED_MESSAGE,
  WORK_ORDERS_MODULE,
  inventory_state,
  parts_summary,
  row_actions,
  row_totals,
  work_order_figures,
} from './work_order_rules';
import {
  delete_work_order,
  release_parts,
  reserve_parts,
  save_work_order,
  start_work_order_form,
  type WorkOrderFormSession,
} from './work_order_save';
import '../../commerce/pages/stock_pages.css';
import './work_orders.css';

export interface WorkOrdersPageProps {
  workspace: Workspace;
  /** Hands a work order to the technician workflow. */
  onOpenService: (record: ModuleRecord) => void;
  /** Tells the shell a work order is gone. */
  onDeleted: (id: string) => void;
  /** Bumped by the shell after each technician save: the page lists again. */
  refreshVersion: number;
}

type ListState =
  | { status: 'loading' }
  | { status: 'failed'; message: string }
  | { status: 'ready'; rows: readonly WorkOrderRow[]; items: readonly ModuleRecord[]; jobs: readonly ModuleRecord[] };

type Dialog =
  | { kind: 'form'; session: WorkOrderFormSession; initial: RecordData; key: number }
  | { kind: 'photos'; row: WorkOrderRow }
  | null;

const usd = (amount: number) => format_money_exact(amount, 'USD');
const INVENTORY_BADGE: Record<string, string> = {
  Consumed: 'success',
  Reserved: 'warning',
  Unreserved: '',
  'No parts': '',
};

let form_openings = 0;

function scheduled_text(value: string): string {
  return value.trim() === '' ? '—' : shown_moment(value);
}

/** The business's work orders with their parts and inventory state; the technician's hand-off starts here. */
export function WorkOrdersPage({ workspace, onOpenService, onDeleted, refreshVersion }: WorkOrdersPageProps) {
  const [list, set_list] = useState<ListState>({ status: 'loading' });
  const [filter, set_filter] = useState('');
  const [dialog, set_dialog] = useState<Dialog>(null);
  const [busy_id, set_busy_id] = useState('');
  const mounted = useRef(true);
  const open_service = useRef(onOpenService);
  open_service.current = onOpenService;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    try {
      const [orders, items, jobs] = await Promise.all([
        list_module_records(workspace.id, WORK_ORDERS_MODULE),
        list_module_records(workspace.id, 'inventory'),
        list_module_records(workspace.id, 'jobs'),
      ]);
      if (!mounted.current) return;
      set_list({ status: 'ready', rows: orders.map(to_work_order_row), items, jobs });
      const handed = take_open_record_handoff(workspace.id, WORK_ORDERS_MODULE);
      const record = handed ? orders.find((order) => order.id === handed) : undefined;
      if (record) open_service.current(record);
    } catch (error) {
      if (mounted.current)
        set_list({ status: 'failed', message: failure_message(error, 'Work orders could not be loaded.') });
    }
  }, [workspace.id]);

  useEffect(() => {
    void load();
  }, [load, refreshVersion]);

  // After a change of one work order only its row (and, after stock moved, the items) is read again.
  const show_work_order = async (id: string, items_changed = false) => {
    try {
      const [stored, items] = await Promise.all([
        get_module_record(workspace.id, WORK_ORDERS_MODULE, id),
        items_changed ? list_module_records(workspace.id, 'inventory') : Promise.resolve(null),
      ]);
      if (!mounted.current) return;
      set_list((current) =>
        current.status === 'ready'
          ? { ...current, rows: with_work_order(current.rows, id, stored), items: items ?? current.items }
          : current,
      );
    } catch {
      await load();
    }
  };

  const rows = list.status === 'ready' ? list.rows : null;
  const deferred_filter = useDeferredValue(filter);
  const shown = useMemo(() => (rows ? filter_work_order_rows(rows, deferred_filter) : []), [rows, deferred_filter]);
  const figures = useMemo(() => (rows ? work_order_figures(rows.map((row) => row.data)) : null), [rows]);

  const open_form = (record: ModuleRecord | null, initial: RecordData) => {
    form_openings += 1;
    set_dialog({ kind: 'form', session: start_work_order_form(record), initial, key: form_openings });
  };
  const open_new = () => open_form(null, new_work_order_form(new Date()));

  const save = async (session: WorkOrderFormSession, data: RecordData) => {
    const id = await save_work_order(workspace.id, data, session);
    if (!mounted.current) return;
    set_dialog(null);
    await show_work_order(id);
  };

  const move_stock = async (row: WorkOrderRow, step: 'reserve' | 'release') => {
    set_busy_id(row.record.id);
    try {
      await (step === 'reserve' ? reserve_parts : release_parts)(workspace.id, row.record);
    } catch (error) {
      window.alert(failure_message(error, INVENTORY_UPDATE_FAILED_MESSAGE));
    } finally {
      if (mounted.current) set_busy_id('');
    }
    await show_work_order(row.record.id, true);
  };

  const remove = async (row: WorkOrderRow) => {
    if (!window.confirm('Delete this work order?')) return;
    set_busy_id(row.record.id);
    try {
      const refusal = await delete_work_order(workspace.id, row.record.id);
      if (refusal) {
        window.alert(refusal);
        return;
      }
      onDeleted(row.record.id);
      await show_work_order(row.record.id);
    } catch (error) {
      window.alert(failure_message(error, 'Could not delete this work order.'));
    } finally {
      if (mounted.current) set_busy_id('');
    }
  };

  const columns: TableColumn<WorkOrderRow>[] = [
    { label: 'Work Order', render: (row) => record_text(row.data, 'number') || '—' },
    {
      label: 'Job',
      width: 140,
      render: (row) => record_text(row.data, 'job') || '—',
      title: (row) => record_text(row.data, 'job'),
    },
    { label: 'Technician', render: (row) => record_text(row.data, 'technician') || '—' },
    { label: 'Scheduled', width: 150, render: (row) => scheduled_text(record_text(row.data, 'scheduled')) },
    { label: 'Status', render: (row) => record_text(row.data, 'status') || 'Scheduled' },
    { label: 'Parts', render: (row) => parts_summary(row.data) },
    { label: 'Parts Cost', render: (row) => usd(row_totals(row.data).cost) },
    { label: 'Billable Parts', render: (row) => usd(row_totals(row.data).price) },
    {
      label: 'Inventory',
      render: (row) => {
        const state = inventory_state(row.data);
        return <span className={`badge ${INVENTORY_BADGE[state] ?? ''}`}>{state}</span>;
      },
    },
    {
      label: 'Actions',
      width: 420,
      className: 'row-actions',
      render: (row) => {
        const actions = row_actions(row.data);
        const busy = busy_id === row.record.id;
        return (
          <div>
            <button
              type="button"
              className="button-primary"
              data-tutorial-id="open-service-work-orders"
              disabled={busy}
              onClick={() => onOpenService(row.record)}
            >
              Open service
            </button>
            <button
              type="button"
              className="button-ghost"
              disabled={busy || !actions.photo_report}
              title={actions.photo_report_hint}
              onClick={() => set_dialog({ kind: 'photos', row })}
            >
              Photo report
            </button>
            {actions.reserve ? (
              <button
                type="button"
                className="button-ghost"
                data-tutorial-id="reserve-work-orders"
                disabled={busy}
                onClick={() => void move_stock(row, 'reserve')}
              >
                Reserve parts
              </button>
            ) : null}
            {actions.release ? (
              <button
                type="button"
                className="button-ghost"
                data-tutorial-id="reserve-work-orders"
                disabled={busy}
                onClick={() => void move_stock(row, 'release')}
              >
                Release
              </button>
            ) : null}
            <button
              type="button"
              className="button-ghost"
              data-tutorial-id="edit-work-orders"
              disabled={busy}
              onClick={() => open_form(row.record, row.data)}
            >
              Edit
            </button>
            <button
              type="button"
              className="button-danger"
              data-tutorial-id="delete-work-orders"
              disabled={busy || actions.delete_blocked_hint !== ''}
              title={actions.delete_blocked_hint || undefined}
              onClick={() => void remove(row)}
            >
              Delete
            </button>
          </div>
        );
      },
    },
  ];

  const placeholder = list_placeholder(list, {
    loading: 'Loading work orders…',
    empty:
      rows?.length === 0 ? (
        <EmptyList
          title="No work orders yet"
          text="Create a work order and attach parts or materials directly from inventory."
          actionLabel="+ New work order"
          actionTutorialId="new-work-orders"
          onAction={open_new}
        />
      ) : null,
  });

  const stats: StatCard[] = [
    { label: 'Work orders', value: figures ? String(figures.total) : '—', note: 'All service work' },
    { label: 'Parts reserved', value: figures ? String(figures.reserved) : '—', note: 'Orders holding inventory' },
    { label: 'Completed', value: figures ? String(figures.completed) : '—', note: 'Finished work orders' },
    {
      label: 'Consumed parts cost',
      value: figures ? usd(figures.consumed_cost) : '—',
      note:
        figures && figures.consumed_price > 0
          ? `${usd(figures.consumed_price)} billable value`
          : 'Cost tied to completed work',
    },
  ];

  return (
    <section className="records-page stock-page work-orders-page">
      <PageHeader
        eyebrow="FIELD OPERATIONS + JOB COSTING"
        title="Work Orders"
        subtitle="Assign work, reserve parts before the visit, consume stock when the job is completed, and keep the material cost tied to the work order."
        actionLabel="+ New work order"
        actionTutorialId="new-work-orders"
        onAction={open_new}
      />
      <StatCards className="stock-figures" cards={stats} />
      <div className="stock-toolbar">
        <SearchField
          value={filter}
          onChange={set_filter}
          placeholder="Search work order, job, technician or status..."
          label="Search work orders"
          tutorialId="search-work-orders"
        />
        <span className="muted">{`${shown.length} work orders`}</span>
      </div>
      <VirtualTable
        tableClassName="stock-table"
        label="Work orders"
        columns={columns}
        rows={shown}
        rowKey={(row) => row.record.id}
        placeholder={placeholder}
        filter={deferred_filter}
      />
      {dialog?.kind === 'form' && list.status === 'ready' ? (
        <WorkOrderForm
          key={dialog.key}
          record={dialog.session.kind === 'edit' ? dialog.session.record : null}
          initial={dialog.initial}
          jobs={list.jobs}
          items={list.items}
          onSave={(data) => save(dialog.session, data)}
          onClose={() => set_dialog(null)}
        />
      ) : null}
      {dialog?.kind === 'photos' ? <PhotoReportsDialog onClose={() => set_dialog(null)} /> : null}
    </section>
  );
}
