// The job's linked customer: found by what is typed, a page of matches at a time, and checked
// by its id when the job is saved, without reading every customer.
import { get_module_record } from '../../data/store';
import { search_record_choices, type ChoiceSearch } from '../../data/record_choices';
import { parse_record_data } from '../../data/catalogue/record_data';
import type { ModuleRecord } from '../../data/types';
import { customer_option_label } from './customer_editor';

/** A customer as the job's field offers it. */
export interface JobCustomerChoice {
  id: string;
  label: string;
  record: ModuleRecord;
}

export interface JobCustomerMatches {
  shown: readonly JobCustomerChoice[];
  more: boolean;
}

const CUSTOMERS: ChoiceSearch = {
  module_id: 'contacts',
  fields: ['name', 'company', 'email'],
  label: customer_option_label,
};

const choice_of = (record: ModuleRecord): JobCustomerChoice => ({
  id: record.id,
  label: customer_option_label(parse_record_data(record.data_json)),
  record,
});

/** The customers whose label holds every word typed, newest first; the newest when nothing is typed. */
export async function find_job_customers(workspace_id: string, query: string): Promise<JobCustomerMatches> {
  const found = await search_record_choices(workspace_id, CUSTOMERS, query);
  return { shown: found.shown.map(({ record }) => choice_of(record)), more: found.more };
}

/** The linked customer as the field shows it; null when none is linked or it is not stored. */
export async function linked_job_customer(
  workspace_id: string,
  customer_id: string,
): Promise<JobCustomerChoice | null> {
  if (customer_id === '') return null;
  const record = await get_module_record(workspace_id, 'contacts', customer_id);
  return record ? choice_of(record) : null;
}

/** Whether the job's linked customer is stored; null when the customers could not be read. */
export async function job_customer_stored(workspace_id: string, customer_id: string): Promise<boolean | null> {
  try {
    return (await linked_job_customer(workspace_id, customer_id)) !== null;
  } catch {
    return null;
  }
}
