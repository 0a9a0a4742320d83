// The inventory page's rows, search and figures: what each item shows and what the page sums.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { available_quantity, parse_stock_number, status_of_available, type StockStatus } from '../stock_math';
import { money_cents, product_sum_amount, stock_thousandths, thousandths_number } from './stock_figures';

/** One item as the inventory table shows it. */
export interface InventoryRow {
  record: ModuleRecord;
  data: RecordData;
  /** Item, SKU, category, supplier and location in lower case, for the search. */
  search: string;
  onHand: number;
  reserved: number;
  available: number;
  reorderPoint: number;
  status: StockStatus;
  cost: number;
  price: number;
  /** Thousandths of a unit and cents, for the page's sums. */
  onHandUnits: bigint;
  reservedUnits: bigint;
  costCents: bigint;
}

const SEARCHED_FIELDS = ['item', 'sku', 'category', 'supplier', 'location'] as const;

export function to_inventory_row(record: ModuleRecord): InventoryRow {
  const data = parse_record_data(record.data_json);
  const onHandUnits = stock_thousandths(data.on_hand);
  const reservedUnits = stock_thousandths(data.reserved);
  const available = available_quantity(data);
  const reorderPoint = parse_stock_number(data.reorder_point);
  return {
    record,
    data,
    // A separator no one types keeps one field's end from matching with the next one's start.
    search: SEARCHED_FIELDS.map((field) => record_text(data, field).toLowerCase()).join('\u0000'),
    onHand: parse_stock_number(data.on_hand),
    reserved: parse_stock_number(data.reserved),
    available,
    reorderPoint,
    status: status_of_available(available, reorderPoint),
    cost: parse_stock_number(data.cost),
    price: parse_stock_number(data.price),
    onHandUnits,
    reservedUnits,
    costCents: money_cents(data.cost),
  };
}

/** The items whose item, SKU, category, supplier or location contains the text, ignoring case. */
export function filter_inventory_rows(rows: readonly InventoryRow[], text: string): readonly InventoryRow[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return rows;
  return rows.filter((row) => row.search.includes(needle));
}

export interface InventoryFigures {
  items: number;
  reservedUnits: number;
  lowStock: number;
  outOfStock: number;
  /** Sum of on hand x unit cost, both at least 0, rounded to the cent once. */
  value: number;
}

export function inventory_figures(rows: readonly InventoryRow[]): InventoryFigures {
  let reserved = 0n;
  let value = 0n;
  let lowStock = 0;
  let outOfStock = 0;
  for (const row of rows) {
    reserved += row.reservedUnits;
    value += row.onHandUnits * row.costCents;
    if (row.status === 'Low stock') lowStock += 1;
    else if (row.status === 'Out of stock') outOfStock += 1;
  }
  return {
    items: rows.length,
    reservedUnits: thousandths_number(reserved),
    lowStock,
    outOfStock,
    value: product_sum_amount(value),
  };
}

export const KEEP_ITEM_TOOLTIP =
  'Keep products with reservations or sales history so their stock and returns stay connected.';
export const DELETE_ITEM_TOOLTIP = 'Delete inventory item';

/** Whether an item may be deleted: not while units are reserved or once it has sales history. */
export function can_delete_item(data: RecordData): boolean {
  return !(parse_stock_number(data.reserved) > 0) && record_text(data, 'commerce_used') !== '1';
}

export function delete_item_question(data: RecordData): string {
  return `Delete ${record_text(data, 'item') || 'this inventory item'}? Stock movement history will remain.`;
}

/** Replaces one item's row (or puts it first when new) after a save. */
export function with_item_row(rows: readonly InventoryRow[], record: ModuleRecord): InventoryRow[] {
  const row = to_inventory_row(record);
  const index = rows.findIndex((candidate) => candidate.record.id === record.id);
  if (index < 0) return [row, ...rows];
  const next = rows.slice();
  next[index] = row;
  return next;
}

export function without_item_row(rows: readonly InventoryRow[], id: string): InventoryRow[] {
  return rows.filter((row) => row.record.id !== id);
}
