import { useCallback, useMemo, useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record, list_module_records } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { known_currency, shown_money } from '../../money/currency_display';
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
import { field_column } from '../../shell/records/field_column';
import { module_heading } from '../../shell/records/module_heading';
import { get_module_record } from '../../workflows/store_step';
import { INVENTORY_MODULE } from '../adjust_stock';
import { InventoryItemModal } from './InventoryItemModal';
import { StockMovementModal } from './StockMovementModal';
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

interface InventoryData {
  rows: readonly InventoryRow[];
  vendors: readonly ModuleRecord[];
}

type Dialog =
  { kind: 'item'; session: ItemSaveSession; initial: RecordData } | { kind: 'movement'; row: InventoryRow } | null;

const STATUS_BADGE: Record<string, string> = { Healthy: 'success', 'Low stock': 'warning', 'Out of stock': 'danger' };

/** The business's stock items with their quantities, status and value; items and movements are posted here. */
export function InventoryPage({ workspace, module }: { workspace: Workspace; module?: ModuleDefinition }) {
  const [dialog, set_dialog] = useState<Dialog>(null);
  const [page_error, set_page_error] = useState('');
  const currency = use_workspace_currency(workspace.id);
  const currency_code = known_currency(currency);

  const load = useCallback(async (): Promise<InventoryData> => {
    const [items, vendors] = await Promise.all([
      list_module_records(workspace.id, INVENTORY_MODULE),
      list_module_records(workspace.id, 'vendors'),
    ]);
    return { rows: items.map(to_inventory_row), vendors };
  }, [workspace.id]);
  const { list, data, mounted, reload, change } = use_list_load(load, 'Inventory could not be loaded.');

  // One row changes after a save, a movement or a delete; the rest stay as listed.
  const change_rows = (rows_change: (rows: readonly InventoryRow[]) => readonly InventoryRow[]) =>
    change((current) => ({ ...current, rows: rows_change(current.rows) }));

  const show_item = async (id: string) => {
    const stored = await get_module_record(workspace.id, INVENTORY_MODULE, id).catch(() => undefined);
    if (!mounted.current) return;
    if (stored === undefined) return void reload();
    change_rows((rows) => (stored ? with_item_row(rows, stored) : without_item_row(rows, id)));
  };

  const rows = data?.rows ?? null;
  const search = use_list_search(rows, filter_inventory_rows, {
    placeholder: 'Search SKU, item, supplier or location...',
    label: 'Search inventory',
    tutorialId: 'search-inventory',
  });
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
    field_column('SKU', 'sku'),
    field_column('Item', 'item', { empty: 'Unnamed item', width: 180, titled: true }),
    field_column('Category', 'category'),
    { label: 'On Hand', render: (row) => String(row.onHand) },
    { label: 'Reserved', render: (row) => String(row.reserved) },
    { label: 'Available', render: (row) => String(row.available) },
    { label: 'Reorder At', render: (row) => String(row.reorderPoint) },
    { label: 'Status', render: (row) => <span className={`badge ${STATUS_BADGE[row.status]}`}>{row.status}</span> },
    { label: 'Unit Cost', render: (row) => money(row.cost) },
    { label: 'Sell Price', render: (row) => money(row.price) },
    field_column('Supplier', 'supplier'),
    field_column('Location', 'location'),
    actions_column((row) => {
      const deletable = can_delete_item(row.data);
      return [
        { label: 'Adjust', tutorialId: 'adjust-inventory', onClick: () => set_dialog({ kind: 'movement', row }) },
        {
          label: 'Edit',
          tutorialId: 'edit-inventory',
          onClick: () => set_dialog({ kind: 'item', session: start_item_edit(row.record), initial: row.data }),
        },
        {
          label: 'Delete',
          tone: 'danger',
          tutorialId: 'delete-inventory',
          disabled: !deletable,
          title: deletable ? DELETE_ITEM_TOOLTIP : KEEP_ITEM_TOOLTIP,
          onClick: () => void remove(row),
        },
      ];
    }),
  ];

  const stats: StatCard[] = [
    { label: 'Inventory items', value: String(figures.items), note: `${figures.reservedUnits} units reserved` },
    { label: 'Low stock', value: String(figures.lowStock), note: 'At or below reorder point' },
    { label: 'Out of stock', value: String(figures.outOfStock), note: 'No available units' },
    { label: 'Inventory value', value: money(figures.value), note: 'On-hand quantity × unit cost' },
  ];

  return (
    <ListPage
      header={{
        ...module_heading(workspace.industry, module ?? { label: 'Inventory' }),
        actionLabel: '+ Add inventory item',
        actionTutorialId: 'new-inventory',
        onAction: open_new,
      }}
      stats={stats}
      search={search}
      tools={<span className="muted">{`${search.shown.length} items`}</span>}
      notice={<StatusNotice notice={page_error ? { kind: 'error', text: page_error } : null} />}
      after={
        <>
          {dialog?.kind === 'item' && currency_code ? (
            <InventoryItemModal
              key={dialog.session.uuid}
              item={dialog.session.original}
              initial={dialog.initial}
              vendors={data?.vendors ?? []}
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
        </>
      }
      table={{
        label: 'Inventory items',
        columns,
        rowKey: (row) => row.record.id,
        load: list,
        loading: 'Loading inventory…',
        empty: {
          title: 'No inventory yet',
          text: 'Add products, parts, materials, supplies, or ingredients used by this business.',
          actionLabel: '+ Add inventory item',
          onAction: open_new,
        },
      }}
    />
  );
}
