// The technician's service workflow: eleven stages from Created to Closed, what each one
// requires, and how marking a stage moves a work order's data. Pure functions over the
// work order's data (all texts); the bar and its save sequence call them.
import { parse_inventory_lines } from '../../commerce/inventory_lines';
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { STAGE_FORMS } from './stage_fields';

export type WorkOrderStageId =
  | 'created'
  | 'dispatched'
  | 'en-route'
  | 'arrived'
  | 'inspected'
  | 'diagnosed'
  | 'repaired'
  | 'tested'
  | 'customer-sign-off'
  | 'completed'
  | 'closed';

export interface WorkOrderStage {
  id: WorkOrderStageId;
  label: string;
  /** The work order's `status` once this stage is marked. */
  status: string;
  /** The data field stamped with the time the stage was first marked. */
  time_field: string;
}

export const WORK_ORDER_STAGES: readonly WorkOrderStage[] = [
  { id: 'created', label: 'Created', status: 'Draft', time_field: 'created_step_at' },
  { id: 'dispatched', label: 'Dispatched', status: 'Dispatched', time_field: 'dispatched_at' },
  { id: 'en-route', label: 'En Route', status: 'En Route', time_field: 'travel_started_at' },
  { id: 'arrived', label: 'Arrived', status: 'Arrived', time_field: 'arrived_at' },
  { id: 'inspected', label: 'Inspected', status: 'Inspected', time_field: 'inspected_at' },
  { id: 'diagnosed', label: 'Diagnosed', status: 'Diagnosed', time_field: 'diagnosed_at' },
  { id: 'repaired', label: 'Repaired', status: 'Repaired', time_field: 'repaired_at' },
  { id: 'tested', label: 'Tested', status: 'Tested', time_field: 'tested_at' },
  {
    id: 'customer-sign-off',
    label: 'Customer Sign-Off',
    status: 'Customer Sign-Off',
    time_field: 'customer_approved_at',
  },
  { id: 'completed', label: 'Completed', status: 'Completed', time_field: 'completed_at' },
  { id: 'closed', label: 'Closed', status: 'Closed', time_field: 'closed_at' },
];

export const CLOSED_STAGE_INDEX = WORK_ORDER_STAGES.length - 1;
const COMPLETED_STAGE_INDEX = WORK_ORDER_STAGES.findIndex((stage) => stage.id === 'completed');

/** Statuses outside the stage table that still place a work order on a stage. */
const STATUS_STAGE_INDEX: Readonly<Record<string, number>> = {
  draft: 0,
  scheduled: 0,
  'in progress': 3,
  'waiting on parts': 6,
  completed: 9,
  closed: 10,
};

export function stage_by_id(id: string): WorkOrderStage | undefined {
  return WORK_ORDER_STAGES.find((stage) => stage.id === id);
}

function field(data: Readonly<Record<string, unknown>>, key: string): string {
  return record_text(data, key).trim();
}

/** The position (0 for Created) of the stage the work order stands on. */
export function work_order_stage_index(data: Readonly<Record<string, unknown>>): number {
  const byId = WORK_ORDER_STAGES.findIndex((stage) => stage.id === field(data, 'service_stage'));
  if (byId >= 0) return byId;
  const status = field(data, 'status').toLowerCase();
  const byStatus = WORK_ORDER_STAGES.findIndex((stage) => stage.status.toLowerCase() === status);
  if (byStatus >= 0) return byStatus;
  return STATUS_STAGE_INDEX[status] ?? 0;
}

/** Whether the work order holds part lines whose stock was not consumed yet. */
export function has_unconsumed_parts(data: Readonly<Record<string, unknown>>): boolean {
  return (
    parse_inventory_lines(record_text(data, 'inventory_lines_json')).length > 0 &&
    field(data, 'inventory_consumed_at') === ''
  );
}

/**
 * A stage is done once its time is stamped; Completed only once the work order's parts were
 * consumed too, so a completion whose stock use failed can be marked again.
 */
export function stage_is_done(data: Readonly<Record<string, unknown>>, index: number): boolean {
  const stage = WORK_ORDER_STAGES[index];
  if (!stage || field(data, stage.time_field) === '') return false;
  return !(index === COMPLETED_STAGE_INDEX && has_unconsumed_parts(data));
}

// The fields each stage needs before it is marked done, by key; errors name them by the label
// the technician sees on the stage's form.
const REQUIRED_FIELDS: Readonly<Record<WorkOrderStageId, readonly string[]>> = {
  created: ['number', 'customer', 'problem_complaint', 'priority'],
  dispatched: ['technician'],
  'en-route': [],
  arrived: ['equipment_location'],
  inspected: ['condition_on_arrival', 'customer_issue_description'],
  diagnosed: ['tests_performed', 'diagnosis_findings', 'root_cause'],
  repaired: ['work_performed'],
  tested: ['equipment_tested', 'test_results', 'problem_resolution'],
  'customer-sign-off': ['work_explanation', 'customer_confirmation'],
  completed: ['final_equipment_status'],
  closed: ['final_technician_notes'],
};

/** The label a field has on the stage forms; the key itself for a field no form shows. */
function shown_label(key: string): string {
  for (const form of Object.values(STAGE_FORMS)) {
    const found = form.fields.find((entry) => entry.key === key);
    if (found) return found.label;
  }
  return key;
}

function signature_required(data: Readonly<Record<string, unknown>>): boolean {
  return field(data, 'customer_signature_required') === 'true';
}

/** The labels of the stage's required fields that are empty once trimmed. */
export function missing_stage_fields(stageId: string, data: Readonly<Record<string, unknown>>): string[] {
  const required = REQUIRED_FIELDS[stageId as WorkOrderStageId] ?? [];
  const missing = required.filter((key) => field(data, key) === '').map(shown_label);
  if (stageId === 'customer-sign-off' && signature_required(data) && field(data, 'customer_approval_name') === '') {
    missing.push(shown_label('customer_approval_name'));
  }
  return missing;
}

export function missing_fields_message(labels: readonly string[]): string {
  return `Complete this step: ${labels.join(', ')}.`;
}

function parse_moment(text: string): number {
  return text === '' ? Number.NaN : Date.parse(text);
}

/**
 * Hours from start to end with two decimals; empty when the start is missing, either time
 * cannot be read or the end lies before the start.
 */
export function elapsed_hours(start: string | null | undefined, end: string | null | undefined): string {
  const from = parse_moment((start ?? '').trim());
  const to = parse_moment((end ?? '').trim());
  if (!Number.isFinite(from) || !Number.isFinite(to) || to < from) return '';
  // Whole hundredths of an hour, rounded half up, from whole milliseconds.
  const hundredths = Math.round(((to - from) * 100) / 3_600_000);
  return (hundredths / 100).toFixed(2);
}

/** The data moved to a stage at `now`: status, the stage's first time, hours and close-out fields. */
export function advance_work_order_stage(data: Readonly<RecordData>, stageId: string, now: Date): RecordData {
  const stage = stage_by_id(stageId);
  if (!stage) throw new Error(`Unknown service stage: ${stageId}`);
  const stamp = now.toISOString();
  const next: RecordData = { ...data, service_stage: stage.id, status: stage.status };
  if (field(next, stage.time_field) === '') next[stage.time_field] = stamp;
  if (stage.id === 'arrived' && field(next, 'travel_hours') === '') {
    next.travel_hours = elapsed_hours(record_text(next, 'travel_started_at'), stamp);
  }
  if (stage.id === 'completed' && field(next, 'labor_hours') === '') {
    next.labor_hours = elapsed_hours(record_text(next, 'arrived_at'), stamp);
  }
  if (stage.id === 'customer-sign-off' && !signature_required(next)) {
    next.customer_approval_method = 'Confirmation recorded';
  }
  if (stage.id === 'closed' && field(next, 'submitted_for_review_at') === '') {
    next.submitted_for_review_at = stamp;
  }
  return next;
}

/** The share of the workflow documented, in whole percent. */
export function work_order_progress(data: Readonly<Record<string, unknown>>): number {
  const index = work_order_stage_index(data);
  if (index === CLOSED_STAGE_INDEX) return 100;
  const stamped = field(data, WORK_ORDER_STAGES[index]?.time_field ?? '') !== '' ? 1 : 0;
  return Math.round(((index + stamped) / WORK_ORDER_STAGES.length) * 100);
}

/** The stage the panel shows first: the current one, or the next when the current is done. */
export function first_viewed_stage_index(data: Readonly<Record<string, unknown>>): number {
  const current = work_order_stage_index(data);
  return stage_is_done(data, current) ? Math.min(current + 1, CLOSED_STAGE_INDEX) : current;
}

/** Whether the stage at `index` may be marked: at most one past the current, and only when that is done. */
export function stage_can_be_marked(data: Readonly<Record<string, unknown>>, index: number): boolean {
  if (index < 0 || index > CLOSED_STAGE_INDEX) return false;
  const current = work_order_stage_index(data);
  if (index <= current) return true;
  return index === current + 1 && stage_is_done(data, current);
}

/** A stage at or before the current one whose time is stamped: its button saves without moving. */
export function stage_saves_only(data: Readonly<Record<string, unknown>>, index: number): boolean {
  return index <= work_order_stage_index(data) && stage_is_done(data, index);
}

/** The workflow's copy of a work order: customer, problem and priority filled from their fallbacks. */
export function service_panel_data(data: Readonly<RecordData>): RecordData {
  return {
    ...data,
    customer: field(data, 'customer') || record_text(data, 'job'),
    problem_complaint: field(data, 'problem_complaint') || record_text(data, 'notes'),
    priority: field(data, 'priority') || 'Normal',
  };
}

/**
 * The panel's data once a save answered `saved`: the stored data, except the fields the
 * technician changed while the save ran (they differ from what was `sent`), which keep the
 * newer input.
 */
export function panel_data_after_save(
  saved: Readonly<RecordData>,
  sent: Readonly<RecordData>,
  current: Readonly<RecordData>,
): RecordData {
  const next: RecordData = { ...saved };
  for (const key of Object.keys(current)) {
    if (current[key] !== sent[key]) next[key] = current[key] ?? '';
  }
  return next;
}

/**
 * The panel's data once the stored work order was read again after a save that failed past its
 * write: the stored data (it is the baseline of the next save), with the input the technician
 * typed over what the panel had `loaded` kept on screen.
 */
export function panel_data_on_stored(
  stored: Readonly<RecordData>,
  loaded: Readonly<RecordData>,
  current: Readonly<RecordData>,
): RecordData {
  const next = service_panel_data(stored);
  for (const key of Object.keys(current)) {
    if ((current[key] ?? '') !== (loaded[key] ?? '')) next[key] = current[key] ?? '';
  }
  return next;
}

/** Whether the panel holds input not yet saved: its data differs from the data it last loaded. */
export function panel_has_changes(current: Readonly<RecordData>, loaded: Readonly<RecordData>): boolean {
  const keys = new Set([...Object.keys(current), ...Object.keys(loaded)]);
  for (const key of keys) if ((current[key] ?? '') !== (loaded[key] ?? '')) return true;
  return false;
}

export const DISCARD_AND_REOPEN_QUESTION = 'Discard the unsaved service notes and reopen this work order?';
