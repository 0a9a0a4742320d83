// The procurement planner: what to buy for each item from its available stock, reorder point,
// supplier pack, open purchases and the materials of upcoming work orders. Figures are counted
// in thousandths of a unit, so packs and sums are exact.
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord } from '../../data/types';
import { parse_inventory_lines } from '../inventory_lines';
import { available_quantity, parse_stock_number } from '../stock_math';
import { outstanding_lines } from './purchase_orders';
import {
  money_cents,
  number_thousandths,
  product_sum_amount,
  stock_thousandths,
  thousandths_number,
} from './stock_figures';

/** One suggestion of the planner. */
export interface PlanRow {
  inventoryId: string;
  sku: string;
  item: string;
  supplier: string;
  available: number;
  onOrder: number;
  demand: number;
  reorderPoint: number;
  immediateShortage: number;
  suggestedQty: number;
  unitCost: number;
  /** Labels of the work orders that need the item. */
  workOrders: string[];
}

// Work orders in these states need nothing more.
const FINISHED_WORK_STATUSES = ['completed', 'closed', 'cancelled', 'canceled'];

/** A work order's number, else its job, else "WO " and the first eight characters of its id. */
export function planned_work_label(record: ModuleRecord, data: Record<string, string>): string {
  return record_text(data, 'number') || record_text(data, 'job') || `WO ${record.id.slice(0, 8)}`;
}

interface Demand {
  units: bigint;
  labels: string[];
}

function work_demand(workOrders: readonly ModuleRecord[]): Map<string, Demand> {
  const demand = new Map<string, Demand>();
  for (const record of workOrders) {
    const data = parse_record_data(record.data_json);
    if (record_text(data, 'inventory_consumed_at') || record_text(data, 'inventory_reserved_at')) continue;
    if (FINISHED_WORK_STATUSES.includes(record_text(data, 'status').trim().toLowerCase())) continue;
    const lines = parse_inventory_lines(record_text(data, 'inventory_lines_json'));
    if (lines.length === 0) continue;
    const label = planned_work_label(record, data);
    for (const line of lines) {
      let entry = demand.get(line.inventory_id);
      if (!entry) {
        entry = { units: 0n, labels: [] };
        demand.set(line.inventory_id, entry);
      }
      entry.units += number_thousandths(line.quantity);
      if (!entry.labels.includes(label)) entry.labels.push(label);
    }
  }
  return demand;
}

function on_order(orders: readonly ModuleRecord[]): Map<string, bigint> {
  const units = new Map<string, bigint>();
  for (const record of orders) {
    for (const { line, units: left } of outstanding_lines(parse_record_data(record.data_json))) {
      const id = typeof line.inventory_id === 'string' ? line.inventory_id : '';
      if (id) units.set(id, (units.get(id) ?? 0n) + left);
    }
  }
  return units;
}

const max0 = (value: bigint): bigint => (value > 0n ? value : 0n);

/** The suggestions, shortages first, then larger suggestions first; ties keep the inventory order. */
export function plan_procurement(
  inventory: readonly ModuleRecord[],
  purchaseOrders: readonly ModuleRecord[],
  workOrders: readonly ModuleRecord[],
): PlanRow[] {
  const ordered = on_order(purchaseOrders);
  const needed = work_demand(workOrders);
  const rows: PlanRow[] = [];
  for (const record of inventory) {
    const data = parse_record_data(record.data_json);
    const available = number_thousandths(available_quantity(data));
    const reorder = stock_thousandths(data.reorder_point);
    const packNumber = parse_stock_number(data.pack_size);
    const pack = number_thousandths(packNumber >= 1 ? packNumber : 1);
    const onOrder = ordered.get(record.id) ?? 0n;
    const work = needed.get(record.id);
    const demand = work?.units ?? 0n;
    const shortage = max0(demand - available - onOrder);
    let suggested = 0n;
    if (demand > 0n || available + onOrder <= reorder) {
      const target = demand > 0n ? demand + reorder : reorder + pack;
      const need = max0(target - available - onOrder);
      suggested = ((need + pack - 1n) / pack) * pack;
    }
    if (suggested <= 0n) continue;
    rows.push({
      inventoryId: record.id,
      sku: record_text(data, 'sku'),
      item: record_text(data, 'item'),
      supplier: record_text(data, 'supplier'),
      available: thousandths_number(available),
      onOrder: thousandths_number(onOrder),
      demand: thousandths_number(demand),
      reorderPoint: thousandths_number(reorder),
      immediateShortage: thousandths_number(shortage),
      suggestedQty: thousandths_number(suggested),
      unitCost: parse_stock_number(data.cost),
      workOrders: work?.labels.slice() ?? [],
    });
  }
  // Array sort is stable: equal rows keep the inventory order.
  return rows.sort(
    (a, b) => Number(b.immediateShortage > 0) - Number(a.immediateShortage > 0) || b.suggestedQty - a.suggestedQty,
  );
}

export interface PlanSummary {
  /** Sum of suggested quantity x unit cost, rounded to the cent once. */
  estimatedBuy: number;
  suggestedUnits: number;
  immediateShortages: number;
  items: number;
  /** Distinct work orders the plan names, in order of first appearance. */
  workOrders: string[];
}

export function plan_summary(rows: readonly PlanRow[]): PlanSummary {
  let cost = 0n;
  let units = 0n;
  const labels = new Set<string>();
  for (const row of rows) {
    const quantity = number_thousandths(row.suggestedQty);
    units += quantity;
    cost += quantity * money_cents(row.unitCost);
    for (const label of row.workOrders) labels.add(label);
  }
  return {
    estimatedBuy: product_sum_amount(cost),
    suggestedUnits: thousandths_number(units),
    immediateShortages: rows.filter((row) => row.immediateShortage > 0).length,
    items: rows.length,
    workOrders: [...labels],
  };
}

/** The plan's rows of one preferred supplier (trimmed; items without one form one group). */
export interface SupplierGroup {
  supplier: string;
  rows: PlanRow[];
}

export function plan_supplier_groups(rows: readonly PlanRow[]): SupplierGroup[] {
  const groups = new Map<string, SupplierGroup>();
  for (const row of rows) {
    const supplier = row.supplier.trim();
    let group = groups.get(supplier);
    if (!group) {
      group = { supplier, rows: [] };
      groups.set(supplier, group);
    }
    group.rows.push(row);
  }
  return [...groups.values()];
}

export function build_po_label(group: SupplierGroup): string {
  return `Build PO · ${group.supplier || 'choose vendor'}`;
}
