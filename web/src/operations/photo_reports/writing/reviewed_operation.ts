// The operational hand-off of an approved report ("Apply reviewed work"): the changes the user
// chose, the saved operation the service keeps for them, and the bounded loop that moves a
// confirmed operation forward step by step.
import { result_of } from './report_reply';
import type { PhotoReport, VisionCall } from './report_types';

export const OPERATION_ACTIONS = [
  { key: 'stock', text: 'Consume the confirmed parts saved on the work order' },
  { key: 'work_order', text: 'Mark the work order Completed and link the approved work description' },
  { key: 'invoice', text: 'Prepare or open the original draft invoice' },
  { key: 'job', text: 'Mark this job Completed' },
  { key: 'follow_up', text: 'Create the approved follow-up in Tasks' },
] as const;

export type OperationActionKey = (typeof OPERATION_ACTIONS)[number]['key'];
export type OperationActions = Record<OperationActionKey, boolean>;
export type OperationStatus = 'review' | 'needs_review' | 'ready' | 'completed';

export interface OperationPart {
  id: string;
  sku: string;
  item: string;
  quantity: string;
  stock_unit: string;
  unit_price: string;
}

export interface ReviewedOperation {
  report_id: string;
  workspace_id: string;
  revision: number;
  status: OperationStatus;
  reviewed_at: string | null;
  error: string;
  plan: {
    actions: OperationActions;
    job_number: string;
    work_order_number: string;
    parts: OperationPart[];
    parts_total: string;
    currency: string;
    work_performed: string;
    follow_up: string;
  };
  steps: Partial<Record<OperationActionKey, string>>;
}

export const NO_OPERATION_MESSAGE = 'Prepare and review the operational changes first.';
export const INCOMPLETE_MESSAGE = 'Operation confirmation was incomplete. Reload the saved operation before retrying.';
export const NO_PROGRESS_MESSAGE = 'Progress could not be confirmed. Reload the saved operation before retrying.';
export const MORE_ROUNDS_MESSAGE = 'The saved operation needs another progress check. Retry to continue.';
export const OPERATION_FAILED_MESSAGE = 'The operation could not be confirmed. Check saved progress before retrying.';
export const STEP_ERROR_SUFFIX = ' Earlier completed steps remain saved. Review the remaining changes before retrying.';

/** How many times a ready operation is moved forward before the user is asked to check again. */
export const MAX_ADVANCE_ROUNDS = 6;

const STATUSES: readonly OperationStatus[] = ['review', 'needs_review', 'ready', 'completed'];

type Json = Record<string, unknown>;

function is_object(value: unknown): value is Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
}

export function no_actions(): OperationActions {
  return { stock: false, work_order: false, invoice: false, job: false, follow_up: false };
}

/** An operation from a reply; null when the reply holds none or not a whole one. */
export function operation_of(value: unknown): ReviewedOperation | null {
  if (!is_object(value) || typeof value.report_id !== 'string' || !Number.isInteger(value.revision)) return null;
  if (!STATUSES.includes(value.status as OperationStatus)) return null;
  const plan = is_object(value.plan) ? value.plan : {};
  const actions = no_actions();
  if (is_object(plan.actions)) for (const { key } of OPERATION_ACTIONS) actions[key] = plan.actions[key] === true;
  const steps: ReviewedOperation['steps'] = {};
  if (is_object(value.steps)) {
    for (const { key } of OPERATION_ACTIONS) {
      const step = value.steps[key];
      const at = is_object(step) ? step.completed_at : step;
      if (typeof at === 'string' && at) steps[key] = at;
    }
  }
  return {
    report_id: value.report_id,
    workspace_id: text(value.workspace_id),
    revision: value.revision as number,
    status: value.status as OperationStatus,
    reviewed_at: typeof value.reviewed_at === 'string' && value.reviewed_at ? value.reviewed_at : null,
    error: text(value.error),
    plan: {
      actions,
      job_number: text(plan.job_number),
      work_order_number: text(plan.work_order_number),
      parts: Array.isArray(plan.parts)
        ? plan.parts.filter(is_object).map((part) => ({
            id: text(part.id),
            sku: text(part.sku),
            item: text(part.item),
            quantity: text(part.quantity),
            stock_unit: text(part.stock_unit),
            unit_price: text(part.unit_price),
          }))
        : [],
      parts_total: text(plan.parts_total),
      currency: text(plan.currency),
      work_performed: text(plan.work_performed),
      follow_up: text(plan.follow_up),
    },
    steps,
  };
}

/** The workflow calls of one report's operation. */
export function operation_calls(call: VisionCall, report: Pick<PhotoReport, 'id'>) {
  const workflow = async (action: string, revision: number | null, payload?: object) =>
    result_of(await call('workflow', { action, report_id: report.id, revision, ...(payload ? { payload } : {}) }));
  return {
    fetch: async () => operation_of(await workflow('operation', null)),
    prepare: async (report_revision: number, actions: OperationActions) =>
      operation_of(await workflow('prepare', report_revision, { actions })),
    confirm: async (operation_revision: number) =>
      operation_of(await workflow('confirm', operation_revision, { reviewed: true })),
    advance: async (operation_revision: number) => operation_of(await workflow('advance', operation_revision)),
  };
}

export interface OperationLoopCalls {
  fetch: () => Promise<ReviewedOperation | null>;
  advance: (revision: number) => Promise<ReviewedOperation | null>;
}

/**
 * Drives a confirmed operation to its end: while it is ready, at most six times, moves it one
 * step forward. Every answer must belong to the same report and business, and a ready answer
 * must have moved to a higher revision; each answer is shown through `on_progress`.
 */
export async function confirm_reviewed_operation(
  calls: OperationLoopCalls,
  on_progress: (operation: ReviewedOperation) => void,
): Promise<ReviewedOperation> {
  let operation = await calls.fetch();
  if (!operation) throw new Error(NO_OPERATION_MESSAGE);
  on_progress(operation);
  const { report_id, workspace_id } = operation;
  for (let round = 0; round < MAX_ADVANCE_ROUNDS && operation.status === 'ready'; round += 1) {
    const next: ReviewedOperation | null = await calls.advance(operation.revision);
    if (!next || next.report_id !== report_id || next.workspace_id !== workspace_id)
      throw new Error(INCOMPLETE_MESSAGE);
    if (next.status === 'ready' && next.revision <= operation.revision) throw new Error(NO_PROGRESS_MESSAGE);
    operation = next;
    on_progress(operation);
  }
  if (operation.status === 'ready') throw new Error(MORE_ROUNDS_MESSAGE);
  return operation;
}

/** The sentence of a failed step the service recorded on the operation. */
export function operation_error_text(operation: ReviewedOperation | null): string {
  return operation?.error ? `${operation.error}${STEP_ERROR_SUFFIX}` : '';
}

export function selected_actions(actions: OperationActions): OperationActionKey[] {
  return OPERATION_ACTIONS.filter(({ key }) => actions[key]).map(({ key }) => key);
}
