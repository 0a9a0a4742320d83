// The work-order form: a new order's starting data, choosing its job and its parts, and when
// it may be saved. Plain functions over the form's texts; the form component calls them.
import { line_number } from '../../commerce/inventory_lines';
import { available_quantity, quantity_text } from '../../commerce/stock_math';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { manual_work_order_number, work_order_lines, type PartsFormLine } from './work_order_rules';

/** The data of a new work order: a manual number, Scheduled, Normal priority, no parts. */
export function new_work_order_form(now: Date): RecordData {
  return {
    number: manual_work_order_number(now),
    job: '',
    job_id: '',
    source_job_id: '',
    customer: '',
    customer_id: '',
    contact_id: '',
    address: '',
    technician: '',
    scheduled: '',
    status: 'Scheduled',
    priority: 'Normal',
    equipment_asset: '',
    problem_complaint: '',
    notes: '',
    inventory_lines_json: '[]',
    parts_cost: '0',
    parts_price: '0',
  };
}

function number_or_zero(value: unknown): number {
  const parsed = line_number(value);
  return Number.isNaN(parsed) ? 0 : parsed;
}

/** The stored lines of a work order as the form edits them. */
export function form_lines_of(data: Readonly<Record<string, unknown>>): PartsFormLine[] {
  return work_order_lines(data).map((line) => ({
    id: line.id || crypto.randomUUID(),
    inventory_id: line.inventory_id,
    sku: typeof line.sku === 'string' ? line.sku : '',
    item: typeof line.item === 'string' ? line.item : '',
    quantity: line.quantity,
    unit_cost: number_or_zero(line.unit_cost),
    unit_price: number_or_zero(line.unit_price),
  }));
}

/** A new line of the form: no item yet, quantity 1, zero prices. */
export function blank_parts_line(): PartsFormLine {
  return { id: crypto.randomUUID(), inventory_id: '', sku: '', item: '', quantity: 1, unit_cost: 0, unit_price: 0 };
}

/** The line once an inventory item is chosen (its sku, name, cost and price), or none. */
export function line_with_item(line: PartsFormLine, item: ModuleRecord | null): PartsFormLine {
  if (!item) return { ...line, inventory_id: '', sku: '', item: '', unit_cost: 0, unit_price: 0 };
  const data = parse_record_data(item.data_json);
  return {
    ...line,
    inventory_id: item.id,
    sku: record_text(data, 'sku'),
    item: record_text(data, 'item'),
    unit_cost: number_or_zero(record_text(data, 'cost')),
    unit_price: number_or_zero(record_text(data, 'price')),
  };
}

/** "<sku> · <item, else Unnamed item>" of an inventory item. */
export function inventory_option_label(data: Readonly<Record<string, unknown>>): string {
  return `${record_text(data, 'sku')} · ${record_text(data, 'item') || 'Unnamed item'}`;
}

/** What the "Available" cell shows for an item: its available quantity, else "—". */
export function available_text(item: ModuleRecord | undefined): string {
  return item ? quantity_text(available_quantity(parse_record_data(item.data_json))) : '—';
}

/** "<number> · <customer, else service, else Job>" of a job. */
export function job_option_label(data: Readonly<Record<string, unknown>>): string {
  const name = record_text(data, 'customer') || record_text(data, 'service') || 'Job';
  return `${record_text(data, 'number')} · ${name}`;
}

/** The first entry of the job select: the linked job's text, or that there is none. */
export function job_placeholder(data: Readonly<Record<string, unknown>>): string {
  const job = record_text(data, 'job');
  return job ? `Choose job to link (${job})` : 'No linked job';
}

/** The form's data once a job is chosen, or the link emptied when `job` is null. */
export function with_job(data: Readonly<RecordData>, job: ModuleRecord | null): RecordData {
  if (!job) return { ...data, job_id: '', source_job_id: '', job: '', customer_id: '', contact_id: '' };
  const source = parse_record_data(job.data_json);
  const from_job = (key: string) => record_text(source, key);
  return {
    ...data,
    job_id: job.id,
    source_job_id: job.id,
    job: from_job('number') || from_job('customer') || job.id,
    customer_id: from_job('customer_id'),
    contact_id: from_job('contact_id'),
    customer: from_job('customer') || record_text(data, 'customer'),
    address: from_job('location') || from_job('address') || record_text(data, 'address'),
    problem_complaint: record_text(data, 'problem_complaint') || from_job('service') || from_job('notes'),
  };
}

// What a save needs, with each field's label as the form shows it.
const REQUIRED_FOR_SAVE: readonly (readonly [string, string])[] = [
  ['number', 'Work order #'],
  ['customer', 'Customer / site'],
  ['scheduled', 'Scheduled'],
  ['problem_complaint', 'Problem / complaint'],
];

/** The labels of the required fields still empty, in the form's order. */
export function missing_for_save(data: Readonly<Record<string, unknown>>): string[] {
  return REQUIRED_FOR_SAVE.filter(([key]) => record_text(data, key).trim() === '').map(([, label]) => label);
}

/** Whether the form holds what a save needs: number, customer, scheduled time and problem. */
export function form_can_save(data: Readonly<Record<string, unknown>>): boolean {
  return missing_for_save(data).length === 0;
}

/** Why Save waits: "Fill in Problem / complaint to save." ("" when nothing is missing). */
export function save_waits_text(data: Readonly<Record<string, unknown>>): string {
  const missing = missing_for_save(data);
  if (missing.length === 0) return '';
  const list =
    missing.length === 1 ? missing[0] : `${missing.slice(0, -1).join(', ')} and ${missing[missing.length - 1]}`;
  return `Fill in ${list} to save. Fields marked * are required.`;
}
