// The Business Pulse: a business's records turned into headline figures, a ranked focus
// queue and a health score, by fixed rules. Pure; "now" is passed in.
import { record_text } from '../../data/catalogue/record_data';
import { format_money_whole } from '../../money/money_format';
import { parse_inventory_lines, type InventoryLine } from '../../commerce/inventory_lines';
import { quantity_text, round_quantity } from '../../commerce/stock_math';
import {
  DAY_MS,
  day_of,
  days_after,
  first_field,
  folded,
  folded_first,
  plural,
  pulse_amount,
  pulse_day,
  pulse_moment,
  remembered,
  type ReadRecord,
} from './readings';
import { open_purchase_order, purchase_order_lines } from './purchasing';
import { input_of_records, type DashboardInput, type RecordsByModule } from './dashboard_input';
import { each_in_steps, finish_at_once, type Steps } from '../../data/work_in_turns';
import { sorted_in_steps } from '../../data/list_steps';

export type { RecordsByModule } from './dashboard_input';

/** The modules the pulse reads. */
export const PULSE_MODULES = [
  'tasks',
  'invoices',
  'leads',
  'quotes',
  'pipeline',
  'calendar',
  'inventory',
  'work-orders',
  'purchase-orders',
] as const;
export type PulseModule = (typeof PULSE_MODULES)[number];

// Statuses the pulse reads as finished, each list compared trimmed and lower-cased.
const PULSE_TASK_FINISHED = new Set(['done', 'complete', 'completed', 'closed']);
const PULSE_INVOICE_SETTLED = new Set(['paid', 'void', 'cancelled', 'canceled']);
const PULSE_DEAL_INACTIVE = new Set(['won', 'lost', 'closed', 'cancelled', 'canceled']);
const PULSE_LEAD_SETTLED = new Set(['won', 'lost', 'closed', 'converted']);
// "Closed" is the technician's last stage of a work order: finished like "Completed".
const PULSE_WORK_ORDER_FINISHED = new Set(['completed', 'closed', 'cancelled', 'canceled']);
const WAITING_ON_PARTS = 'waiting on parts';

const STALE_AFTER_MS = 7 * DAY_MS;
const UPCOMING_WINDOW_MS = 72 * 60 * 60 * 1000;

export type FocusLevel = 'critical' | 'attention' | 'opportunity';

export interface FocusItem {
  id: string;
  level: FocusLevel;
  title: string;
  detail: string;
  moduleId: string;
  action: string;
  weight: number;
}

export type HealthBand = 'strong' | 'watch' | 'risk';

export interface BusinessPulse {
  openTasks: number;
  overdueTasks: number;
  dueToday: number;
  overdueInvoices: number;
  activeDeals: number;
  pipelineValue: number;
  staleLeads: number;
  upcomingEvents: number;
  hasInventory: boolean;
  lowStock: number;
  outOfStock: number;
  inventoryRisk: number;
  openPurchaseOrders: number;
  procurementGapItems: number;
  procurementGapUnits: number;
  incomingCoveredWorkOrders: number;
  arrivalRiskWorkOrders: number;
  hasWorkOrders: boolean;
  readyWorkOrders: number;
  workOrdersAtRisk: number;
  overdueWorkOrders: number;
  waitingOnParts: number;
  workOrdersWithShortages: number;
  upcomingIncomingWork: number;
  upcomingUnreadyWork: number;
  upcomingUnassignedWork: number;
  upcomingUnreservedWork: number;
  focusItems: FocusItem[];
  healthScore: number;
  healthBand: HealthBand;
  healthLabel: string;
}

/** Stock expected on an open purchase order line. */
interface IncomingEntry {
  quantity: number;
  /** The expected local day, null when the order has no readable expected date. */
  day: number | null;
}

/** Work-order readiness as the simulation leaves it. */
interface Readiness {
  readyWorkOrders: number;
  workOrdersAtRisk: number;
  overdueWorkOrders: number;
  waitingOnParts: number;
  workOrdersWithShortages: number;
  shortLines: number;
  incomingCoveredWorkOrders: number;
  arrivalRiskWorkOrders: number;
  upcomingIncomingWork: number;
  upcomingUnreadyWork: number;
  upcomingUnassignedWork: number;
  upcomingUnreservedWork: number;
}

interface OpenWorkOrder {
  data: ReadRecord['data'];
  scheduled: number | null;
  lines: InventoryLine[];
  reserved: boolean;
}

/** Ascending order with the missing values last. */
function nulls_last(a: number | null, b: number | null): number {
  if (a === null || b === null) return a === b ? 0 : a === null ? 1 : -1;
  return a - b;
}

function add_to(map: Map<string, number>, key: string, quantity: number): void {
  map.set(key, round_quantity((map.get(key) ?? 0) + quantity));
}

/** Available stock per item: max(0, on hand − reserved). */
function* available_by_item(inventory: readonly ReadRecord[]): Steps<Map<string, number>> {
  const available = new Map<string, number>();
  yield* each_in_steps(inventory, (item) => {
    const on_hand = pulse_amount(record_text(item.data, 'on_hand'));
    const reserved = pulse_amount(record_text(item.data, 'reserved'));
    available.set(item.id, Math.max(0, round_quantity(on_hand - reserved)));
  });
  return available;
}

/** Quantities on open orders per item, and the incoming entries per item in expected order (undated last). */
function* incoming_stock(orders: readonly ReadRecord[], day_of_text: (text: string) => number | null) {
  const on_order = new Map<string, number>();
  const incoming = new Map<string, IncomingEntry[]>();
  let open_orders = 0;
  yield* each_in_steps(orders, (order) => {
    if (!open_purchase_order(order.data)) return;
    open_orders += 1;
    const day = day_of_text(record_text(order.data, 'expected_date'));
    for (const line of purchase_order_lines(order.data, false)) {
      add_to(on_order, line.inventory_id, line.quantity);
      let entries = incoming.get(line.inventory_id);
      if (!entries) incoming.set(line.inventory_id, (entries = []));
      entries.push({ quantity: line.quantity, day });
    }
  });
  for (const entries of incoming.values()) entries.sort((a, b) => nulls_last(a.day, b.day));
  return { on_order, incoming, open_orders };
}

function* open_work_orders(
  orders: readonly ReadRecord[],
  moment_of_text: (text: string) => number | null,
): Steps<OpenWorkOrder[]> {
  const open: OpenWorkOrder[] = [];
  yield* each_in_steps(orders, (order) => {
    const data = order.data;
    if (record_text(data, 'inventory_consumed_at').trim() !== '') return;
    if (PULSE_WORK_ORDER_FINISHED.has(folded(data, 'status'))) return;
    open.push({
      data,
      scheduled: moment_of_text(record_text(data, 'scheduled')),
      lines: parse_inventory_lines(record_text(data, 'inventory_lines_json')),
      reserved: record_text(data, 'inventory_reserved_at').trim() !== '',
    });
  });
  // Stable: equal times keep the stored order; unreadable times go last.
  return yield* sorted_in_steps(open, (a, b) => nulls_last(a.scheduled, b.scheduled));
}

/**
 * Walks the open work orders in scheduled order with one running copy of each item's
 * available stock and of its incoming entries: earlier work takes stock first.
 */
function* simulate_readiness(
  orders: readonly OpenWorkOrder[],
  available: ReadonlyMap<string, number>,
  incoming: ReadonlyMap<string, readonly IncomingEntry[]>,
  now: number,
): Steps<Readiness> {
  const stock = new Map(available);
  const left = new Map<string, IncomingEntry[]>();
  for (const [item, entries] of incoming)
    left.set(
      item,
      entries.map((entry) => ({ ...entry })),
    );
  const result: Readiness = {
    readyWorkOrders: 0,
    workOrdersAtRisk: 0,
    overdueWorkOrders: 0,
    waitingOnParts: 0,
    workOrdersWithShortages: 0,
    shortLines: 0,
    incomingCoveredWorkOrders: 0,
    arrivalRiskWorkOrders: 0,
    upcomingIncomingWork: 0,
    upcomingUnreadyWork: 0,
    upcomingUnassignedWork: 0,
    upcomingUnreservedWork: 0,
  };
  yield* each_in_steps(orders, (order) => {
    const waiting = folded(order.data, 'status') === WAITING_ON_PARTS;
    const past = order.scheduled !== null && order.scheduled < now;
    const upcoming = order.scheduled !== null && order.scheduled >= now && order.scheduled <= now + UPCOMING_WINDOW_MS;
    const unassigned = record_text(order.data, 'technician').trim() === '';
    const latest_day = order.scheduled === null ? null : day_of(order.scheduled);
    let short = false;
    let covered_by_incoming = false;
    let beyond_stock = false;
    let arrival_risk = false;
    if (!order.reserved) {
      for (const line of order.lines) {
        const item = line.inventory_id;
        let need = line.quantity;
        const from_stock = Math.min(need, stock.get(item) ?? 0);
        if (from_stock > 0) {
          stock.set(item, round_quantity((stock.get(item) ?? 0) - from_stock));
          need = round_quantity(need - from_stock);
        }
        if (need <= 0) continue;
        beyond_stock = true;
        const entries = left.get(item) ?? [];
        for (const entry of entries) {
          if (need <= 0) break;
          if (entry.quantity <= 0) continue;
          if (latest_day !== null && (entry.day === null || entry.day > latest_day)) continue;
          const taken = Math.min(need, entry.quantity);
          entry.quantity = round_quantity(entry.quantity - taken);
          need = round_quantity(need - taken);
          covered_by_incoming = true;
        }
        if (need > 0) {
          short = true;
          result.shortLines += 1;
          if (entries.some((entry) => entry.quantity > 0)) arrival_risk = true;
        }
      }
    }
    const parts_not_reserved =
      order.lines.length > 0 && !order.reserved && !short && !covered_by_incoming && !beyond_stock;
    if (waiting) result.waitingOnParts += 1;
    if (past) result.overdueWorkOrders += 1;
    if (short) result.workOrdersWithShortages += 1;
    if (covered_by_incoming && !short) result.incomingCoveredWorkOrders += 1;
    if (arrival_risk) result.arrivalRiskWorkOrders += 1;
    if (upcoming && unassigned) result.upcomingUnassignedWork += 1;
    if (upcoming && parts_not_reserved) result.upcomingUnreservedWork += 1;
    if (upcoming && covered_by_incoming && !short) result.upcomingIncomingWork += 1;
    const upcoming_unready = upcoming && (unassigned || parts_not_reserved || waiting || short || covered_by_incoming);
    if (upcoming_unready) result.upcomingUnreadyWork += 1;
    const at_risk = past || waiting || short || upcoming_unready;
    if (at_risk) result.workOrdersAtRisk += 1;
    else if (!unassigned && (order.lines.length === 0 || order.reserved)) result.readyWorkOrders += 1;
  });
  return result;
}

function verb_count(count: number, singular: string, plural_form: string): string {
  return `${count} ${count === 1 ? singular : plural_form}`;
}

interface FocusFigures {
  overdueInvoiceSum: number;
  currency: string;
  shortLines: number;
}

function focus_items(pulse: PulseCounts, extra: FocusFigures): FocusItem[] {
  const items: FocusItem[] = [];
  const add = (count: number, item: FocusItem) => {
    if (count > 0) items.push(item);
  };
  add(pulse.overdueInvoices, {
    id: 'overdue-invoices',
    level: 'critical',
    weight: 100,
    title: `Collect ${format_money_whole(extra.overdueInvoiceSum, extra.currency)} in overdue invoices`,
    detail: `${plural(pulse.overdueInvoices, 'invoice')} are past due and still show a balance.`,
    moduleId: 'invoices',
    action: 'Review invoices',
  });
  add(pulse.procurementGapItems, {
    id: 'procurement-gap',
    level: 'critical',
    weight: 99,
    title: `${plural(pulse.procurementGapItems, 'inventory item')} still need purchasing`,
    detail: `${quantity_text(pulse.procurementGapUnits)} units remain uncovered after all current available stock and quantities on open purchase orders are counted.`,
    moduleId: 'purchase-orders',
    action: 'Open planner',
  });
  const arrival =
    pulse.arrivalRiskWorkOrders > 0
      ? ` ${verb_count(pulse.arrivalRiskWorkOrders, 'work order has', 'work orders have')} stock on order, but arrival is late or unconfirmed for the scheduled date.`
      : '';
  add(pulse.workOrdersWithShortages, {
    id: 'material-timing-risk',
    level: 'critical',
    weight: 97,
    title: `${verb_count(pulse.workOrdersWithShortages, 'work order has', 'work orders have')} material timing risk`,
    detail: `${plural(extra.shortLines, 'required part line')} are not covered by stock or purchase orders expected by their scheduled work dates.${arrival}`,
    moduleId: 'purchase-orders',
    action: 'Check POs',
  });
  add(pulse.outOfStock, {
    id: 'out-of-stock',
    level: 'critical',
    weight: 95,
    title: `${verb_count(pulse.outOfStock, 'inventory item is', 'inventory items are')} out of stock`,
    detail: 'Reorder or receive stock before shortages delay a sale, job, or customer commitment.',
    moduleId: 'inventory',
    action: 'Open inventory',
  });
  add(pulse.overdueWorkOrders, {
    id: 'overdue-work-orders',
    level: 'critical',
    weight: 93,
    title: `${plural(pulse.overdueWorkOrders, 'work order')} passed the scheduled time`,
    detail: 'These field commitments are still open after their scheduled start time.',
    moduleId: 'work-orders',
    action: 'Resolve work',
  });
  add(pulse.overdueTasks, {
    id: 'overdue-tasks',
    level: 'critical',
    weight: 90,
    title: `${plural(pulse.overdueTasks, 'overdue task')} need attention`,
    detail: 'Clear delayed work before it turns into missed customer commitments.',
    moduleId: 'tasks',
    action: 'Open tasks',
  });
  add(pulse.upcomingIncomingWork, {
    id: 'incoming-work',
    level: 'attention',
    weight: 89,
    title: `${verb_count(pulse.upcomingIncomingWork, 'upcoming work order depends', 'upcoming work orders depend')} on incoming stock`,
    detail:
      'Open purchase orders are expected to cover the material demand, but the parts still need to arrive before the work can be fully ready.',
    moduleId: 'purchase-orders',
    action: 'Check arrivals',
  });
  const unready_parts = [
    pulse.upcomingUnassignedWork > 0 ? `${pulse.upcomingUnassignedWork} unassigned` : '',
    pulse.upcomingUnreservedWork > 0 ? `${pulse.upcomingUnreservedWork} without reserved parts` : '',
    pulse.waitingOnParts > 0 ? `${pulse.waitingOnParts} waiting on parts` : '',
  ].filter((part) => part !== '');
  add(pulse.upcomingUnreadyWork, {
    id: 'upcoming-unready-work',
    level: 'attention',
    weight: 88,
    title: `${verb_count(pulse.upcomingUnreadyWork, 'upcoming work order is', 'upcoming work orders are')} not fully ready`,
    detail: `${unready_parts.length > 0 ? unready_parts.join(' · ') : 'Review technician assignment, purchasing, and material readiness'} before work scheduled in the next 72 hours.`,
    moduleId: 'work-orders',
    action: 'Prepare work',
  });
  add(pulse.lowStock, {
    id: 'low-stock',
    level: 'attention',
    weight: 82,
    title: `${plural(pulse.lowStock, 'inventory item')} reached the reorder point`,
    detail: 'Review supplier and purchasing needs before available stock reaches zero.',
    moduleId: 'purchase-orders',
    action: 'Review purchasing',
  });
  add(pulse.staleLeads, {
    id: 'stale-leads',
    level: 'attention',
    weight: 75,
    title: `Follow up with ${plural(pulse.staleLeads, 'stalled lead')}`,
    detail: 'These opportunities have an overdue follow-up or no recent activity.',
    moduleId: 'leads',
    action: 'Work leads',
  });
  add(pulse.dueToday, {
    id: 'due-today',
    level: 'attention',
    weight: 65,
    title: `${plural(pulse.dueToday, 'task')} due today`,
    detail: 'Finish today’s commitments before the end of the workday.',
    moduleId: 'tasks',
    action: 'See today',
  });
  add(pulse.pipelineValue > 0 ? 1 : 0, {
    id: 'pipeline-opportunity',
    level: 'opportunity',
    weight: 45,
    title: `${format_money_whole(pulse.pipelineValue, extra.currency)} currently in the pipeline`,
    detail: `${plural(pulse.activeDeals, 'active opportunity', 'active opportunities')} could turn into revenue.`,
    moduleId: 'pipeline',
    action: 'Move deals',
  });
  add(pulse.upcomingEvents, {
    id: 'upcoming-events',
    level: 'opportunity',
    weight: 35,
    title: `${plural(pulse.upcomingEvents, 'event')} in the next 7 days`,
    detail: 'Review the upcoming schedule and make sure the team is prepared.',
    moduleId: 'calendar',
    action: 'Open calendar',
  });
  return items.sort((a, b) => b.weight - a.weight);
}

/** The score (30 to 100), its band and label, from the counts of problems and strengths. */
export function pulse_health(
  pulse: Pick<
    BusinessPulse,
    | 'overdueTasks'
    | 'overdueInvoices'
    | 'staleLeads'
    | 'lowStock'
    | 'outOfStock'
    | 'procurementGapItems'
    | 'workOrdersWithShortages'
    | 'arrivalRiskWorkOrders'
    | 'overdueWorkOrders'
    | 'upcomingUnreadyWork'
    | 'activeDeals'
    | 'upcomingEvents'
    | 'readyWorkOrders'
    | 'incomingCoveredWorkOrders'
  >,
): { healthScore: number; healthBand: HealthBand; healthLabel: string } {
  const penalty = Math.min(
    70,
    6 * pulse.overdueTasks +
      9 * pulse.overdueInvoices +
      4 * pulse.staleLeads +
      2 * pulse.lowStock +
      5 * pulse.outOfStock +
      4 * pulse.procurementGapItems +
      5 * pulse.workOrdersWithShortages +
      2 * pulse.arrivalRiskWorkOrders +
      7 * pulse.overdueWorkOrders +
      3 * pulse.upcomingUnreadyWork,
  );
  const bonus = Math.min(
    10,
    2 * pulse.activeDeals + pulse.upcomingEvents + pulse.readyWorkOrders + pulse.incomingCoveredWorkOrders,
  );
  const score = Math.max(30, Math.min(100, 90 - penalty + bonus));
  if (score >= 80) return { healthScore: score, healthBand: 'strong', healthLabel: 'Strong' };
  if (score >= 60) return { healthScore: score, healthBand: 'watch', healthLabel: 'Needs attention' };
  return { healthScore: score, healthBand: 'risk', healthLabel: 'At risk' };
}

/** The pulse of a business from the records of its nine modules. */
export function business_pulse_model(
  records: RecordsByModule,
  currency: string,
  now: Date = new Date(),
): BusinessPulse {
  return pulse_of_input(input_of_records(records), currency, now);
}

/** The pulse's counts: everything but its focus items and health, which are worked out from them. */
export type PulseCounts = Omit<BusinessPulse, 'focusItems' | 'healthScore' | 'healthBand' | 'healthLabel'>;

/** What the pulse counts of a read, before the currency is known: its texts name amounts. */
export interface PulseTally {
  counts: PulseCounts;
  /** The focus items' figures besides the counts. */
  overdueInvoiceSum: number;
  shortLines: number;
}

/** The pulse of a business from what the dashboard read of its modules. */
export function pulse_of_input(input: DashboardInput, currency: string, now: Date): BusinessPulse {
  return pulse_of_tally(finish_at_once(pulse_tally_steps(input, now)), currency);
}

/** The pulse of its counts, its focus items' texts in the currency. */
export function pulse_of_tally({ counts, overdueInvoiceSum, shortLines }: PulseTally, currency: string): BusinessPulse {
  return {
    ...counts,
    focusItems: focus_items(counts, { overdueInvoiceSum, currency, shortLines }),
    ...pulse_health(counts),
  };
}

/** The pulse's counts of what the dashboard read, worked out in steps that may be cut. */
export function* pulse_tally_steps(input: DashboardInput, now: Date): Steps<PulseTally> {
  const at = now.getTime();
  const today = day_of(now);
  const day_of_text = remembered(pulse_day);

  let openTasks = 0;
  let overdueTasks = 0;
  let dueToday = 0;
  yield* each_in_steps(input.tasks, (task) => {
    if (PULSE_TASK_FINISHED.has(folded(task.data, 'status'))) return;
    openTasks += task.count;
    const due = day_of_text(record_text(task.data, 'due_date'));
    if (due === null) return;
    if (due < today) overdueTasks += task.count;
    else if (due === today) dueToday += task.count;
  });

  let overdueInvoices = 0;
  let overdueInvoiceSum = 0;
  yield* each_in_steps(input.invoices, (invoice) => {
    if (PULSE_INVOICE_SETTLED.has(folded(invoice.data, 'status'))) return;
    const amount = pulse_amount(first_field(invoice.data, 'balance', 'amount', 'total'));
    const due = day_of_text(record_text(invoice.data, 'due_date'));
    if (amount > 0 && due !== null && due < today) {
      overdueInvoices += 1;
      overdueInvoiceSum += amount;
    }
  });

  let activeDeals = 0;
  let pipelineValue = 0;
  yield* each_in_steps(input.pipeline, (deal) => {
    if (PULSE_DEAL_INACTIVE.has(folded_first(deal.data, 'stage', 'status'))) return;
    activeDeals += 1;
    pipelineValue += pulse_amount(first_field(deal.data, 'value', 'amount'));
  });

  let staleLeads = 0;
  yield* each_in_steps(input.leads, (lead) => {
    if (PULSE_LEAD_SETTLED.has(folded_first(lead.data, 'stage', 'status'))) return;
    const follow_up = day_of_text(record_text(lead.data, 'next_follow_up'));
    const updated = Date.parse(lead.updated_at);
    if ((follow_up !== null && follow_up < today) || (Number.isFinite(updated) && at - updated > STALE_AFTER_MS)) {
      staleLeads += 1;
    }
  });

  const week_end = days_after(now, 7);
  let upcomingEvents = 0;
  yield* each_in_steps(input.calendar, (event) => {
    const day = day_of_text(record_text(event.data, 'date'));
    if (day !== null && day >= today && day < week_end) upcomingEvents += event.count;
  });

  const inventory = input.inventory;
  const available = yield* available_by_item(inventory);
  let lowStock = 0;
  let outOfStock = 0;
  yield* each_in_steps(inventory, (item) => {
    const left = available.get(item.id) ?? 0;
    const reorder_point = pulse_amount(record_text(item.data, 'reorder_point'));
    if (left === 0) outOfStock += 1;
    else if (left <= reorder_point) lowStock += 1;
  });

  const { on_order, incoming, open_orders } = yield* incoming_stock(input.purchase_orders, day_of_text);
  const open = yield* open_work_orders(input.work_orders, remembered(pulse_moment));

  const demand = new Map<string, number>();
  yield* each_in_steps(open, (order) => {
    if (order.reserved) return;
    for (const line of order.lines) add_to(demand, line.inventory_id, line.quantity);
  });
  let procurementGapItems = 0;
  let procurementGapUnits = 0;
  for (const [item, needed] of demand) {
    const gap = round_quantity(needed - (available.get(item) ?? 0) - (on_order.get(item) ?? 0));
    if (gap > 0) {
      procurementGapItems += 1;
      procurementGapUnits = round_quantity(procurementGapUnits + gap);
    }
  }

  const readiness = yield* simulate_readiness(open, available, incoming, at);
  const { shortLines, ...work } = readiness;
  const counts: PulseCounts = {
    openTasks,
    overdueTasks,
    dueToday,
    overdueInvoices,
    activeDeals,
    pipelineValue,
    staleLeads,
    upcomingEvents,
    hasInventory: inventory.length > 0,
    lowStock,
    outOfStock,
    inventoryRisk: lowStock + outOfStock,
    openPurchaseOrders: open_orders,
    procurementGapItems,
    procurementGapUnits,
    hasWorkOrders: input.has_work_orders,
    ...work,
  };
  return { counts, overdueInvoiceSum, shortLines };
}
