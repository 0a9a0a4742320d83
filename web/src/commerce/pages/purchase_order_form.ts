// The purchase-order dialog's lines and the order it creates: quantities are entered in
// supplier packs and kept in stock units; totals are counted in thousandths x cents.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { cents_number, cents_text, line_total, to_cents } from '../../money/cents';
import type { ModuleRecord, RecordData } from '../../data/types';
import { parse_stock_number, round_quantity } from '../stock_math';
import type { PlanRow, SupplierGroup } from './procurement_plan';
import { new_purchase_order_number } from './purchase_orders';

/** One line of the dialog. */
export interface PurchaseOrderLineDraft {
  id: string;
  inventory_id: string;
  sku: string;
  item: string;
  /** Stock units. */
  quantity: number;
  /** Cost per stock unit. */
  unit_cost: number;
  supplier_code: string;
  purchase_unit: string;
  /** Stock units per supplier pack, at least 1. */
  pack_size: number;
}

export interface PurchaseOrderForm {
  vendor: string;
  ordered_date: string;
  expected_date: string;
  notes: string;
  lines: PurchaseOrderLineDraft[];
}

export const PURCHASE_ORDER_SAVE_FAILED = 'Could not save purchase order.';
export const NO_VENDORS_TEXT = 'Add a vendor in the Vendors module before creating a purchase order.';

export function new_order_line(): PurchaseOrderLineDraft {
  return {
    id: crypto.randomUUID(),
    inventory_id: '',
    sku: '',
    item: '',
    quantity: 1,
    unit_cost: 0,
    supplier_code: '',
    purchase_unit: 'each',
    pack_size: 1,
  };
}

function pack_of(data: RecordData): number {
  const size = parse_stock_number(data.pack_size);
  return size >= 1 ? size : 1;
}

/** The line with an item chosen (its cost, supplier code and pack; one pack ordered), or cleared. */
export function choose_line_item(line: PurchaseOrderLineDraft, item: ModuleRecord | null): PurchaseOrderLineDraft {
  if (!item) return { ...line, inventory_id: '', sku: '', item: '', unit_cost: 0 };
  const data = parse_record_data(item.data_json);
  const pack = pack_of(data);
  return {
    ...line,
    inventory_id: item.id,
    sku: record_text(data, 'sku'),
    item: record_text(data, 'item'),
    unit_cost: parse_stock_number(data.cost),
    supplier_code: record_text(data, 'supplier_code'),
    purchase_unit: record_text(data, 'purchase_unit') || 'each',
    pack_size: pack,
    quantity: pack,
  };
}

/** Packs of a line: quantity / pack size. */
export function line_packs(line: PurchaseOrderLineDraft): number {
  return round_quantity(line.quantity / (line.pack_size >= 1 ? line.pack_size : 1));
}

/** The line with this many packs: quantity = packs x pack size, to 3 decimals. */
export function set_line_packs(line: PurchaseOrderLineDraft, packs: number): PurchaseOrderLineDraft {
  const count = Number.isFinite(packs) && packs > 0 ? packs : 0;
  return { ...line, quantity: round_quantity(count * line.pack_size) };
}

/** The line with another pack size (at least 1): the number of packs stays, the quantity follows. */
export function set_line_pack_size(line: PurchaseOrderLineDraft, size: number): PurchaseOrderLineDraft {
  const packs = line.quantity / (line.pack_size >= 1 ? line.pack_size : 1);
  const pack = Number.isFinite(size) && size >= 1 ? size : 1;
  return { ...line, pack_size: pack, quantity: round_quantity(packs * pack) };
}

/** A line's cost: quantity (thousandths) x unit cost (cents), exact. */
function line_cost(line: PurchaseOrderLineDraft) {
  return line_total(Math.max(0, line.quantity), Math.max(0, line.unit_cost));
}

/** A line's total, rounded to the cent. */
export function line_cost_amount(line: PurchaseOrderLineDraft): number {
  return cents_number(to_cents(line_cost(line)));
}

/** The lines' total (sum of quantity x cost) rounded to the cent once, as text with two decimals. */
export function order_total_text(lines: readonly PurchaseOrderLineDraft[]): string {
  // Every line's cost has five decimals (thousandths x cents), so their digits add up directly.
  let sum = 0n;
  for (const line of lines) sum += line_cost(line).digits;
  return cents_text(to_cents({ digits: sum, scale: 5 }));
}

/** Lines that go into the order: an item and a quantity above 0. */
export function orderable_lines(lines: readonly PurchaseOrderLineDraft[]): PurchaseOrderLineDraft[] {
  return lines.filter((line) => line.inventory_id !== '' && line.quantity > 0);
}

export function can_create_order(form: PurchaseOrderForm): boolean {
  return form.vendor.trim() !== '' && orderable_lines(form.lines).length > 0;
}

/** The data of the new order. */
export function purchase_order_data(form: PurchaseOrderForm, at: Date = new Date()): RecordData {
  const lines = orderable_lines(form.lines);
  return {
    number: new_purchase_order_number(at),
    vendor: form.vendor,
    status: 'Ordered',
    ordered_date: form.ordered_date,
    expected_date: form.expected_date,
    total: order_total_text(lines),
    notes: form.notes,
    line_items_json: JSON.stringify(lines),
    received_at: '',
  };
}

/** The dialog of a new order made by hand. */
export function blank_order_form(today: string): PurchaseOrderForm {
  return { vendor: '', ordered_date: today, expected_date: '', notes: '', lines: [new_order_line()] };
}

/**
 * The dialog prefilled from the planner's rows of one supplier: the vendor whose name equals the
 * supplier (ignoring case and surrounding spaces), a note naming the work and the supplier, and
 * one line per row with the plan's quantity and cost and the item's current pack details.
 */
export function planned_order_form(
  group: SupplierGroup,
  vendors: readonly ModuleRecord[],
  inventory: ReadonlyMap<string, ModuleRecord>,
  today: string,
): PurchaseOrderForm {
  const wanted = group.supplier.trim().toLowerCase();
  const vendor = wanted
    ? vendors
        .map((record) => record_text(parse_record_data(record.data_json), 'name'))
        .find((name) => name.trim().toLowerCase() === wanted)
    : undefined;
  const labels = [...new Set(group.rows.flatMap((row) => row.workOrders))];
  const notes =
    `Procurement Planner · planned for ${labels.length > 0 ? labels.join(', ') : 'upcoming work'}` +
    (group.supplier ? ` · preferred supplier: ${group.supplier}` : '');
  return {
    vendor: vendor ?? '',
    ordered_date: today,
    expected_date: '',
    notes,
    lines: group.rows.map((row) => planned_line(row, inventory.get(row.inventoryId))),
  };
}

function planned_line(row: PlanRow, item: ModuleRecord | undefined): PurchaseOrderLineDraft {
  const data = item ? parse_record_data(item.data_json) : {};
  return {
    id: crypto.randomUUID(),
    inventory_id: row.inventoryId,
    sku: row.sku,
    item: row.item,
    quantity: row.suggestedQty,
    unit_cost: row.unitCost,
    supplier_code: record_text(data, 'supplier_code'),
    purchase_unit: record_text(data, 'purchase_unit') || 'each',
    pack_size: pack_of(data),
  };
}
