// A work order's materials: reserve them, release the reservation, or consume them.
//
// Each operation posts one movement per line, each with a source id made of the work order's
// source prefix, the step and the line id, so a repeated operation posts only what is
// missing. The work order itself is updated last, on the data it was read with.
//
//   state          inventory_reserved_at  inventory_consumed_at  allowed
//   not reserved   empty                  empty                  reserve, release, consume
//   reserved       time                   empty                  release, consume
//   consumed       empty                  time                   none
import { parse_record_data, record_text } from '../data/catalogue/record_data';
import { get_module_records, now_iso, update_module_record } from '../data/store';
import type { ModuleRecord, RecordData } from '../data/types';
import { INVENTORY_MODULE, adjust_stock, movement_data_by_source, movements_by_source } from './adjust_stock';
import {
  lines_cost_total,
  lines_price_total,
  line_number,
  parse_inventory_lines,
  type InventoryLine,
} from './inventory_lines';
import {
  available_quantity,
  money_text,
  parse_stock_number,
  round_quantity,
  thousandths_text,
  to_thousandths,
  work_order_label,
} from './stock_math';

export const ALREADY_CONSUMED_MESSAGE = 'Inventory has already been consumed for this work order.';
export const ALREADY_RESERVED_MESSAGE = 'Inventory is already reserved for this work order.';
export const NO_WORK_ORDER_LINES_MESSAGE = 'Add at least one inventory item to the work order first.';
export const NO_LINES_TO_RELEASE_MESSAGE = 'This work order has no inventory lines.';
export const CONSUMED_CANNOT_RELEASE_MESSAGE =
  'Consumed inventory cannot be released back through this work order. Post a Return stock movement instead.';
export const PARTLY_CONSUMED_CANNOT_RELEASE_MESSAGE =
  "Part of this work order's inventory was already used. Consume inventory again to finish it; releasing now would let the same parts be used twice.";
export const WORK_ORDER_MOVEMENT_DIFFERS_MESSAGE =
  'This work order has an inventory movement with different details. Review its movement history before retrying.';
export const SELECTED_ITEM_MISSING_MESSAGE = 'One of the selected inventory items no longer exists.';

export type WorkOrderStep = 'reserve' | 'release' | 'consume-release' | 'consume';

/** "work-order:<id>", followed by ":after-release:<time>" once the work order was released. */
export function work_order_source_prefix(workOrder: Pick<ModuleRecord, 'id'>, data: Record<string, unknown>): string {
  const releasedAt = record_text(data, 'inventory_released_at');
  return `work-order:${workOrder.id}${releasedAt ? `:after-release:${releasedAt}` : ''}`;
}

export function work_order_source_id(prefix: string, step: WorkOrderStep, lineId: string): string {
  return `${prefix}:${step}:${lineId}`;
}

const WORK_ORDER_STEPS: readonly WorkOrderStep[] = ['reserve', 'release', 'consume-release', 'consume'];

// The movements a work order's lines may have recorded under the current prefix: the only ones
// its operations look at, read without the rest of the business's history.
function work_order_movements(workspaceId: string, prefix: string, lines: readonly InventoryLine[]) {
  return movement_data_by_source(
    workspaceId,
    lines.flatMap((line) => WORK_ORDER_STEPS.map((step) => work_order_source_id(prefix, step, line.id))),
  );
}

// The inventory records of the lines' items.
async function line_items(workspaceId: string, lines: readonly Pick<InventoryLine, 'inventory_id'>[]) {
  const rows = await get_module_records(
    workspaceId,
    lines.map((line) => line.inventory_id),
  );
  return rows.filter((row) => row.module_id === INVENTORY_MODULE);
}

/**
 * The lines that have no movement yet for `kind` under the prefix. A line whose movement
 * exists must match it (item, type and quantity), else the operation is refused.
 */
export function unposted_work_order_lines(
  prefix: string,
  lines: readonly InventoryLine[],
  movements: readonly RecordData[],
  kind: 'reserve' | 'consume',
): InventoryLine[] {
  const bySource = movements_by_source(movements);
  const type = kind === 'reserve' ? 'Reserve' : 'Use';
  return lines.filter((line) => {
    const recorded = bySource.get(work_order_source_id(prefix, kind, line.id));
    if (!recorded) return true;
    const quantity = round_quantity(kind === 'reserve' ? line.quantity : -line.quantity);
    if (
      record_text(recorded, 'inventory_id') !== line.inventory_id ||
      record_text(recorded, 'type') !== type ||
      line_number(recorded.quantity) !== quantity
    ) {
      throw new Error(WORK_ORDER_MOVEMENT_DIFFERS_MESSAGE);
    }
    return false;
  });
}

/**
 * Fails when the lines together need more of an item than it has: available (on hand less
 * reserved) or on hand, depending on `basis`.
 */
export function assert_stock_sufficient(
  lines: readonly Pick<InventoryLine, 'inventory_id' | 'quantity'>[],
  basis: 'available' | 'on_hand',
  items: readonly ModuleRecord[],
): void {
  const needed = new Map<string, number>();
  for (const line of lines) {
    const quantity = line_number(line.quantity);
    needed.set(
      line.inventory_id,
      (needed.get(line.inventory_id) ?? 0) + (Number.isFinite(quantity) ? to_thousandths(quantity) : 0),
    );
  }
  for (const [inventoryId, sum] of needed) {
    const row = items.find((item) => item.id === inventoryId);
    if (!row) throw new Error(SELECTED_ITEM_MISSING_MESSAGE);
    const item = parse_record_data(row.data_json);
    const limit =
      basis === 'available'
        ? to_thousandths(available_quantity(item))
        : Math.max(0, to_thousandths(parse_stock_number(item.on_hand)));
    if (sum > limit) {
      const name = record_text(item, 'item') || record_text(item, 'sku') || 'Inventory item';
      throw new Error(
        `${name} needs ${thousandths_text(sum)} units but only ${thousandths_text(limit)} are ${
          basis === 'available' ? 'available' : 'on hand'
        }.`,
      );
    }
  }
}

/** What every operation reads first: the work order's data, lines, prefix and label. */
function read_work_order(workOrder: ModuleRecord) {
  const data = parse_record_data(workOrder.data_json);
  return {
    data,
    lines: parse_inventory_lines(record_text(data, 'inventory_lines_json')),
    prefix: work_order_source_prefix(workOrder, data),
    label: work_order_label(workOrder, data),
  };
}

function parts_totals(lines: readonly InventoryLine[]): RecordData {
  return { parts_cost: money_text(lines_cost_total(lines)), parts_price: money_text(lines_price_total(lines)) };
}

/** Reserves every line not yet reserved; answers the time written to `inventory_reserved_at`. */
export async function reserve_work_order_stock(workspaceId: string, workOrder: ModuleRecord): Promise<string> {
  const { data, lines, prefix, label } = read_work_order(workOrder);
  if (record_text(data, 'inventory_consumed_at')) throw new Error(ALREADY_CONSUMED_MESSAGE);
  if (record_text(data, 'inventory_reserved_at')) throw new Error(ALREADY_RESERVED_MESSAGE);
  if (lines.length === 0) throw new Error(NO_WORK_ORDER_LINES_MESSAGE);

  const movements = await work_order_movements(workspaceId, prefix, lines);
  const recorded = movements_by_source(movements);
  const pending = unposted_work_order_lines(prefix, lines, movements, 'reserve');
  assert_stock_sufficient(pending, 'available', await line_items(workspaceId, pending));
  for (const line of pending) {
    await adjust_stock(
      {
        workspaceId,
        inventoryRecordId: line.inventory_id,
        type: 'Reserve',
        quantity: line.quantity,
        reference: label,
        sourceId: work_order_source_id(prefix, 'reserve', line.id),
        notes: `Reserved for ${label}`,
      },
      recorded,
    );
  }

  const reservedAt = now_iso();
  await update_module_record(
    workOrder.id,
    { ...data, ...parts_totals(lines), inventory_reserved_at: reservedAt },
    workOrder.data_json,
  );
  return reservedAt;
}

/** The later of now and one millisecond after the previous release. */
function next_release_time(previous: string): string {
  const parsed = Date.parse(previous);
  const after = Number.isFinite(parsed) ? parsed + 1 : 0;
  return new Date(Math.max(Date.now(), after)).toISOString();
}

/**
 * Releases every reservation recorded under the current prefix and renews the prefix;
 * answers the time written to `inventory_released_at`.
 */
export async function release_work_order_stock(workspaceId: string, workOrder: ModuleRecord): Promise<string> {
  const { data, lines, prefix, label } = read_work_order(workOrder);
  if (record_text(data, 'inventory_consumed_at')) throw new Error(CONSUMED_CANNOT_RELEASE_MESSAGE);
  if (lines.length === 0) throw new Error(NO_LINES_TO_RELEASE_MESSAGE);

  const recorded = movements_by_source(await work_order_movements(workspaceId, prefix, lines));
  const posted = (step: WorkOrderStep, line: InventoryLine) =>
    recorded.has(work_order_source_id(prefix, step, line.id));
  // After an interrupted consumption some lines are used already: a release would renew the
  // prefix, and the next consumption would use those parts a second time.
  if (lines.some((line) => posted('consume', line))) throw new Error(PARTLY_CONSUMED_CANNOT_RELEASE_MESSAGE);
  for (const line of lines) {
    // A reservation that an interrupted consumption released already is not released twice.
    if (!posted('reserve', line) || posted('consume-release', line)) continue;
    await adjust_stock(
      {
        workspaceId,
        inventoryRecordId: line.inventory_id,
        type: 'Release',
        quantity: line.quantity,
        sourceId: work_order_source_id(prefix, 'release', line.id),
        notes: `Reservation released for ${label}`,
      },
      recorded,
    );
  }

  const releasedAt = next_release_time(record_text(data, 'inventory_released_at'));
  await update_module_record(
    workOrder.id,
    { ...data, inventory_reserved_at: '', inventory_released_at: releasedAt },
    workOrder.data_json,
  );
  return releasedAt;
}

/**
 * Uses every line not yet used (releasing its reservation first), completes the work order
 * and answers the time written to `inventory_consumed_at`.
 */
export async function consume_work_order_stock(workspaceId: string, workOrder: ModuleRecord): Promise<string> {
  const { data, lines, prefix, label } = read_work_order(workOrder);
  if (record_text(data, 'inventory_consumed_at')) throw new Error(ALREADY_CONSUMED_MESSAGE);
  if (lines.length === 0) throw new Error(NO_WORK_ORDER_LINES_MESSAGE);

  const movements = await work_order_movements(workspaceId, prefix, lines);
  const pending = unposted_work_order_lines(prefix, lines, movements, 'consume');
  assert_stock_sufficient(pending, 'on_hand', await line_items(workspaceId, pending));
  const recorded = movements_by_source(movements);
  for (const line of pending) {
    if (
      recorded.has(work_order_source_id(prefix, 'reserve', line.id)) &&
      !recorded.has(work_order_source_id(prefix, 'release', line.id))
    ) {
      await adjust_stock(
        {
          workspaceId,
          inventoryRecordId: line.inventory_id,
          type: 'Release',
          quantity: line.quantity,
          sourceId: work_order_source_id(prefix, 'consume-release', line.id),
          notes: `Released reservation before consumption for ${label}`,
        },
        recorded,
      );
    }
    await adjust_stock(
      {
        workspaceId,
        inventoryRecordId: line.inventory_id,
        type: 'Use',
        quantity: line.quantity,
        sourceId: work_order_source_id(prefix, 'consume', line.id),
        notes: `Used on ${label}`,
      },
      recorded,
    );
  }

  const consumedAt = now_iso();
  await update_module_record(
    workOrder.id,
    {
      ...data,
      status: 'Completed',
      ...parts_totals(lines),
      inventory_reserved_at: '',
      inventory_consumed_at: consumedAt,
    },
    workOrder.data_json,
  );
  return consumedAt;
}
