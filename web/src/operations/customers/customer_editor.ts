// The record editor of the customer pages: which input each field gets, the job's linked
// customer, and the values that a save stores.
import { normalize_pipeline_stage, pipeline_stage_profile } from '../../data/catalogue';
import type { ModuleRecord, RecordData } from '../../data/types';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { first_field } from '../dashboard/readings';

export const JOB_STATUSES = ['New', 'Scheduled', 'In Progress', 'On Hold', 'Completed', 'Cancelled'];
export const JOB_NEEDS_CUSTOMER_MESSAGE = 'Choose the customer for this job so its service history stays connected.';
export const CUSTOMERS_UNAVAILABLE_MESSAGE = 'Customers could not load. Close this form and try again.';
export const SAVE_FAILED_MESSAGE = 'The record could not save. Please retry.';

export type EditorInput =
  | { kind: 'select'; options: readonly string[]; placeholder: string }
  | { kind: 'date' }
  | { kind: 'time' }
  | { kind: 'email' }
  | { kind: 'number' }
  | { kind: 'text' };

const NUMBER_WORDS = ['value', 'amount', 'price', 'budget', 'balance'];

/** The input of a field by its key. */
export function editor_input(module_id: string, key: string, industry: string): EditorInput {
  if (module_id === 'jobs' && key === 'status') {
    return { kind: 'select', options: JOB_STATUSES, placeholder: 'Choose status…' };
  }
  if ((module_id === 'pipeline' || module_id === 'leads') && key === 'stage') {
    const options = pipeline_stage_profile(industry).stages.map((stage) => stage.label);
    return { kind: 'select', options, placeholder: 'Choose stage…' };
  }
  if (key === 'date' || key.includes('date') || key.includes('follow_up')) return { kind: 'date' };
  if (key === 'time') return { kind: 'time' };
  if (key.includes('email')) return { kind: 'email' };
  if (NUMBER_WORDS.some((word) => key.includes(word))) return { kind: 'number' };
  return { kind: 'text' };
}

/** A select's options with a current value that is not among them offered first. */
export function options_with_current(options: readonly string[], value: string): readonly string[] {
  return value !== '' && !options.includes(value) ? [value, ...options] : options;
}

/** What the editor calls a record of the module. */
export function editor_label(module_id: string, industry: string): string {
  if (module_id === 'leads') return 'lead';
  if (module_id === 'jobs') return 'job';
  if (module_id === 'contacts') return 'contact';
  if (module_id === 'pipeline') return pipeline_stage_profile(industry).itemLabel;
  return 'record';
}

/** The text of the new-record button. */
export function new_record_label(module_id: string, industry: string): string {
  if (module_id === 'contacts') return '+ New customer';
  if (module_id === 'leads') return '+ New lead';
  if (module_id === 'jobs') return '+ New job';
  return `+ New ${pipeline_stage_profile(industry).itemLabel}`;
}

/** A customer as the job's field shows it: "<name, company or Customer> · <e-mail>". */
export function customer_option_label(customer: RecordData): string {
  const name = first_field(customer, 'name', 'company') || 'Customer';
  const email = record_text(customer, 'email').trim();
  return email ? `${name} · ${email}` : name;
}

export function customer_prompt(job: RecordData): string {
  const current = record_text(job, 'customer').trim();
  return current ? `Choose customer (${current})` : 'Choose a customer…';
}

/** The job's values after choosing a customer. */
export function with_chosen_customer(job: RecordData, customer: ModuleRecord): RecordData {
  const data = parse_record_data(customer.data_json);
  const next: RecordData = {
    ...job,
    customer_id: customer.id,
    contact_id: customer.id,
    customer: first_field(data, 'name', 'company'),
  };
  if (record_text(job, 'address').trim() === '') next.address = record_text(data, 'address');
  return next;
}

/** The job's values once its linked customer is taken away; the address stays. */
export function without_chosen_customer(job: RecordData): RecordData {
  return { ...job, customer_id: '', contact_id: '', customer: '' };
}

/**
 * The values a save stores, or the refusal to show; the stage of a lead or deal is normalised.
 * A job needs its linked customer stored (`customer_stored`: null when that could not be read).
 */
export function values_to_save(
  module_id: string,
  industry: string,
  values: RecordData,
  customer_stored: boolean | null,
): { values: RecordData } | { refusal: string } {
  if (module_id === 'jobs') {
    if (customer_stored === null) return { refusal: CUSTOMERS_UNAVAILABLE_MESSAGE };
    if (!customer_stored || record_text(values, 'customer_id') === '') return { refusal: JOB_NEEDS_CUSTOMER_MESSAGE };
  }
  if (module_id === 'pipeline' || module_id === 'leads') {
    return { values: { ...values, stage: normalize_pipeline_stage(industry, record_text(values, 'stage')) } };
  }
  return { values };
}
