import { useCallback, useMemo, useState } from 'react';
import { local_date_text } from '../../data/catalogue/record_data';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record, list_module_records } from '../../data/store';
import type { ModuleRecord, Workspace } from '../../data/types';
import { known_currency, shown_currency_code, shown_money } from '../../money/currency_display';
import { format_money_exact } from '../../money/money_format';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import {
  ListPage,
  StatusNotice,
  actions_column,
  failure_message,
  use_list_load,
  use_list_search,
  type StatCard,
  type TableColumn,
} from '../../ui';
import { INVENTORY_MODULE } from '../adjust_stock';
import { uses_shared_inventory } from '../inventory_mode';
import { module_heading } from '../../shell/records/module_heading';
import { get_module_record } from '../../workflows/store_step';
import { receive_purchase_order } from '../purchase_receiving';
import { SupplierBillsDialog } from './SupplierBillsDialog';
import { SupplierReturnsDialog } from './SupplierReturnsDialog';
import { ReceivingDialog } from './ReceivingDialog';
import { ProcurementPlanner } from './ProcurementPlanner';
import { PurchaseOrderModal } from './PurchaseOrderModal';
import { plan_procurement, plan_summary, type SupplierGroup } from './procurement_plan';
import { blank_order_form, planned_order_form, type PurchaseOrderForm } from './purchase_order_form';
import {
  PURCHASE_ORDERS_MODULE,
  create_purchase_order,
  start_purchase_order,
  type PurchaseOrderAttempt,
} from './purchase_order_save';
import {
  DELETE_ORDER_QUESTION,
  RECEIVE_LOCAL_QUESTION,
  can_delete_purchase_order,
  filter_purchase_order_rows,
  order_item_ids,
  purchase_order_figures,
  to_purchase_order_row,
  type PurchaseOrderRow,
} from './purchase_orders';
import { shown_date, shown_moment } from './shown_dates';

interface PurchasingData {
  orders: readonly PurchaseOrderRow[];
  vendors: readonly ModuleRecord[];
  inventory: readonly ModuleRecord[];
  workOrders: readonly ModuleRecord[];
}

type Dialog =
  | { kind: 'order'; attempt: PurchaseOrderAttempt; planned: boolean; initial: PurchaseOrderForm }
  | { kind: 'receiving'; row: PurchaseOrderRow }
  | { kind: 'bills'; row: PurchaseOrderRow | null }
  | { kind: 'returns'; row: PurchaseOrderRow }
  | null;

const RECEIVE_FAILED = 'Could not open receiving.';

/** Purchase orders, their receiving, and the planner's suggestions of what to buy. */
export function PurchaseOrdersPage({ workspace, module }: { workspace: Workspace; module?: ModuleDefinition }) {
  const [dialog, set_dialog] = useState<Dialog>(null);
  const [opening, set_opening] = useState<string | null>(null);
  const [page_error, set_page_error] = useState('');
  const currency = use_workspace_currency(workspace.id);

  const load = useCallback(async (): Promise<PurchasingData> => {
    const [orders, vendors, inventory, workOrders] = await Promise.all([
      list_module_records(workspace.id, PURCHASE_ORDERS_MODULE),
      list_module_records(workspace.id, 'vendors'),
      list_module_records(workspace.id, INVENTORY_MODULE),
      list_module_records(workspace.id, 'work-orders'),
    ]);
    return { orders: orders.map(to_purchase_order_row), vendors, inventory, workOrders };
  }, [workspace.id]);
  const { list, data, mounted, change } = use_list_load(load, 'Purchase orders could not be loaded.');

  const search = use_list_search(data?.orders ?? null, filter_purchase_order_rows, {
    placeholder: 'Search PO number, vendor or status...',
    label: 'Search purchase orders',
    tutorialId: 'search-purchase-orders',
  });
  const figures = useMemo(() => purchase_order_figures(data?.orders ?? []), [data]);
  const plan = useMemo(
    () =>
      data
        ? plan_procurement(
            data.inventory,
            data.orders.map((row) => row.record),
            data.workOrders,
          )
        : [],
    [data],
  );
  const planned_work = useMemo(() => plan_summary(plan).workOrders.length, [plan]);
  const money = (amount: number) => shown_money(amount, currency, format_money_exact);
  const today = () => local_date_text();

  const open_new = () =>
    set_dialog({ kind: 'order', attempt: start_purchase_order(), planned: false, initial: blank_order_form(today()) });

  const build_from_plan = (group: SupplierGroup) => {
    if (!data) return;
    const inventory = new Map(data.inventory.map((record) => [record.id, record]));
    set_dialog({
      kind: 'order',
      attempt: start_purchase_order(),
      planned: true,
      initial: planned_order_form(group, data.vendors, inventory, today()),
    });
  };

  const create = async (attempt: PurchaseOrderAttempt, form: PurchaseOrderForm) => {
    const record = await create_purchase_order(workspace.id, attempt, form);
    if (!mounted.current) return;
    set_dialog(null);
    change((current) => ({ ...current, orders: [to_purchase_order_row(record), ...current.orders] }));
  };

  // After a receipt the order and the items of its lines are read again; the rest stays as listed.
  const show_received = async (row: PurchaseOrderRow) => {
    const item_ids = [...new Set(order_item_ids(row.data))];
    const [order, ...items] = await Promise.all([
      get_module_record(workspace.id, PURCHASE_ORDERS_MODULE, row.record.id),
      ...item_ids.map((id) => get_module_record(workspace.id, INVENTORY_MODULE, id)),
    ]);
    if (!mounted.current) return;
    const read = new Map(items.filter((item) => item !== null).map((item) => [item.id, item]));
    change((current) => ({
      ...current,
      orders: order
        ? current.orders.map((shown) => (shown.record.id === order.id ? to_purchase_order_row(order) : shown))
        : current.orders.filter((shown) => shown.record.id !== row.record.id),
      inventory: current.inventory.map((item) => read.get(item.id) ?? item),
    }));
  };

  const receive = async (row: PurchaseOrderRow) => {
    set_opening(row.record.id);
    try {
      if (await uses_shared_inventory()) {
        set_dialog({ kind: 'receiving', row });
        return;
      }
      if (row.received || !window.confirm(RECEIVE_LOCAL_QUESTION)) return;
      await receive_purchase_order(workspace.id, row.record);
      await show_received(row);
    } catch (error) {
      window.alert(failure_message(error, RECEIVE_FAILED));
    } finally {
      if (mounted.current) set_opening(null);
    }
  };

  const remove = async (row: PurchaseOrderRow) => {
    if (!window.confirm(DELETE_ORDER_QUESTION)) return;
    set_page_error('');
    try {
      await delete_module_record(row.record.id);
    } catch (error) {
      if (mounted.current) set_page_error(failure_message(error, 'Could not delete this order.'));
      return;
    }
    if (!mounted.current) return;
    change((current) => ({ ...current, orders: current.orders.filter((order) => order.record.id !== row.record.id) }));
  };

  const columns: TableColumn<PurchaseOrderRow>[] = [
    { label: 'PO #', render: (row) => row.number || '—' },
    { label: 'Vendor', width: 160, render: (row) => row.vendor || '—', title: (row) => row.vendor },
    {
      label: 'Status',
      render: (row) => <span className={`badge ${row.received ? 'success' : 'warning'}`}>{row.status}</span>,
    },
    { label: 'Ordered', render: (row) => shown_date(row.data.ordered_date) },
    { label: 'Expected', render: (row) => shown_date(row.data.expected_date) },
    { label: 'Outstanding / ordered', render: (row) => `${row.outstanding} / ${row.ordered}` },
    { label: 'Total', render: (row) => money(row.total) },
    { label: 'Received', render: (row) => shown_moment(row.data.received_at) },
    actions_column((row) => [
      {
        label: row.received ? 'Receipt history' : 'Receive delivery',
        tutorialId: 'receive-purchase-orders',
        disabled: opening === row.record.id,
        onClick: () => void receive(row),
      },
      { label: 'Supplier bills', onClick: () => set_dialog({ kind: 'bills', row }) },
      { label: 'Return stock', onClick: () => set_dialog({ kind: 'returns', row }) },
      {
        label: 'Delete',
        tone: 'danger',
        tutorialId: 'delete-purchase-orders',
        disabled: !can_delete_purchase_order(row.data),
        onClick: () => void remove(row),
      },
    ]),
  ];

  const stats: StatCard[] = [
    { label: 'Purchase orders', value: String(figures.orders), note: 'All purchasing records' },
    { label: 'Open orders', value: String(figures.open), note: 'Waiting to be received' },
    { label: 'Open order value', value: money(figures.openValue), note: 'Committed purchasing' },
    { label: 'Suggested to buy', value: String(plan.length), note: `${planned_work} work orders considered` },
  ];

  return (
    <ListPage
      header={{
        ...module_heading(workspace.industry, module ?? { label: 'Purchase Orders' }),
        actionLabel: '+ New purchase order',
        actionTutorialId: 'new-purchase-orders',
        onAction: open_new,
      }}
      stats={stats}
      search={search}
      tools={
        <button type="button" className="button-ghost" onClick={() => set_dialog({ kind: 'bills', row: null })}>
          Supplier bills &amp; payments
        </button>
      }
      notice={<StatusNotice notice={page_error ? { kind: 'error', text: page_error } : null} />}
      after={
        <>
          {data ? <ProcurementPlanner rows={plan} money={money} onBuild={build_from_plan} /> : null}
          {dialog?.kind === 'order' && data ? (
            <PurchaseOrderModal
              key={dialog.attempt.uuid}
              planned={dialog.planned}
              initial={dialog.initial}
              vendors={data.vendors}
              inventory={data.inventory}
              currency={known_currency(currency) ?? shown_currency_code(currency)}
              money={money}
              onCreate={(form) => create(dialog.attempt, form)}
              onClose={() => set_dialog(null)}
            />
          ) : null}
          {dialog?.kind === 'receiving' ? (
            <ReceivingDialog
              workspaceId={workspace.id}
              orderId={dialog.row.record.id}
              onSettled={() => void show_received(dialog.row)}
              onClose={() => set_dialog(null)}
            />
          ) : null}
          {dialog?.kind === 'bills' ? (
            <SupplierBillsDialog
              workspaceId={workspace.id}
              orderId={dialog.row?.record.id ?? ''}
              vendors={data?.vendors ?? []}
              onClose={() => set_dialog(null)}
            />
          ) : null}
          {dialog?.kind === 'returns' ? (
            <SupplierReturnsDialog
              workspaceId={workspace.id}
              orderId={dialog.row.record.id}
              onClose={() => set_dialog(null)}
            />
          ) : null}
        </>
      }
      table={{
        label: 'Purchase orders',
        columns,
        rowKey: (row) => row.record.id,
        load: list,
        loading: 'Loading purchase orders…',
        empty: {
          title: 'No purchase orders yet',
          text: 'Create one manually or let Procurement Planner build it from stock levels and upcoming work.',
          actionLabel: '+ New purchase order',
          onAction: open_new,
        },
      }}
    />
  );
}
