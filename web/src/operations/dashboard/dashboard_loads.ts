// Reads of the owner dashboard: what its figures can count of each module, read once for both
// panels. The store answers each module narrowed and reduced to the fields read (tasks and
// appointments counted by group), so the dashboard never reads a module whole.
import { count_module_records, data_revision, read_record_fields, summarize_records } from '../../data/store';
import { finish_in_turns, type Steps } from '../../data/work_in_turns';
import { DAY_MS, read_fields_steps, read_summary_steps } from './readings';
import type { DashboardInput } from './dashboard_input';

const TASK_FIELDS = ['status', 'stage', 'due_date'];
const INVOICE_FIELDS = ['status', 'stage', 'balance', 'amount', 'total', 'due_date', 'number', 'customer'];
const SALES_FIELDS = [
  'stage',
  'status',
  'next_follow_up',
  'follow_up_date',
  'follow_up',
  'value',
  'amount',
  'record',
  'lead',
  'name',
];
const INVENTORY_FIELDS = ['on_hand', 'reserved', 'reorder_point', 'item', 'name', 'sku'];
const WORK_ORDER_FIELDS = [
  'status',
  'scheduled',
  'technician',
  'inventory_lines_json',
  'inventory_reserved_at',
  'inventory_consumed_at',
  'number',
  'job',
];
const PURCHASE_ORDER_FIELDS = ['status', 'received_at', 'expected_date', 'line_items_json', 'lines_json', 'items_json'];

// Statuses whose records no figure of either panel counts (those both panels read as finished).
const FINISHED_TASKS = ['done', 'completed', 'closed'];
const SETTLED_INVOICES = ['paid', 'void', 'cancelled', 'canceled'];
const FINISHED_WORK_ORDERS = ['completed', 'closed', 'cancelled', 'canceled'];
const CLOSED_PURCHASE_ORDERS = ['received', 'cancelled', 'canceled'];

function days_before(now: Date, days: number): string {
  return new Date(now.getTime() - days * DAY_MS).toISOString();
}

/** What the dashboard's figures count of the business at `now`; fails as a whole when any read fails. */
export async function read_dashboard_input(workspace_id: string, now: Date): Promise<DashboardInput> {
  const [tasks, invoices, recent_invoices, leads, quotes, pipeline, calendar, inventory, work_orders, counts, orders] =
    await Promise.all([
      summarize_records(workspace_id, 'tasks', { group_by: TASK_FIELDS }, { status_not_in: FINISHED_TASKS }),
      read_record_fields(workspace_id, 'invoices', INVOICE_FIELDS, { status_not_in: SETTLED_INVOICES }),
      read_record_fields(workspace_id, 'invoices', [], { created_since: days_before(now, 7) }),
      read_record_fields(workspace_id, 'leads', SALES_FIELDS),
      read_record_fields(workspace_id, 'quotes', ['status', 'stage'], { created_since: days_before(now, 30) }),
      read_record_fields(workspace_id, 'pipeline', SALES_FIELDS),
      summarize_records(workspace_id, 'calendar', { group_by: ['date'] }),
      read_record_fields(workspace_id, 'inventory', INVENTORY_FIELDS),
      read_record_fields(workspace_id, 'work-orders', WORK_ORDER_FIELDS, { status_not_in: FINISHED_WORK_ORDERS }),
      count_module_records(workspace_id, ['work-orders']),
      read_record_fields(workspace_id, 'purchase-orders', PURCHASE_ORDER_FIELDS, {
        status_not_in: CLOSED_PURCHASE_ORDERS,
      }),
    ]);
  // Every module's rows are made read records a slice at a time: together they are thousands.
  return finish_in_turns(
    (function* (): Steps<DashboardInput> {
      return {
        tasks: yield* read_summary_steps(tasks, TASK_FIELDS),
        invoices: yield* read_fields_steps(invoices),
        recent_invoices: yield* read_fields_steps(recent_invoices),
        leads: yield* read_fields_steps(leads),
        quotes: yield* read_fields_steps(quotes),
        pipeline: yield* read_fields_steps(pipeline),
        calendar: yield* read_summary_steps(calendar, ['date']),
        inventory: yield* read_fields_steps(inventory),
        work_orders: yield* read_fields_steps(work_orders),
        has_work_orders: (counts['work-orders'] ?? 0) > 0,
        purchase_orders: yield* read_fields_steps(orders),
      };
    })(),
  );
}

/** What one read of the dashboard gave, and the moment it was read at. */
export interface DashboardRead {
  input: DashboardInput;
  at: Date;
}

// How long a read serves again while the business's data has not changed: long enough for the
// panels of one visit of the home page, short enough that dates move on between visits.
const SHARED_FOR_MS = 30_000;

const shared = new Map<string, { revision: string; read_at: number; read: Promise<DashboardRead> }>();

/**
 * The dashboard's read of a business, shared by its panels: a read on its way or made a moment
 * ago serves again while no write changed the business's data since it started.
 */
export function shared_dashboard_read(workspace_id: string): Promise<DashboardRead> {
  const revision = data_revision(workspace_id);
  const now = Date.now();
  const kept = shared.get(workspace_id);
  if (kept && kept.revision === revision && now - kept.read_at < SHARED_FOR_MS && now >= kept.read_at) return kept.read;
  const at = new Date(now);
  const read = read_dashboard_input(workspace_id, at).then((input) => ({ input, at }));
  shared.set(workspace_id, { revision, read_at: now, read });
  read.catch(() => {
    if (shared.get(workspace_id)?.read === read) shared.delete(workspace_id);
  });
  return read;
}

export const PULSE_LOAD_FAILED_PREFIX = "Business Pulse could not read this business's records: ";
export const CORRECTIVE_LOAD_FAILED_PREFIX = "The Corrective Action Center could not read this business's records: ";
export const PREPARE_FAILED = 'Ostrabel could not prepare this task.';
