import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { local_date_text } from '../../data/catalogue/record_data';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record, list_module_records } from '../../data/store';
import type { ModuleRecord, Workspace } from '../../data/types';
import { known_currency, shown_currency_code, shown_money } from '../../money/currency_display';
import { format_money_exact } from '../../money/money_format';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import {
  EmptyList,
  PageHeader,
  SearchField,
  StatCards,
  failure_message,
  list_placeholder,
  type StatCard,
} from '../../ui';
import { INVENTORY_MODULE } from '../adjust_stock';
import { uses_shared_inventory } from '../inventory_mode';
import { get_module_record } from '../../workflows/store_step';
import { receive_purchase_order } from '../purchase_receiving';
import { ReceivingDialog, SupplierBillsDialog, SupplierReturnsDialog } from './HostedSupplierDialogs';
import { ProcurementPlanner } from './ProcurementPlanner';
import { PurchaseOrderModal } from './PurchaseOrderModal';
import { VirtualTable, type TableColumn } from '../../shell/records/VirtualTable';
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
import './stock_pages.css';

interface PurchasingData {
  orders: readonly PurchaseOrderRow[];
  vendors: readonly ModuleRecord[];
  inventory: readonly ModuleRecord[];
  workOrders: readonly ModuleRecord[];
}

type ListState = { status: 'loading' } | { status: 'failed'; message: string } | ({ status: 'ready' } & PurchasingData);

type Dialog =
  | { kind: 'order'; attempt: PurchaseOrderAttempt; planned: boolean; initial: PurchaseOrderForm }
  | { kind: 'receiving'; row: PurchaseOrderRow }
  | { kind: 'bills'; row: PurchaseOrderRow | null }
  | { kind: 'returns'; row: PurchaseOrderRow }
  | null;

const RECEIVE_FAILED = 'Could not open receiving.';

/** Purchase orders, their receiving, and the planner's suggestions of what to buy. */
export function PurchaseOrdersPage({ workspace, module }: { workspace: Workspace; module?: ModuleDefinition }) {
  const [list, set_list] = useState<ListState>({ status: 'loading' });
  const [filter, set_filter] = useState('');
  const [dialog, set_dialog] = useState<Dialog>(null);
  const [opening, set_opening] = useState<string | null>(null);
  const [page_error, set_page_error] = useState('');
  const currency = use_workspace_currency(workspace.id);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    try {
      const [orders, vendors, inventory, workOrders] = await Promise.all([
        list_module_records(workspace.id, PURCHASE_ORDERS_MODULE),
        list_module_records(workspace.id, 'vendors'),
        list_module_records(workspace.id, INVENTORY_MODULE),
        list_module_records(workspace.id, 'work-orders'),
      ]);
      if (!mounted.current) return;
      set_list({ status: 'ready', orders: orders.map(to_purchase_order_row), vendors, inventory, workOrders });
    } catch (error) {
      if (mounted.current)
        set_list({ status: 'failed', message: failure_message(error, 'Purchase orders could not be loaded.') });
    }
  }, [workspace.id]);

  useEffect(() => {
    void load();
  }, [load]);

  const data = list.status === 'ready' ? list : null;
  const deferred_filter = useDeferredValue(filter);
  const shown = useMemo(
    () => (data ? filter_purchase_order_rows(data.orders, deferred_filter) : []),
    [data, deferred_filter],
  );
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
    set_list((current) =>
      current.status === 'ready' ? { ...current, orders: [to_purchase_order_row(record), ...current.orders] } : current,
    );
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
    set_list((current) => {
      if (current.status !== 'ready') return current;
      return {
        ...current,
        orders: order
          ? current.orders.map((shown) => (shown.record.id === order.id ? to_purchase_order_row(order) : shown))
          : current.orders.filter((shown) => shown.record.id !== row.record.id),
        inventory: current.inventory.map((item) => read.get(item.id) ?? item),
      };
    });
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
    set_list((current) =>
      current.status === 'ready'
        ? { ...current, orders: current.orders.filter((order) => order.record.id !== row.record.id) }
        : current,
    );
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
    {
      label: 'Actions',
      className: 'row-actions',
      render: (row) => (
        <div>
          <button
            type="button"
            className="button-ghost"
            data-tutorial-id="receive-purchase-orders"
            disabled={opening === row.record.id}
            onClick={() => void receive(row)}
          >
            {row.received ? 'Receipt history' : 'Receive delivery'}
          </button>
          <button type="button" className="button-ghost" onClick={() => set_dialog({ kind: 'bills', row })}>
            Supplier bills
          </button>
          <button type="button" className="button-ghost" onClick={() => set_dialog({ kind: 'returns', row })}>
            Return stock
          </button>
          <button
            type="button"
            className="button-danger"
            data-tutorial-id="delete-purchase-orders"
            disabled={!can_delete_purchase_order(row.data)}
            onClick={() => void remove(row)}
          >
            Delete
          </button>
        </div>
      ),
    },
  ];

  const placeholder = list_placeholder(list, {
    loading: 'Loading purchase orders…',
    empty:
      data?.orders.length === 0 ? (
        <EmptyList
          title="No purchase orders yet"
          text="Create one manually or let Procurement Planner build it from stock levels and upcoming work."
          actionLabel="+ New purchase order"
          onAction={open_new}
        />
      ) : null,
  });

  const stats: StatCard[] = [
    { label: 'Purchase orders', value: String(figures.orders), note: 'All purchasing records' },
    { label: 'Open orders', value: String(figures.open), note: 'Waiting to be received' },
    { label: 'Open order value', value: money(figures.openValue), note: 'Committed purchasing' },
    { label: 'Suggested to buy', value: String(plan.length), note: `${planned_work} work orders considered` },
  ];

  return (
    <section className="records-page stock-page">
      <PageHeader
        eyebrow={workspace.industry.toUpperCase()}
        title={module?.label ?? 'Purchase Orders'}
        subtitle={module?.description}
        actionLabel="+ New purchase order"
        actionTutorialId="new-purchase-orders"
        onAction={open_new}
      />
      <StatCards className="stock-figures" cards={stats} />
      <div className="stock-toolbar">
        <SearchField
          value={filter}
          onChange={set_filter}
          placeholder="Search PO number, vendor or status..."
          label="Search purchase orders"
          tutorialId="search-purchase-orders"
        />
        <button type="button" className="button-ghost" onClick={() => set_dialog({ kind: 'bills', row: null })}>
          Supplier bills &amp; payments
        </button>
      </div>
      {page_error ? (
        <p className="alert" role="alert">
          {page_error}
        </p>
      ) : null}
      <VirtualTable
        tableClassName="stock-table"
        label="Purchase orders"
        columns={columns}
        rows={shown}
        rowKey={(row) => row.record.id}
        placeholder={placeholder}
        filter={deferred_filter}
      />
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
      {dialog?.kind === 'receiving' ? <ReceivingDialog onClose={() => set_dialog(null)} /> : null}
      {dialog?.kind === 'bills' ? <SupplierBillsDialog onClose={() => set_dialog(null)} /> : null}
      {dialog?.kind === 'returns' ? <SupplierReturnsDialog onClose={() => set_dialog(null)} /> : null}
    </section>
  );
}
