// "Apply reviewed work": the operational changes of an approved report, prepared as a plan the
// user reviews, confirmed, then advanced one step per request (consume the work order's parts,
// complete the work order, prepare its draft invoice, complete the job, create the follow-up).
// Each finished step is saved with its time, so an interrupted hand-off resumes after it, and
// every step is itself safe to repeat (stock moves under fixed source ids, records are found
// before they are created).
import type pg from 'pg';
import { ApiError } from '../errors.js';
import { bad_request, conflict } from '../company/request.js';
import { require_editor, type Caller } from './access.js';
import { ensure_follow_up_task, type CommandHandler, type CommandInput } from './commands.js';
import { field, record_of, type RecordData } from './records.js';
import { check_revision, load_report, save_report, type ReportRow } from './store.js';

export const ACTIONS = ['stock', 'work_order', 'invoice', 'job', 'follow_up'] as const;
export type Action = (typeof ACTIONS)[number];

export const NOT_APPROVED = 'Approve the report before applying its work.';
export const CHOOSE_ACTIONS = 'Choose at least one change to prepare.';
export const ALREADY_CONFIRMED = 'This operation was already confirmed. Check saved progress to continue it.';
export const NO_OPERATION = 'Prepare and review the operational changes first.';
export const NOT_IN_REVIEW = 'This operation is not waiting for review. Check saved progress.';
export const NOT_READY = 'This operation is not ready to continue. Check saved progress.';
export const STALE_OPERATION = 'The saved operation changed. Check saved progress before retrying.';
export const CONFIRM_REVIEW = 'Confirm that you reviewed the quantities, prices and selected changes.';
export const NO_WORK_ORDER = 'This report has no linked work order. Choose changes that do not need one.';
export const NO_PARTS = 'The saved work order has no parts to consume.';
export const NO_FOLLOW_UP = 'This report has no recommended follow-up to create.';
export const PARTS_CHANGED = "The work order's parts changed after review. Prepare the preview again and review it.";
export const WORK_ORDER_GONE = 'The work order of this report no longer exists.';
export const JOB_GONE = 'The job of this report no longer exists.';

interface Part {
  id: string;
  inventory_id: string;
  sku: string;
  item: string;
  quantity: number;
  stock_unit: string;
  unit_price: number;
}

interface Plan {
  actions: Record<Action, boolean>;
  job_number: string;
  work_order_number: string;
  parts: Part[];
  parts_total: string;
  currency: string;
  work_performed: string;
  follow_up: string;
}

interface OperationRow {
  report_id: string;
  workspace_id: string;
  revision: number;
  status: 'review' | 'ready' | 'completed' | 'needs_review';
  plan: Plan;
  steps: Partial<Record<Action, { completed_at: string }>>;
  reviewed_at: Date | null;
  error: string;
}

export function operation_json(row: OperationRow): Record<string, unknown> {
  return {
    report_id: row.report_id,
    workspace_id: row.workspace_id,
    revision: row.revision,
    status: row.status,
    reviewed_at: row.reviewed_at ? row.reviewed_at.toISOString() : null,
    error: row.error,
    plan: { ...row.plan, parts: row.plan.parts.map(({ inventory_id: _i, ...part }) => part) },
    // The finished steps in the order they run (the stored object keeps no order).
    steps: Object.fromEntries(ACTIONS.filter((a) => row.steps[a]).map((a) => [a, row.steps[a]])),
  };
}

const number_of = (value: unknown) => {
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : 0;
};

/** The parts lines a work order holds now (only lines with an item and a quantity above 0). */
async function work_order_parts(client: pg.ClientBase, business: string, order: RecordData): Promise<Part[]> {
  let lines: unknown;
  try {
    lines = JSON.parse(field(order, 'inventory_lines_json') || '[]');
  } catch {
    lines = [];
  }
  const parts: Part[] = [];
  for (const line of Array.isArray(lines) ? lines : []) {
    if (!line || typeof line !== 'object') continue;
    const l = line as Record<string, unknown>;
    const inventory_id = typeof l.inventory_id === 'string' ? l.inventory_id : '';
    const quantity = number_of(l.quantity);
    if (!inventory_id || quantity <= 0 || typeof l.id !== 'string') continue;
    const item = await record_of(client, business, 'inventory', inventory_id);
    parts.push({
      id: l.id,
      inventory_id,
      sku: typeof l.sku === 'string' ? l.sku : field(item?.data ?? {}, 'sku'),
      item: typeof l.item === 'string' ? l.item : field(item?.data ?? {}, 'item'),
      quantity,
      stock_unit:
        field(item?.data ?? {}, 'unit')
          .trim()
          .toLowerCase() || 'each',
      unit_price: number_of(l.unit_price),
    });
  }
  return parts;
}

const same_parts = (a: Part[], b: Part[]) =>
  a.length === b.length &&
  a.every((p, i) => p.id === b[i].id && p.inventory_id === b[i].inventory_id && p.quantity === b[i].quantity);

async function load_operation(client: pg.ClientBase, report_id: string, lock: boolean): Promise<OperationRow | null> {
  const found = await client.query<OperationRow>(
    `SELECT report_id, workspace_id, revision, status, plan, steps, reviewed_at, error
     FROM private.photo_report_operations WHERE report_id = $1${lock ? ' FOR UPDATE' : ''}`,
    [report_id],
  );
  return found.rows[0] ?? null;
}

async function store_operation(client: pg.ClientBase, row: OperationRow, now: Date): Promise<OperationRow> {
  await client.query(
    `INSERT INTO private.photo_report_operations (report_id, workspace_id, revision, status, plan, steps, reviewed_at,
       error, created_at, updated_at)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9)
     ON CONFLICT (report_id) DO UPDATE SET revision = EXCLUDED.revision, status = EXCLUDED.status, plan = EXCLUDED.plan,
       steps = EXCLUDED.steps, reviewed_at = EXCLUDED.reviewed_at, error = EXCLUDED.error, updated_at = EXCLUDED.updated_at`,
    [
      row.report_id,
      row.workspace_id,
      row.revision,
      row.status,
      JSON.stringify(row.plan),
      JSON.stringify(row.steps),
      row.reviewed_at,
      row.error.slice(0, 1000),
      now,
    ],
  );
  return row;
}

async function approved_report(client: pg.ClientBase, caller: Caller, input: CommandInput): Promise<ReportRow> {
  const report = await load_report(client, caller.business, input.report_id, true);
  if (report.status !== 'approved') throw conflict(NOT_APPROVED);
  return report;
}

function chosen_actions(value: unknown): Record<Action, boolean> {
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw bad_request(CHOOSE_ACTIONS);
  const given = value as Record<string, unknown>;
  const actions = Object.fromEntries(ACTIONS.map((a) => [a, given[a] === true])) as Record<Action, boolean>;
  if (!ACTIONS.some((a) => actions[a])) throw bad_request(CHOOSE_ACTIONS);
  return actions;
}

const read_operation: CommandHandler = async (client, caller, input) => {
  const report = await load_report(client, caller.business, input.report_id);
  const operation = await load_operation(client, report.id, false);
  return operation ? operation_json(operation) : null;
};

const prepare: CommandHandler = async (client, caller, input) => {
  require_editor(caller);
  const report = await approved_report(client, caller, input);
  check_revision(report, input.revision);
  const actions = chosen_actions(input.payload.actions);
  const prior = await load_operation(client, report.id, true);
  if (prior && (prior.status === 'ready' || prior.status === 'completed')) throw conflict(ALREADY_CONFIRMED);
  const needs_order = actions.stock || actions.work_order || actions.invoice;
  const order = report.work_order_id
    ? await record_of(client, caller.business, 'work-orders', report.work_order_id)
    : null;
  if (needs_order && !order) throw bad_request(NO_WORK_ORDER);
  const parts = order ? await work_order_parts(client, caller.business, order.data) : [];
  if (actions.stock && parts.length === 0 && !prior?.steps.stock) throw bad_request(NO_PARTS);
  if (actions.follow_up && report.content.follow_up.trim() === '') throw bad_request(NO_FOLLOW_UP);
  if (actions.job && !(await record_of(client, caller.business, 'jobs', report.job_id))) throw bad_request(JOB_GONE);
  const total = parts.reduce((sum, p) => sum + Math.round(p.quantity * p.unit_price * 100), 0) / 100;
  const currency = await client.query<{ c: string }>('SELECT private.workspace_currency($1) AS c', [caller.business]);
  const plan: Plan = {
    actions,
    job_number: report.context.job_number ?? '',
    work_order_number: order ? field(order.data, 'number') : '',
    parts,
    parts_total: total.toFixed(2),
    currency: currency.rows[0].c,
    work_performed: report.content.work_performed,
    follow_up: report.content.follow_up,
  };
  const row = await store_operation(
    client,
    {
      report_id: report.id,
      workspace_id: caller.business,
      revision: (prior?.revision ?? 0) + 1,
      status: 'review',
      plan,
      steps: prior?.steps ?? {},
      reviewed_at: null,
      error: '',
    },
    caller.now,
  );
  return operation_json(row);
};

async function operation_at(client: pg.ClientBase, caller: Caller, input: CommandInput) {
  require_editor(caller);
  const report = await approved_report(client, caller, input);
  const operation = await load_operation(client, report.id, true);
  if (!operation) throw conflict(NO_OPERATION);
  if (operation.revision !== input.revision) throw conflict(STALE_OPERATION);
  return { report, operation };
}

const confirm: CommandHandler = async (client, caller, input) => {
  const { operation } = await operation_at(client, caller, input);
  if (operation.status !== 'review') throw conflict(NOT_IN_REVIEW);
  if (input.payload.reviewed !== true) throw bad_request(CONFIRM_REVIEW);
  const row = await store_operation(
    client,
    { ...operation, status: 'ready', reviewed_at: caller.now, revision: operation.revision + 1, error: '' },
    caller.now,
  );
  await client.query('UPDATE private.photo_report_operations SET reviewed_by = $2 WHERE report_id = $1', [
    row.report_id,
    caller.claims.sub,
  ]);
  return operation_json(row);
};

/** The invoice a work order's parts make (a service line to price, then one line per part). */
function draft_invoice(report: ReportRow, order: RecordData, plan: Plan, today: string): RecordData {
  const lines = [
    {
      id: `${report.id}-service`,
      description: `${field(order, 'job') || plan.job_number || 'Service work'} — review labor/service amount before sending`,
      quantity: '1',
      rate: '0',
    },
    ...plan.parts.map((p) => ({
      id: `${report.id}-${p.id}`,
      description: [p.sku, p.item].filter((t) => t.trim() !== '').join(' · ') || 'Part / material',
      quantity: p.quantity,
      rate: p.unit_price,
    })),
  ];
  return {
    number: `INV-${today.replace(/-/g, '')}-${report.work_order_id
      .replace(/[^A-Za-z0-9]/g, '')
      .slice(-8)
      .toUpperCase()}`,
    customer: field(order, 'customer') || report.context.customer || 'Customer',
    contact_id: field(order, 'contact_id') || field(order, 'customer_id') || report.customer_id,
    amount: plan.parts_total,
    subtotal: plan.parts_total,
    total: plan.parts_total,
    balance: plan.parts_total,
    tax_rate: '0',
    tax: '0.00',
    paid: '0.00',
    due_date: '',
    status: 'Draft',
    created: today,
    line_items: JSON.stringify(lines),
    source_work_order_id: report.work_order_id,
    source_work_order_number: field(order, 'number'),
    source_job_id: report.job_id,
    source_job: field(order, 'job') || plan.job_number,
    source_photo_report_id: report.id,
    prepared_from_work_order: 'true',
  };
}

async function run_step(client: pg.ClientBase, step: Action, report: ReportRow, plan: Plan, now: Date): Promise<void> {
  const business = report.workspace_id;
  const order_id = report.work_order_id;
  const order = order_id ? await record_of(client, business, 'work-orders', order_id) : null;
  if ((step === 'stock' || step === 'work_order' || step === 'invoice') && !order) throw conflict(WORK_ORDER_GONE);
  if (step === 'stock') {
    if (
      !field(order!.data, 'inventory_consumed_at') &&
      !same_parts(await work_order_parts(client, business, order!.data), plan.parts)
    )
      throw conflict(PARTS_CHANGED);
    await client.query('SELECT private.vision_consume_work_order($1, $2)', [business, order_id]);
  } else if (step === 'work_order') {
    const patch = { status: 'Completed', work_performed: plan.work_performed, photo_report_id: report.id };
    await client.query("SELECT private.vision_put_record($1, 'work-orders', $2, $3, false)", [
      business,
      order_id,
      JSON.stringify(patch),
    ]);
  } else if (step === 'invoice') {
    const invoice = draft_invoice(report, order!.data, plan, now.toISOString().slice(0, 10));
    await client.query('SELECT private.vision_work_order_invoice($1, $2, $3, $4)', [
      business,
      order_id,
      `rec_inv_photo_${report.id}`,
      JSON.stringify(invoice),
    ]);
  } else if (step === 'job') {
    const done = await client.query<{ d: unknown }>(
      "SELECT private.vision_put_record($1, 'jobs', $2, $3, false) AS d",
      [business, report.job_id, JSON.stringify({ status: 'Completed' })],
    );
    if (done.rows[0].d === null) throw conflict(JOB_GONE);
  } else {
    await ensure_follow_up_task(client, report, { due_date: '', assigned_to: '' });
  }
}

const advance: CommandHandler = async (client, caller, input) => {
  const { report, operation } = await operation_at(client, caller, input);
  if (operation.status !== 'ready') throw conflict(NOT_READY);
  const step = ACTIONS.find((a) => operation.plan.actions[a] && !operation.steps[a]);
  let next: OperationRow = { ...operation, revision: operation.revision + 1, error: '' };
  if (step) {
    await client.query('SAVEPOINT vision_step');
    try {
      await run_step(client, step, report, operation.plan, caller.now);
      await client.query('RELEASE SAVEPOINT vision_step');
      next.steps = { ...operation.steps, [step]: { completed_at: caller.now.toISOString() } };
      if (step === 'follow_up' && !report.follow_up_task_id)
        await save_report(
          client,
          report,
          { follow_up_task_id: `rec_task_photo_${report.id}` },
          {
            kind: 'follow_up',
            user_id: caller.claims.sub,
            now: caller.now,
            bump: false,
          },
        );
    } catch (error) {
      const refusal = step_refusal(error);
      if (refusal === null) throw error;
      await client.query('ROLLBACK TO SAVEPOINT vision_step');
      next = { ...next, status: 'needs_review', error: refusal };
    }
  }
  if (next.status === 'ready' && !ACTIONS.some((a) => next.plan.actions[a] && !next.steps[a]))
    next.status = 'completed';
  return operation_json(await store_operation(client, next, caller.now));
};

/** The sentence of a step that the business's state refused, or null for any other failure. */
function step_refusal(error: unknown): string | null {
  if (error instanceof ApiError) return error.status < 500 ? error.message : null;
  const code = (error as { code?: unknown })?.code;
  return code === '22023' || code === '55000' ? String((error as Error).message) : null;
}

export const OPERATION_ACTIONS: Record<string, CommandHandler> = {
  operation: read_operation,
  prepare,
  confirm,
  advance,
};
