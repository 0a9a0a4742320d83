import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { record_text } from '../../data/catalogue/record_data';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record, list_module_records } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { known_currency, shown_money } from '../../money/currency_display';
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
import { get_module_record } from '../../workflows/store_step';
import { INVENTORY_MODULE } from '../adjust_stock';
import { InventoryItemModal } from './InventoryItemModal';
import { StockMovementModal } from './StockMovementModal';
import { VirtualTable, type TableColumn } from '../../shell/records/VirtualTable';
import {
  NEW_ITEM_FORM,
  save_inventory_item,
  start_item_edit,
  start_new_item,
  type ItemSaveSession,
} from './inventory_item_save';
import {
  DELETE_ITEM_TOOLTIP,
  KEEP_ITEM_TOOLTIP,
  can_delete_item,
  delete_item_question,
  filter_inventory_rows,
  inventory_figures,
  to_inventory_row,
  with_item_row,
  without_item_row,
  type InventoryRow,
} from './inventory_rows';
import './stock_pages.css';

type ListState =
  | { status: 'loading' }
  | { status: 'failed'; message: string }
  | { status: 'ready'; rows: readonly InventoryRow[]; vendors: readonly ModuleRecord[] };

type Dialog =
  { kind: 'item'; session: ItemSaveSession; initial: RecordData } | { kind: 'movement'; row: InventoryRow } | null;

const STATUS_BADGE: Record<string, string> = { Healthy: 'success', 'Low stock': 'warning', 'Out of stock': 'danger' };

/** The business's stock items with their quantities, status and value; items and movements are posted here. */
export function InventoryPage({ workspace, module }: { workspace: Workspace; module?: ModuleDefinition }) {
  const [list, set_list] = useState<ListState>({ status: 'loading' });
  const [filter, set_filter] = useState('');
  const [dialog, set_dialog] = useState<Dialog>(null);
  const [page_error, set_page_error] = useState('');
  const currency = use_workspace_currency(workspace.id);
  const currency_code = known_currency(currency);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    try {
      const [items, vendors] = await Promise.all([
        list_module_records(workspace.id, INVENTORY_MODULE),
        list_module_records(workspace.id, 'vendors'),
      ]);
      if (mounted.current) set_list({ status: 'ready', rows: items.map(to_inventory_row), vendors });
    } catch (error) {
      if (mounted.current)
        set_list({ status: 'failed', message: failure_message(error, 'Inventory could not be loaded.') });
    }
  }, [workspace.id]);

  useEffect(() => {
    void load();
  }, [load]);

  // One row changes after a save, a movement or a delete; the rest stay as listed.
  const change_rows = (change: (rows: readonly InventoryRow[]) => readonly InventoryRow[]) =>
    set_list((current) => (current.status === 'ready' ? { ...current, rows: change(current.rows) } : current));

  const show_item = async (id: string) => {
    const stored = await get_module_record(workspace.id, INVENTORY_MODULE, id).catch(() => undefined);
    if (!mounted.current) return;
    if (stored === undefined) return void load();
    change_rows((rows) => (stored ? with_item_row(rows, stored) : without_item_row(rows, id)));
  };

  const rows = list.status === 'ready' ? list.rows : null;
  const vendors = list.status === 'ready' ? list.vendors : [];
  const deferred_filter = useDeferredValue(filter);
  const shown = useMemo(() => (rows ? filter_inventory_rows(rows, deferred_filter) : []), [rows, deferred_filter]);
  const figures = useMemo(() => inventory_figures(rows ?? []), [rows]);
  const money = (amount: number) => shown_money(amount, currency, format_money_exact);

  const open_new = () => set_dialog({ kind: 'item', session: start_new_item(), initial: { ...NEW_ITEM_FORM } });

  const save_item = async (session: ItemSaveSession, form: RecordData) => {
    const saved = await save_inventory_item(workspace.id, session, form);
    if (!mounted.current) return;
    set_dialog(null);
    change_rows((current) => with_item_row(current, saved));
  };

  const remove = async (row: InventoryRow) => {
    if (!window.confirm(delete_item_question(row.data))) return;
    set_page_error('');
    try {
      await delete_module_record(row.record.id);
    } catch (error) {
      if (mounted.current) set_page_error(failure_message(error, 'Could not delete this inventory item.'));
      return;
    }
    if (mounted.current) change_rows((current) => without_item_row(current, row.record.id));
  };

  const columns: TableColumn<InventoryRow>[] = [
    { label: 'SKU', render: (row) => record_text(row.data, 'sku') || '—' },
    {
      label: 'Item',
      width: 180,
      render: (row) => record_text(row.data, 'item') || 'Unnamed item',
      title: (row) => record_text(row.data, 'item'),
    },
    { label: 'Category', render: (row) => record_text(row.data, 'category') || '—' },
    { label: 'On Hand', render: (row) => String(row.onHand) },
    { label: 'Reserved', render: (row) => String(row.reserved) },
    { label: 'Available', render: (row) => String(row.available) },
    { label: 'Reorder At', render: (row) => String(row.reorderPoint) },
    { label: 'Status', render: (row) => <span className={`badge ${STATUS_BADGE[row.status]}`}>{row.status}</span> },
    { label: 'Unit Cost', render: (row) => money(row.cost) },
    { label: 'Sell Price', render: (row) => money(row.price) },
    { label: 'Supplier', render: (row) => record_text(row.data, 'supplier') || '—' },
    { label: 'Location', render: (row) => record_text(row.data, 'location') || '—' },
    {
      label: 'Actions',
      className: 'row-actions',
      render: (row) => {
        const deletable = can_delete_item(row.data);
        return (
          <div>
            <button
              type="button"
              className="button-ghost"
              data-tutorial-id="adjust-inventory"
              onClick={() => set_dialog({ kind: 'movement', row })}
            >
              Adjust
            </button>
            <button
              type="button"
              className="button-ghost"
              data-tutorial-id="edit-inventory"
              onClick={() => set_dialog({ kind: 'item', session: start_item_edit(row.record), initial: row.data })}
            >
              Edit
            </button>
            <button
              type="button"
              className="button-danger"
              data-tutorial-id="delete-inventory"
              disabled={!deletable}
              title={deletable ? DELETE_ITEM_TOOLTIP : KEEP_ITEM_TOOLTIP}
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
    loading: 'Loading inventory…',
    empty:
      rows?.length === 0 ? (
        <EmptyList
          title="No inventory yet"
          text="Add products, parts, materials, supplies, or ingredients used by this business."
          actionLabel="+ Add inventory item"
          onAction={open_new}
        />
      ) : null,
  });

  const stats: StatCard[] = [
    { label: 'Inventory items', value: String(figures.items), note: `${figures.reservedUnits} units reserved` },
    { label: 'Low stock', value: String(figures.lowStock), note: 'At or below reorder point' },
    { label: 'Out of stock', value: String(figures.outOfStock), note: 'No available units' },
    { label: 'Inventory value', value: money(figures.value), note: 'On-hand quantity × unit cost' },
  ];

  return (
    <section className="records-page stock-page">
      <PageHeader
        eyebrow={workspace.industry.toUpperCase()}
        title={module?.label ?? 'Inventory'}
        subtitle={module?.description}
        actionLabel="+ Add inventory item"
        actionTutorialId="new-inventory"
        onAction={open_new}
      />
      <StatCards className="stock-figures" cards={stats} />
      <div className="stock-toolbar">
        <SearchField
          value={filter}
          onChange={set_filter}
          placeholder="Search SKU, item, supplier or location..."
          label="Search inventory"
          tutorialId="search-inventory"
        />
        <span className="muted">{`${shown.length} items`}</span>
      </div>
      {page_error ? (
        <p className="alert" role="alert">
          {page_error}
        </p>
      ) : null}
      <VirtualTable
        tableClassName="stock-table"
        label="Inventory items"
        columns={columns}
        rows={shown}
        rowKey={(row) => row.record.id}
        placeholder={placeholder}
        filter={deferred_filter}
      />
      {dialog?.kind === 'item' && currency_code ? (
        <InventoryItemModal
          key={dialog.session.uuid}
          item={dialog.session.original}
          initial={dialog.initial}
          vendors={vendors}
          currency={currency_code}
          onSave={(form) => save_item(dialog.session, form)}
          onClose={() => set_dialog(null)}
        />
      ) : null}
      {dialog?.kind === 'movement' ? (
        <StockMovementModal
          workspaceId={workspace.id}
          row={dialog.row}
          onPosted={() => {
            set_dialog(null);
            void show_item(dialog.row.record.id);
          }}
          onClose={() => set_dialog(null)}
        />
      ) : null}
    </section>
  );
}
