// A lead becomes a customer (found before created), and which records make up a
// customer's activity history.
import type { ModuleRecord, RecordData } from '../data/types';
import { find_contact_candidates, now_iso } from '../data/store';
import { local_date_text } from '../operations/local_date';
import { parse_calendar_date } from '../operations/recurrence';
import { run_workflow_engine } from './engine';
import {
  RECORD_UNAVAILABLE_MESSAGE,
  type StoredRecord,
  find_or_create_with,
  first_text,
  new_record_event,
  parse_data,
  patch_record,
  text,
} from './handoff_records';

/** The modules of a customer's history, in order, with their labels. */
export const customer_activity_kinds: readonly { moduleId: string; label: string }[] = Object.freeze(
  [
    { moduleId: 'leads', label: 'Lead' },
    { moduleId: 'pipeline', label: 'Sales' },
    { moduleId: 'retail-sales', label: 'Purchase / Receipt' },
    { moduleId: 'bookkeeping', label: 'Payment / Return' },
    { moduleId: 'calendar', label: 'Appointment' },
    { moduleId: 'quotes', label: 'Quote / Estimate' },
    { moduleId: 'jobs', label: 'Job' },
    { moduleId: 'work-orders', label: 'Work Order' },
    { moduleId: 'projects', label: 'Project' },
    { moduleId: 'invoices', label: 'Invoice / Payment' },
    { moduleId: 'transactions', label: 'Transaction' },
    { moduleId: 'tasks', label: 'Follow-Up' },
    { moduleId: 'documents', label: 'Document' },
    { moduleId: 'forms', label: 'Form' },
  ].map((kind) => Object.freeze(kind)),
);

const LEAD_NAME_SEPARATORS = [' · ', ' - ', ' — ', ': '];

/**
 * The customer name in a lead's title: the part before the first separator (tried in
 * order) that the title holds, unless that part is blank; else the whole trimmed title.
 */
export function lead_customer_name(lead_title: string): string {
  const title = lead_title.trim();
  if (title === '') return 'New customer';
  const separator = LEAD_NAME_SEPARATORS.find((candidate) => lead_title.includes(candidate));
  if (separator === undefined) return title;
  return lead_title.slice(0, lead_title.indexOf(separator)).trim() || title;
}

function email_of(data: RecordData): string {
  return text(data, 'email').trim().toLowerCase();
}

function phone_digits(data: RecordData): string {
  return text(data, 'phone').replace(/\D/g, '');
}

/**
 * What identifies a lead's contact: its e-mail or phone digits; only when the lead has neither,
 * the contact name (lower-case, trimmed). Empty values never match.
 */
function contact_keys_of_lead(lead: RecordData): { email: string; phone: string; name: string } {
  const email = email_of(lead);
  const phone = phone_digits(lead);
  if (email !== '' || phone !== '') return { email, phone, name: '' };
  const name = (
    first_text(text(lead, 'contact_name'), text(lead, 'customer')) || lead_customer_name(text(lead, 'lead'))
  )
    .trim()
    .toLowerCase();
  return { email: '', phone: '', name };
}

/**
 * The first contact that shares the lead's e-mail or phone digits; only when the lead has
 * neither, the first whose name equals the lead's contact name. Empty values never match.
 */
export function find_contact_for_lead(lead: RecordData, contacts: readonly StoredRecord[]): StoredRecord | null {
  const { email, phone, name } = contact_keys_of_lead(lead);
  if (email !== '' || phone !== '') {
    return (
      contacts.find(
        (contact) =>
          (email !== '' && email_of(contact.data) === email) || (phone !== '' && phone_digits(contact.data) === phone),
      ) ?? null
    );
  }
  if (name === '') return null;
  return contacts.find((contact) => text(contact.data, 'name').trim().toLowerCase() === name) ?? null;
}

// The contact of a lead: the one it links to, else the one `find_contact_for_lead` picks. Reads
// only the contacts that may match, not the whole module.
async function find_lead_contact(workspace_id: string, lead: RecordData): Promise<StoredRecord | null> {
  const linked = text(lead, 'contact_id');
  const keys = contact_keys_of_lead(lead);
  const candidates = (
    await find_contact_candidates(workspace_id, {
      id: linked,
      email: keys.email,
      phone_digits: keys.phone,
      name: keys.name,
    })
  ).map((record) => ({ record, data: parse_data(record.data_json) ?? {} }));
  return (
    (linked !== '' ? candidates.find((stored) => stored.record.id === linked) : undefined) ??
    find_contact_for_lead(lead, candidates)
  );
}

export function contact_from_lead(lead: RecordData): RecordData {
  return {
    name: first_text(text(lead, 'contact_name'), text(lead, 'customer')) || lead_customer_name(text(lead, 'lead')),
    company: text(lead, 'company'),
    phone: text(lead, 'phone'),
    email: text(lead, 'email'),
    type: 'Customer',
    status: 'Active',
    last_contact: local_date_text(),
    owner: first_text(text(lead, 'assigned_to'), text(lead, 'owner')),
  };
}

export interface LeadConversion {
  customer: ModuleRecord;
  created: boolean;
  leadData: RecordData;
}

/** Links a lead to its customer, creating the customer when no contact matches. */
export async function convert_lead_to_customer(workspace_id: string, lead: ModuleRecord): Promise<LeadConversion> {
  const data = parse_data(lead.data_json);
  if (!data) throw new Error(RECORD_UNAVAILABLE_MESSAGE);
  const { stored: contact, created } = await find_or_create_with(
    workspace_id,
    'contacts',
    () => find_lead_contact(workspace_id, data),
    () => contact_from_lead(data),
    { source: `customer-from-lead:${lead.id}` },
  );
  if (created) await run_workflow_engine(new_record_event(contact.record, contact.data));
  const lead_data: RecordData = {
    ...data,
    contact_id: contact.record.id,
    customer:
      first_text(text(contact.data, 'name'), text(contact.data, 'company'), text(data, 'contact_name')) ||
      lead_customer_name(text(data, 'lead')),
    converted_at: first_text(text(data, 'converted_at')) || now_iso(),
  };
  const changed = ['contact_id', 'customer', 'converted_at'].some((key) => text(lead_data, key) !== text(data, key));
  if (changed) {
    const event = await patch_record({ record: lead, data }, lead_data, true);
    if (event) await run_workflow_engine(event);
  }
  return { customer: contact.record, created, leadData: lead_data };
}

/** Whether a record belongs to a customer's history. */
export function record_belongs_to_customer(customer_id: string, customer: RecordData, record: RecordData): boolean {
  if (text(record, 'sale_id') || text(record, 'return_id') || text(record, 'source_module') === 'retail-sales') {
    return text(record, 'customer_id') === customer_id;
  }
  const links = ['contact_id', 'customer_id', 'client_id'].map((key) => text(record, key)).filter((id) => id !== '');
  if (links.length > 0) return links.includes(customer_id);
  const identity = new Set(
    ['name', 'company', 'email', 'phone']
      .map((key) => text(customer, key).trim().toLowerCase())
      .filter((value) => value !== ''),
  );
  if (identity.size === 0) return false;
  for (const key of ['customer', 'contact', 'client', 'name', 'company', 'email', 'phone', 'buyer', 'seller']) {
    const value = text(record, key).trim().toLowerCase();
    if (value !== '' && identity.has(value)) return true;
  }
  const long_values = [...identity].filter((value) => value.length >= 4);
  for (const key of ['related_to', 'notes', 'description']) {
    const value = text(record, key).trim().toLowerCase();
    if (value !== '' && long_values.some((part) => value.includes(part))) return true;
  }
  return false;
}

/** One entry of a customer's history. */
export interface ActivityRow {
  module_id: string;
  data: RecordData;
  created_at?: string | null;
  updated_at?: string | null;
}

/** The moment to sort an activity by: an appointment's date at noon, else its last change. */
export function activity_date(row: ActivityRow): Date | null {
  if (row.module_id === 'calendar' && text(row.data, 'date').trim() !== '') {
    const date = parse_calendar_date(text(row.data, 'date'));
    return date ? new Date(date.year, date.month - 1, date.day, 12, 0, 0, 0) : null;
  }
  const stamp = first_text(row.updated_at ?? '', row.created_at ?? '');
  if (stamp === '') return null;
  const at = new Date(stamp);
  return Number.isNaN(at.getTime()) ? null : at;
}
