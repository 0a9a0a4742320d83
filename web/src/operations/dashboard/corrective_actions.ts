// The Corrective Action Center: the business's problems, each explained with a likely cause
// and a recommended fix, and for most a follow-up task the owner can prepare. Pure.
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { format_money_whole } from '../../money/money_format';
import { parse_inventory_lines } from '../../commerce/inventory_lines';
import { parse_stock_number, round_quantity } from '../../commerce/stock_math';
import { input_of_records, type DashboardInput, type RecordsByModule } from './dashboard_input';
import { open_purchase_order, purchase_order_lines } from './purchasing';
import { each_in_steps, finish_at_once, kept_in_steps, type Steps } from '../../data/work_in_turns';
import { sorted_in_steps } from '../../data/list_steps';
import {
  DAY_MS,
  calendar_days_between,
  corrective_amount,
  corrective_day,
  day_of,
  first_field,
  folded,
  plural,
  pulse_moment,
  record_count,
  remembered,
  type ReadRecord,
} from './readings';

export const CORRECTIVE_MODULES = [
  'tasks',
  'invoices',
  'leads',
  'pipeline',
  'inventory',
  'work-orders',
  'purchase-orders',
] as const;

export type CorrectiveLevel = 'critical' | 'attention';

export interface CorrectiveAction {
  id: string;
  level: CorrectiveLevel;
  title: string;
  cause: string;
  recommendation: string;
  /** The page "Review" opens. */
  moduleId: string;
  sourceModuleId: string;
  sourceRecordId: string;
  /** Absent for the overdue-task queue, which prepares no task. */
  taskTitle?: string;
  taskPriority?: 'Urgent' | 'High';
  dueDays?: number;
}

export interface CorrectiveActions {
  actions: CorrectiveAction[];
  critical: number;
  attention: number;
}

// What the Corrective Action Center reads as closed, status (or stage), trimmed and lower-cased.
const CORRECTIVE_CLOSED = new Set([
  'paid',
  'done',
  'completed',
  'closed',
  'won',
  'lost',
  'void',
  'cancelled',
  'canceled',
  'converted',
]);
// "Closed" is the technician's last stage of a work order: finished like "Completed".
const CORRECTIVE_WORK_ORDER_FINISHED = new Set(['completed', 'closed', 'cancelled', 'canceled']);
const READINESS_WINDOW_MS = 72 * 60 * 60 * 1000;
const STALE_AFTER_MS = 7 * DAY_MS;
const OVERDUE_QUEUE_MINIMUM = 3;

type Draft = Omit<CorrectiveAction, 'taskPriority' | 'dueDays'>;
type DayReader = (text: string) => number | null;

function is_closed(data: RecordData): boolean {
  return CORRECTIVE_CLOSED.has(folded(data, 'status')) || CORRECTIVE_CLOSED.has(folded(data, 'stage'));
}

function* largest<T>(entries: readonly T[], amount: (entry: T) => number, count: number): Steps<T[]> {
  return (yield* sorted_in_steps(entries, (a, b) => amount(b) - amount(a))).slice(0, count);
}

function* collections(
  invoices: readonly ReadRecord[],
  currency: string,
  today: number,
  day: DayReader,
): Steps<Draft[]> {
  const overdue: { invoice: ReadRecord; amount: number; days: number }[] = [];
  yield* each_in_steps(invoices, (invoice) => {
    if (is_closed(invoice.data)) return;
    const amount = corrective_amount(first_field(invoice.data, 'balance', 'total', 'amount'));
    const due = day(record_text(invoice.data, 'due_date'));
    if (amount > 0 && due !== null && due < today) {
      overdue.push({ invoice, amount, days: calendar_days_between(due, today) });
    }
  });
  return (yield* largest(overdue, (entry) => entry.amount, 2)).map(({ invoice, amount, days }) => {
    const name = first_field(invoice.data, 'number', 'customer') || 'invoice';
    return {
      id: `invoice:${invoice.id}:collection`,
      level: days >= 30 ? 'critical' : 'attention',
      title:
        amount === 0
          ? `${name} is overdue`
          : `${name} is overdue with ${format_money_whole(amount, currency)} outstanding`,
      cause:
        days === 0
          ? 'The invoice due date has passed and an unpaid balance remains.'
          : `The invoice due date has passed by ${plural(days, 'day')} and an unpaid balance remains.`,
      recommendation:
        'Review payment status, confirm the customer received the invoice, then schedule a collection follow-up.',
      moduleId: 'invoices',
      sourceModuleId: 'invoices',
      sourceRecordId: invoice.id,
      taskTitle: `Collect overdue invoice: ${name}`,
    };
  });
}

function* sales(
  pipeline: readonly ReadRecord[],
  leads: readonly ReadRecord[],
  today: number,
  now: number,
  day: DayReader,
): Steps<Draft[]> {
  const stalled: { record: ReadRecord; module: string; value: number; overdue: number; idle: number }[] = [];
  const consider = (record: ReadRecord, module: string) => {
    if (is_closed(record.data)) return;
    const follow_up = day(first_field(record.data, 'next_follow_up', 'follow_up_date', 'follow_up'));
    const touched = Date.parse(record.updated_at || record.created_at);
    const follow_up_overdue = follow_up !== null && follow_up < today;
    const untouched = Number.isFinite(touched) && now - touched > STALE_AFTER_MS;
    if (!follow_up_overdue && !untouched) return;
    stalled.push({
      record,
      module,
      value: corrective_amount(first_field(record.data, 'value', 'amount')),
      overdue: follow_up_overdue && follow_up !== null ? calendar_days_between(follow_up, today) : 0,
      idle: Number.isFinite(touched) ? Math.max(0, Math.floor((now - touched) / DAY_MS)) : 0,
    });
  };
  yield* each_in_steps(pipeline, (record) => consider(record, 'pipeline'));
  yield* each_in_steps(leads, (record) => consider(record, 'leads'));
  return (yield* largest(stalled, (entry) => entry.value, 2)).map(({ record, module, overdue, idle }) => {
    const name = first_field(record.data, 'record', 'lead', 'name') || 'Sales opportunity';
    return {
      id: `sales:${record.id}:follow-up`,
      level: overdue >= 7 || idle >= 14 ? 'critical' : 'attention',
      title: `${name} needs a next sales step`,
      cause:
        overdue > 0
          ? `The planned follow-up is ${plural(overdue, 'day')} overdue.`
          : `The opportunity has not been updated for ${idle} days.`,
      recommendation: 'Re-engage the customer, confirm the decision path, and record the next follow-up date.',
      moduleId: module,
      sourceModuleId: module,
      sourceRecordId: record.id,
      taskTitle: `Sales follow-up: ${name}`,
    };
  });
}

function* work_readiness(orders: readonly ReadRecord[], now: number): Steps<Draft[]> {
  const drafts: Draft[] = [];
  yield* each_in_steps(orders, (order) => {
    const data = order.data;
    if (CORRECTIVE_WORK_ORDER_FINISHED.has(folded(data, 'status'))) return;
    if (record_text(data, 'inventory_consumed_at').trim() !== '') return;
    const scheduled = pulse_moment(record_text(data, 'scheduled'));
    if (scheduled === null || scheduled > now + READINESS_WINDOW_MS) return;
    const reasons: string[] = [];
    if (record_text(data, 'technician').trim() === '') reasons.push('no technician is assigned');
    const unreserved =
      parse_inventory_lines(record_text(data, 'inventory_lines_json')).length > 0 &&
      record_text(data, 'inventory_reserved_at').trim() === '';
    if (unreserved) reasons.push('required parts are not reserved');
    if (reasons.length === 0) return;
    const name = first_field(data, 'number', 'job') || 'Work order';
    drafts.push({
      id: `work-order:${order.id}:readiness`,
      level: scheduled < now ? 'critical' : 'attention',
      title: `${name} is not ready for scheduled work`,
      cause: `The work order is near its scheduled time and ${reasons.join(' and ')}.`,
      recommendation: 'Resolve assignment and material readiness before the crew reaches the job.',
      moduleId: 'work-orders',
      sourceModuleId: 'work-orders',
      sourceRecordId: order.id,
      taskTitle: `Make ${name} ready for work`,
    });
  });
  return drafts;
}

function* replenishment(inventory: readonly ReadRecord[], orders: readonly ReadRecord[]): Steps<Draft[]> {
  const on_order = new Map<string, number>();
  yield* each_in_steps(orders, (order) => {
    if (!open_purchase_order(order.data)) return;
    for (const line of purchase_order_lines(order.data, true)) {
      on_order.set(line.inventory_id, round_quantity((on_order.get(line.inventory_id) ?? 0) + line.quantity));
    }
  });
  const drafts: Draft[] = [];
  yield* each_in_steps(inventory, (item) => {
    const data = item.data;
    const available = Math.max(
      0,
      round_quantity(
        parse_stock_number(record_text(data, 'on_hand')) - parse_stock_number(record_text(data, 'reserved')),
      ),
    );
    const reorder_point = Math.max(0, parse_stock_number(record_text(data, 'reorder_point')));
    const ordered = on_order.get(item.id) ?? 0;
    if (available > 0 && available > reorder_point) return;
    if (ordered > 0 && available + ordered > reorder_point) return;
    const name = first_field(data, 'item', 'name', 'sku') || 'Inventory item';
    drafts.push({
      id: `inventory:${item.id}:replenish`,
      level: available === 0 ? 'critical' : 'attention',
      title: `${name} needs replenishment`,
      cause: `${available === 0 ? 'Available stock is zero' : 'Available stock is at or below the reorder point'} and open purchasing does not fully cover the risk.`,
      recommendation:
        'Review the purchasing plan, confirm demand, and prepare the required purchase order before work is delayed.',
      moduleId: 'purchase-orders',
      sourceModuleId: 'inventory',
      sourceRecordId: item.id,
      taskTitle: `Review replenishment: ${name}`,
    });
  });
  return drafts;
}

function* overdue_task_queue(tasks: readonly ReadRecord[], today: number, day: DayReader): Steps<Draft[]> {
  const overdue = record_count(
    yield* kept_in_steps(tasks, (task) => {
      if (is_closed(task.data)) return false;
      const due = day(record_text(task.data, 'due_date'));
      return due !== null && due < today;
    }),
  );
  if (overdue < OVERDUE_QUEUE_MINIMUM) return [];
  return [
    {
      id: 'tasks:overdue:queue',
      level: 'attention',
      title: `${overdue} tasks are overdue`,
      cause: 'Execution commitments are accumulating faster than they are being completed or rescheduled.',
      recommendation: 'Review owners and dates, close finished work, and explicitly reschedule anything still valid.',
      moduleId: 'tasks',
      sourceModuleId: 'tasks',
      sourceRecordId: 'overdue-queue',
    },
  ];
}

export function corrective_actions_model(
  records: RecordsByModule,
  currency: string,
  now: Date = new Date(),
): CorrectiveActions {
  return corrective_of_input(input_of_records(records), currency, now);
}

/** The corrective actions from what the dashboard read of the business's modules. */
export function corrective_of_input(input: DashboardInput, currency: string, now: Date): CorrectiveActions {
  return finish_at_once(corrective_steps(input, currency, now));
}

/** `corrective_of_input` in steps that may be cut. */
export function* corrective_steps(input: DashboardInput, currency: string, now: Date): Steps<CorrectiveActions> {
  const at = now.getTime();
  const today = day_of(now);
  const day = remembered(corrective_day);
  const drafts = [
    ...(yield* collections(input.invoices, currency, today, day)),
    ...(yield* sales(input.pipeline, input.leads, today, at, day)),
    ...(yield* work_readiness(input.work_orders, at)),
    ...(yield* replenishment(input.inventory, input.purchase_orders)),
    ...(yield* overdue_task_queue(input.tasks, today, day)),
  ];
  // Critical first; the order above stays within a level.
  const ordered = [
    ...drafts.filter((draft) => draft.level === 'critical'),
    ...drafts.filter((draft) => draft.level === 'attention'),
  ];
  const actions = ordered.map((draft): CorrectiveAction =>
    draft.taskTitle === undefined
      ? draft
      : { ...draft, taskPriority: draft.level === 'critical' ? 'Urgent' : 'High', dueDays: 0 },
  );
  return {
    actions,
    critical: actions.filter((action) => action.level === 'critical').length,
    attention: actions.filter((action) => action.level === 'attention').length,
  };
}
