// Hand-offs that screens offer as buttons: an appointment becomes a job, a job gets its
// work order or (without one) its draft invoice, and appointment schedule changes reach
// the linked job and work order. Each finds before it creates and links both ways.
import type { ModuleRecord, RecordData } from '../data/types';
import { now_iso } from '../data/store';
import { assert_job_not_billed_by_checkout } from '../commerce/job_billing';
import { run_workflow_engine } from './engine';
import {
  type RecordPatch,
  type StoredRecord,
  alnum_tail,
  find_or_create,
  find_stored,
  first_text,
  folded,
  new_record_event,
  parse_data,
  patch_record,
  patch_records,
  random_tag,
  read_stored,
  text,
} from './handoff_records';
import { type LinkMatch, find_linked_record } from './store_step';
import { job_number_for_source, unrepeated_job_number } from './job_numbers';

export const APPOINTMENT_NOT_BOOKABLE_MESSAGE =
  'This appointment is cancelled or needs rescheduling. Confirm a valid slot before creating a job.';
export const JOB_NOT_COMPLETED_MESSAGE = 'Mark this job Completed, then prepare its invoice.';
export const JOB_HAS_WORK_ORDER_MESSAGE =
  'This job has a work order. Complete it in Work Orders to prepare an invoice including its parts.';

/** "WO-" and the last 12 letters and digits of the job's number (else its id). */
export function work_order_number_for_job(job_id: string, job: RecordData): string {
  return `WO-${alnum_tail(first_text(text(job, 'number')) || job_id, 12) || random_tag()}`;
}

export function job_number_for_appointment(appointment_id: string): string {
  return job_number_for_source(appointment_id);
}

export function invoice_number_for_job(job_id: string): string {
  return `INV-${alnum_tail(job_id, 12)}`;
}

function joined_schedule(data: RecordData): string {
  return [text(data, 'date'), first_text(text(data, 'start_time'), text(data, 'time'))]
    .filter((part) => part.trim() !== '')
    .join(' ');
}

export function work_order_from_job(job_id: string, job: RecordData, number: string): RecordData {
  const service = text(job, 'service');
  return {
    number,
    job: first_text(text(job, 'number'), text(job, 'customer')) || job_id,
    job_id,
    customer: text(job, 'customer'),
    contact_id: first_text(text(job, 'contact_id'), text(job, 'customer_id')),
    customer_id: first_text(text(job, 'customer_id'), text(job, 'contact_id')),
    technician: text(job, 'crew'),
    assigned_user_id: text(job, 'assigned_user_id'),
    scheduled: text(job, 'scheduled'),
    address: first_text(text(job, 'address'), text(job, 'location')),
    source_appointment_id: text(job, 'source_appointment_id'),
    schedule_record_id: text(job, 'source_appointment_id'),
    status: 'Draft',
    notes: [service.trim() ? `Service: ${service}` : '', text(job, 'notes')].filter((part) => part !== '').join('\n'),
    problem_complaint: first_text(service, text(job, 'notes')),
    equipment_asset: text(job, 'equipment_asset'),
    priority: first_text(text(job, 'priority')) || 'Normal',
    inventory_lines_json: '[]',
    parts_cost: '0',
    parts_price: '0',
    inventory_reserved_at: '',
    inventory_consumed_at: '',
    source_job_id: job_id,
    source_job_number: text(job, 'number'),
    source_pipeline_id: text(job, 'source_pipeline_id'),
    source_quote_id: text(job, 'source_quote_id'),
    source_quote_number: text(job, 'source_quote_number'),
  };
}

// The link of the job's appointment to its work order, unless the appointment is linked to
// another work order or already to this one.
async function appointment_link(
  workspace_id: string,
  job_id: string,
  job: RecordData,
  order_id: string,
): Promise<RecordPatch[]> {
  const appointment = await find_stored(workspace_id, 'calendar', text(job, 'source_appointment_id'));
  if (!appointment) return [];
  const linked_order = text(appointment.data, 'work_order_id');
  if (linked_order !== '' && linked_order !== order_id) return [];
  if (text(appointment.data, 'job_id') === job_id && linked_order === order_id) return [];
  return [{ stored: appointment, patch: { job_id, work_order_id: order_id } }];
}

export interface PreparedWorkOrder {
  created: boolean;
  repairedJobLink: boolean;
  record: ModuleRecord;
  data: RecordData;
  number: string;
}

/** The work order of a job: the linked one (repairing the job's link), else a new draft. */
export async function prepare_work_order_for_job(
  workspace_id: string,
  job_id: string,
  job_data: RecordData,
): Promise<PreparedWorkOrder> {
  await assert_job_not_billed_by_checkout(workspace_id, job_id);
  const { stored: order, created } = await find_or_create(
    workspace_id,
    'work-orders',
    [{ source_job_id: job_id }, { job_id }],
    () => work_order_from_job(job_id, job_data, work_order_number_for_job(job_id, job_data)),
    { source: `work-order-from-job:${job_id}` },
  );
  const number = first_text(text(order.data, 'number')) || work_order_number_for_job(job_id, job_data);
  if (created) {
    await run_workflow_engine(new_record_event(order.record, order.data));
    const job = await read_stored(workspace_id, 'jobs', job_id);
    // The job's link and its appointment's are written together, or neither.
    await patch_records([
      {
        stored: job,
        patch: { work_order_id: order.record.id, work_order_number: number, work_order_prepared_at: now_iso() },
        always: true,
      },
      ...(await appointment_link(workspace_id, job_id, job.data, order.record.id)),
    ]);
    return { created: true, repairedJobLink: false, record: order.record, data: order.data, number };
  }
  const job = await read_stored(workspace_id, 'jobs', job_id);
  const repaired =
    text(job.data, 'work_order_id') !== order.record.id || text(job.data, 'work_order_number') !== number;
  const job_repair: RecordPatch[] = repaired
    ? [
        {
          stored: job,
          patch: {
            work_order_id: order.record.id,
            work_order_number: number,
            work_order_prepared_at:
              first_text(text(job.data, 'work_order_prepared_at'), order.record.updated_at, order.record.created_at) ||
              now_iso(),
          },
          always: true,
        },
      ]
    : [];
  await patch_records([...job_repair, ...(await appointment_link(workspace_id, job_id, job.data, order.record.id))]);
  return { created: false, repairedJobLink: repaired, record: order.record, data: order.data, number };
}

export function job_from_appointment(appointment_id: string, appointment: RecordData): RecordData {
  return {
    number: job_number_for_appointment(appointment_id),
    customer: first_text(text(appointment, 'customer'), text(appointment, 'related_to')),
    contact_id: first_text(text(appointment, 'contact_id'), text(appointment, 'customer_id')),
    customer_id: first_text(text(appointment, 'customer_id'), text(appointment, 'contact_id')),
    location: text(appointment, 'address'),
    service: text(appointment, 'event'),
    crew: first_text(text(appointment, 'crew'), text(appointment, 'owner')),
    assigned_user_id: text(appointment, 'assigned_user_id'),
    status: text(appointment, 'status') === 'Completed' ? 'Completed' : 'Scheduled',
    source_appointment_id: appointment_id,
    scheduled: joined_schedule(appointment),
    notes: text(appointment, 'notes'),
  };
}

/** The job of an appointment, created when it has none; the appointment gets its `job_id`. */
export async function create_job_from_appointment(
  workspace_id: string,
  appointment_id: string,
): Promise<{ id: string; number: string }> {
  const appointment = await read_stored(workspace_id, 'calendar', appointment_id);
  const status = folded(appointment.data, 'status');
  if (status === 'cancelled' || status === 'canceled' || status === 'needs rescheduling') {
    throw new Error(APPOINTMENT_NOT_BOOKABLE_MESSAGE);
  }
  const linked = text(appointment.data, 'job_id');
  const { stored: job, created } = await find_or_create(
    workspace_id,
    'jobs',
    [{ id: linked }, { source_appointment_id: appointment_id }],
    async () => ({
      ...job_from_appointment(appointment_id, appointment.data),
      number: await unrepeated_job_number(workspace_id, appointment_id),
    }),
    { source: `job-from-appointment:${appointment_id}` },
  );
  if (created) await run_workflow_engine(new_record_event(job.record, job.data));
  const current = await read_stored(workspace_id, 'calendar', appointment_id);
  await patch_record(current, { job_id: job.record.id }, true);
  return { id: job.record.id, number: text(job.data, 'number') };
}

/** Copies an appointment's date, time, crew, assignee and address into its job and work order. */
export async function propagate_appointment_schedule(
  workspace_id: string,
  appointment_id: string,
  appointment: RecordData,
): Promise<void> {
  const as_stored = (record: ModuleRecord | null): StoredRecord | null =>
    record ? { record, data: parse_data(record.data_json) ?? {} } : null;
  let job =
    as_stored(await find_linked_record(workspace_id, 'jobs', [{ id: text(appointment, 'job_id') }])) ??
    as_stored(await find_linked_record(workspace_id, 'jobs', [{ source_appointment_id: appointment_id }]));
  const order =
    as_stored(
      await find_linked_record(workspace_id, 'work-orders', [
        { id: first_text(text(appointment, 'work_order_id'), text(job?.data ?? {}, 'work_order_id')) },
      ]),
    ) ??
    as_stored(
      await find_linked_record(workspace_id, 'work-orders', [
        { schedule_record_id: appointment_id },
        { source_appointment_id: appointment_id },
      ]),
    );
  if (!job && order) {
    job = as_stored(
      await find_linked_record(workspace_id, 'jobs', [
        { id: first_text(text(order.data, 'source_job_id'), text(order.data, 'job_id')) },
      ]),
    );
  }
  const scheduled = joined_schedule(appointment);
  const crew = first_text(text(appointment, 'crew'), text(appointment, 'owner'));
  if (job) {
    const event = await patch_record(
      job,
      {
        scheduled,
        crew,
        assigned_user_id: text(appointment, 'assigned_user_id'),
        location: text(appointment, 'address'),
      },
      true,
    );
    if (event) await run_workflow_engine(event);
  }
  if (order) {
    const event = await patch_record(
      order,
      {
        scheduled,
        technician: crew,
        assigned_user_id: text(appointment, 'assigned_user_id'),
        address: text(appointment, 'address'),
        schedule_record_id: appointment_id,
      },
      true,
    );
    if (event) await run_workflow_engine(event);
  }
}

export function invoice_from_job(job_id: string, job: RecordData): RecordData {
  return {
    number: invoice_number_for_job(job_id),
    customer: text(job, 'customer'),
    contact_id: first_text(text(job, 'contact_id'), text(job, 'customer_id')),
    prepared_from_job: 'true',
    source_job_id: job_id,
    source_job: text(job, 'number'),
    source_appointment_id: text(job, 'source_appointment_id'),
    status: 'Draft',
    amount: '0.00',
    subtotal: '0.00',
    tax: '0.00',
    total: '0.00',
    paid: '0.00',
    balance: '0.00',
    tax_rate: '0',
    due_date: '',
    created: now_iso().slice(0, 10),
    line_items: JSON.stringify([
      {
        id: crypto.randomUUID(),
        description: first_text(text(job, 'service')) || 'Service work',
        quantity: '1',
        rate: '0',
      },
    ]),
    notes: 'Review the service price, tax, and due date before sending.',
  };
}

/** The draft invoice of a completed job without a work order (found when it exists). */
export async function prepare_invoice_for_job(
  workspace_id: string,
  job_id: string,
): Promise<{ id: string; number: string }> {
  await assert_job_not_billed_by_checkout(workspace_id, job_id);
  const job = await read_stored(workspace_id, 'jobs', job_id);
  if (folded(job.data, 'status') !== 'completed') throw new Error(JOB_NOT_COMPLETED_MESSAGE);
  const links: LinkMatch[] = [{ source_job_id: job_id }, { id: text(job.data, 'invoice_id') }];
  if (
    !(await find_linked_record(workspace_id, 'invoices', links)) &&
    (await find_linked_record(workspace_id, 'work-orders', [{ source_job_id: job_id }, { job_id }]))
  ) {
    throw new Error(JOB_HAS_WORK_ORDER_MESSAGE);
  }
  const { stored: invoice, created } = await find_or_create(
    workspace_id,
    'invoices',
    links,
    () => invoice_from_job(job_id, job.data),
    { source: `invoice-from-job:${job_id}` },
  );
  if (created) await run_workflow_engine(new_record_event(invoice.record, invoice.data));
  const current = await read_stored(workspace_id, 'jobs', job_id);
  const number = text(invoice.data, 'number');
  await patch_record(current, { invoice_id: invoice.record.id, invoice_number: number }, true);
  return { id: invoice.record.id, number };
}
