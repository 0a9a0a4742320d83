import { useCallback, useMemo, useState } from 'react';
import { record_text } from '../../data/catalogue/record_data';
import { list_module_records } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { shown_moment } from '../../commerce/pages/shown_dates';
import { shown_money } from '../../money/currency_display';
import { format_money_exact } from '../../money/money_format';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { take_open_record_handoff } from '../../records/open_record';
import { field_column } from '../../shell/records/field_column';
import { use_save_follow_ups } from '../../shell/records/use_save_follow_ups';
import {
  ListPage,
  actions_column,
  failure_message,
  plural,
  use_list_load,
  use_list_search,
  type StatCard,
  type TableColumn,
} from '../../ui';
import { get_module_record } from '../../workflows/store_step';
import { PhotoReportsDialog } from '../photo_reports/PhotoReportsDialog';
import { WORK_ORDER_SAVE_FAILED, WorkOrderForm } from './WorkOrderForm';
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
  store_work_order,
  start_work_order_form,
  type WorkOrderFormSession,
} from './work_order_save';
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

interface WorkOrdersData {
  rows: readonly WorkOrderRow[];
  items: readonly ModuleRecord[];
  jobs: readonly ModuleRecord[];
}

type Dialog =
  | { kind: 'form'; session: WorkOrderFormSession; initial: RecordData; key: number; error?: string }
  | { kind: 'photos'; row: WorkOrderRow }
  | null;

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
  const currency = use_workspace_currency(workspace.id);
  const money = (amount: number) => shown_money(amount, currency, format_money_exact);
  const [dialog, set_dialog] = useState<Dialog>(null);
  const [busy_id, set_busy_id] = useState('');

  const load = useCallback(async (): Promise<WorkOrdersData> => {
    const [orders, items, jobs] = await Promise.all([
      list_module_records(workspace.id, WORK_ORDERS_MODULE),
      list_module_records(workspace.id, 'inventory'),
      list_module_records(workspace.id, 'jobs'),
    ]);
    return { rows: orders.map(to_work_order_row), items, jobs };
  }, [workspace.id]);
  // A work order another page handed over opens in the technician workflow once listed.
  const take_handoff = ({ rows }: WorkOrdersData) => {
    const handed = take_open_record_handoff(workspace.id, WORK_ORDERS_MODULE);
    const row = handed ? rows.find((order) => order.record.id === handed) : undefined;
    if (row) onOpenService(row.record);
  };
  const { list, data, mounted, reload, change } = use_list_load(load, 'Work orders could not be loaded.', {
    refresh: refreshVersion,
    on_loaded: take_handoff,
  });

  // After a change of one work order only its row (and, after stock moved, the items) is read again.
  const show_work_order = async (id: string, items_changed = false) => {
    try {
      const [stored, items] = await Promise.all([
        get_module_record(workspace.id, WORK_ORDERS_MODULE, id),
        items_changed ? list_module_records(workspace.id, 'inventory') : Promise.resolve(null),
      ]);
      if (!mounted.current) return;
      change((current) => ({
        ...current,
        rows: with_work_order(current.rows, id, stored),
        items: items ?? current.items,
      }));
    } catch {
      await reload();
    }
  };

  const rows = data?.rows ?? null;
  const search = use_list_search(rows, filter_work_order_rows, {
    placeholder: 'Search work order, job, technician or status...',
    label: 'Search work orders',
    tutorialId: 'search-work-orders',
  });
  const figures = useMemo(() => (rows ? work_order_figures(rows.map((row) => row.data)) : null), [rows]);

  const open_form = (record: ModuleRecord | null, initial: RecordData) => {
    form_openings += 1;
    set_dialog({ kind: 'form', session: start_work_order_form(record), initial, key: form_openings });
  };
  const open_new = () => open_form(null, new_work_order_form(new Date()));

  // A save answers once the work order is stored: the form closes and the row shows at once, and
  // the follow-up (the workflow engine) runs after the next frame. When the follow-up fails, the
  // form opens again with what was saved and says why, so that saving it again retries it. An
  // edit asked for while a work order's follow-up runs opens after it.
  const follow_ups = use_save_follow_ups(mounted, (id) => show_work_order(id));
  const open_edit = (row: WorkOrderRow) => {
    const request = form_openings + 1;
    form_openings = request;
    follow_ups.when_settled(
      row,
      () => mounted.current && form_openings === request,
      (stored) => open_form(stored.record, stored.data),
      (error) => window.alert(failure_message(error, 'Please retry.')),
    );
  };
  // The row's other actions on a work order whose follow-up runs (which may bill it or change its
  // status) wait for it too, and act on the work order as it is stored then.
  const when_settled = (row: WorkOrderRow, act: (stored: WorkOrderRow) => void) =>
    follow_ups.when_settled(
      row,
      () => mounted.current,
      act,
      (error) => window.alert(failure_message(error, 'Please retry.')),
    );

  const save = async (session: WorkOrderFormSession, data: RecordData) => {
    const stored = await store_work_order(workspace.id, data, session);
    if (!mounted.current) return;
    set_dialog(null);
    await show_work_order(stored.id);
    follow_ups.start(stored.id, stored.follow_up, (error) => {
      form_openings += 1;
      set_dialog({
        kind: 'form',
        session,
        initial: data,
        key: form_openings,
        error: failure_message(error, WORK_ORDER_SAVE_FAILED),
      });
    });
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
    field_column('Work Order', 'number'),
    field_column('Job', 'job', { width: 140, titled: true }),
    field_column('Technician', 'technician'),
    { label: 'Scheduled', width: 150, render: (row) => scheduled_text(record_text(row.data, 'scheduled')) },
    field_column('Status', 'status', { empty: 'Scheduled' }),
    { label: 'Parts', render: (row) => parts_summary(row.data) },
    { label: 'Parts Cost', render: (row) => money(row_totals(row.data).cost) },
    { label: 'Billable Parts', render: (row) => money(row_totals(row.data).price) },
    {
      label: 'Inventory',
      render: (row) => {
        const state = inventory_state(row.data);
        return <span className={`badge ${INVENTORY_BADGE[state] ?? ''}`}>{state}</span>;
      },
    },
    actions_column((row) => {
      const actions = row_actions(row.data);
      const busy = busy_id === row.record.id;
      return [
        {
          label: 'Open service',
          tone: 'primary',
          tutorialId: 'open-service-work-orders',
          disabled: busy,
          onClick: () => when_settled(row, (stored) => onOpenService(stored.record)),
        },
        {
          label: 'Photo report',
          disabled: busy || !actions.photo_report,
          title: actions.photo_report_hint,
          onClick: () => set_dialog({ kind: 'photos', row }),
        },
        actions.reserve && {
          label: 'Reserve parts',
          tutorialId: 'reserve-work-orders',
          disabled: busy,
          onClick: () => when_settled(row, (stored) => void move_stock(stored, 'reserve')),
        },
        actions.release && {
          label: 'Release',
          tutorialId: 'reserve-work-orders',
          disabled: busy,
          onClick: () => when_settled(row, (stored) => void move_stock(stored, 'release')),
        },
        {
          label: 'Edit',
          tutorialId: 'edit-work-orders',
          disabled: busy,
          onClick: () => open_edit(row),
        },
        {
          label: 'Delete',
          tone: 'danger',
          tutorialId: 'delete-work-orders',
          disabled: busy || actions.delete_blocked_hint !== '',
          title: actions.delete_blocked_hint || undefined,
          onClick: () => when_settled(row, (stored) => void remove(stored)),
        },
      ];
    }, 420),
  ];

  const stats: StatCard[] = [
    { label: 'Work orders', value: figures ? String(figures.total) : '—', note: 'All service work' },
    { label: 'Parts reserved', value: figures ? String(figures.reserved) : '—', note: 'Orders holding inventory' },
    { label: 'Completed', value: figures ? String(figures.completed) : '—', note: 'Finished work orders' },
    {
      label: 'Consumed parts cost',
      value: figures ? money(figures.consumed_cost) : '—',
      note:
        figures && figures.consumed_price > 0
          ? `${money(figures.consumed_price)} billable value`
          : 'Cost tied to completed work',
    },
  ];

  return (
    <ListPage
      header={{
        eyebrow: 'FIELD OPERATIONS + JOB COSTING',
        title: 'Work Orders',
        subtitle:
          'Assign work, reserve parts before the visit, consume stock when the job is completed, and keep the material cost tied to the work order.',
        actionLabel: '+ New work order',
        actionTutorialId: 'new-work-orders',
        onAction: open_new,
      }}
      stats={stats}
      search={search}
      tools={<span className="muted">{plural(search.shown.length, 'work order')}</span>}
      after={
        <>
          {dialog?.kind === 'form' && data ? (
            <WorkOrderForm
              key={dialog.key}
              workspaceId={workspace.id}
              record={dialog.session.kind === 'edit' ? dialog.session.record : null}
              initial={dialog.initial}
              jobs={data.jobs}
              items={data.items}
              onSave={(form) => save(dialog.session, form)}
              initialError={dialog.error}
              onClose={() => set_dialog(null)}
              currency={currency}
            />
          ) : null}
          {dialog?.kind === 'photos' ? (
            <PhotoReportsDialog
              workspaceId={workspace.id}
              jobId={record_text(dialog.row.data, 'job_id')}
              workOrderId={dialog.row.record.id}
              onClose={() => set_dialog(null)}
            />
          ) : null}
        </>
      }
      table={{
        label: 'Work orders',
        columns,
        rowKey: (row) => row.record.id,
        load: list,
        loading: 'Loading work orders…',
        empty: {
          title: 'No work orders yet',
          text: 'Create a work order and attach parts or materials directly from inventory.',
          actionLabel: '+ New work order',
          actionTutorialId: 'new-work-orders',
          onAction: open_new,
        },
      }}
    />
  );
}
