// Screen operations between appointments, jobs, work orders and invoices: find before
// create, links both ways, refusals.
import { describe, expect, it } from 'vitest';
import type { RecordData } from '../data/types';
import { add_record, add_rule, stored_records, stored_runs } from '../test/workflow_fixtures';
import {
  create_job_from_appointment,
  prepare_invoice_for_job,
  prepare_work_order_for_job,
  propagate_appointment_schedule,
  work_order_number_for_job,
} from './job_operations';
import { desktop_business_each_test } from '../test/desktop_business';

const biz = desktop_business_each_test('Plumber');

const data_of = (module_id: string, id: string): RecordData =>
  stored_records(biz.db, module_id).find((row) => row.id === id)?.data ?? {};

describe('appointment → job', () => {
  const appointment: RecordData = {
    event: 'Boiler service',
    customer: 'Ada',
    contact_id: 'rec_c',
    address: '1 Main St',
    owner: 'Sam',
    date: '2026-02-03',
    time: '09:30',
    status: 'Scheduled',
    notes: 'Gate code 12',
  };

  it('creates one job linked both ways, runs rules on it, and answers the same job again', async () => {
    await add_rule(biz.workspace_id, { trigger_module: 'jobs', trigger_field: 'status', trigger_value: 'Scheduled' });
    const appt = await add_record(biz.workspace_id, 'calendar', appointment);
    const first = await create_job_from_appointment(biz.workspace_id, appt.id);
    const second = await create_job_from_appointment(biz.workspace_id, appt.id);
    expect(second).toEqual(first);
    expect(first.number).toBe(
      `JOB-${appt.id
        .replace(/[^A-Za-z0-9]/g, '')
        .slice(-12)
        .toUpperCase()}`,
    );
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
    expect(data_of('jobs', first.id)).toEqual({
      number: first.number,
      customer: 'Ada',
      contact_id: 'rec_c',
      customer_id: 'rec_c',
      location: '1 Main St',
      service: 'Boiler service',
      crew: 'Sam',
      assigned_user_id: '',
      status: 'Scheduled',
      source_appointment_id: appt.id,
      scheduled: '2026-02-03 09:30',
      notes: 'Gate code 12',
    });
    expect(data_of('calendar', appt.id).job_id).toBe(first.id);
    expect(stored_runs(biz.db).map((run) => run.source_record_id)).toEqual([first.id]);
  });

  it.each(['Cancelled', 'canceled', 'Needs Rescheduling'])('refuses an appointment that is %s', async (status) => {
    const appt = await add_record(biz.workspace_id, 'calendar', { ...appointment, status });
    await expect(create_job_from_appointment(biz.workspace_id, appt.id)).rejects.toThrow(
      'This appointment is cancelled or needs rescheduling. Confirm a valid slot before creating a job.',
    );
    expect(stored_records(biz.db, 'jobs')).toHaveLength(0);
  });

  it('refuses a missing appointment', async () => {
    await expect(create_job_from_appointment(biz.workspace_id, 'rec_gone')).rejects.toThrow(
      'This record is unavailable. Reload the business and try again.',
    );
  });

  it('a completed appointment gives a completed job', async () => {
    const appt = await add_record(biz.workspace_id, 'calendar', {
      ...appointment,
      status: 'Completed',
      start_time: '08:00',
    });
    const job = await create_job_from_appointment(biz.workspace_id, appt.id);
    expect(data_of('jobs', job.id)).toMatchObject({ status: 'Completed', scheduled: '2026-02-03 08:00' });
  });
});

describe('job → work order', () => {
  it.each([
    ['JOB-12', 'WO-JOB12'],
    ['job 2026/0001-ABCDEFGH', 'WO-0001ABCDEFGH'],
  ])('numbers the work order of %s as %s', (number, expected) => {
    expect(work_order_number_for_job('rec_x', { number })).toBe(expected);
  });

  it('falls back to the job id, then to a random tag', () => {
    expect(work_order_number_for_job('rec_abc-123', {})).toBe('WO-RECABC123');
    expect(work_order_number_for_job('__', { number: '--' })).toMatch(/^WO-[0-9A-F-]{8}$/);
  });

  it('creates the work order, then answers it again and repairs a lost job link', async () => {
    const appt = await add_record(biz.workspace_id, 'calendar', { event: 'Leak' });
    const job_data = {
      number: 'JOB-12',
      customer: 'Ada',
      customer_id: 'rec_c',
      crew: 'Sam',
      location: '1 Main St',
      service: 'Leak',
      notes: 'Bring ladder',
      source_appointment_id: appt.id,
      scheduled: '2026-02-03 09:30',
      source_quote_id: 'rec_q',
    };
    const job = await add_record(biz.workspace_id, 'jobs', job_data);
    const created = await prepare_work_order_for_job(biz.workspace_id, job.id, job_data);
    expect(created).toMatchObject({ created: true, repairedJobLink: false, number: 'WO-JOB12' });
    expect(created.data).toMatchObject({
      number: 'WO-JOB12',
      job: 'JOB-12',
      job_id: job.id,
      customer: 'Ada',
      contact_id: 'rec_c',
      customer_id: 'rec_c',
      technician: 'Sam',
      address: '1 Main St',
      source_appointment_id: appt.id,
      schedule_record_id: appt.id,
      status: 'Draft',
      notes: 'Service: Leak\nBring ladder',
      problem_complaint: 'Leak',
      priority: 'Normal',
      inventory_lines_json: '[]',
      parts_cost: '0',
      parts_price: '0',
      source_job_id: job.id,
      source_job_number: 'JOB-12',
      source_quote_id: 'rec_q',
    });
    expect(data_of('jobs', job.id)).toMatchObject({ work_order_id: created.record.id, work_order_number: 'WO-JOB12' });
    expect(data_of('calendar', appt.id)).toMatchObject({ job_id: job.id, work_order_id: created.record.id });

    const again = await prepare_work_order_for_job(biz.workspace_id, job.id, data_of('jobs', job.id));
    expect(again).toMatchObject({ created: false, repairedJobLink: false, number: 'WO-JOB12' });

    const [job_row] = stored_records(biz.db, 'jobs');
    const unlinked = { ...job_row.data, work_order_id: '', work_order_number: '' };
    biz.db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run(JSON.stringify(unlinked), job.id);
    const repaired = await prepare_work_order_for_job(biz.workspace_id, job.id, unlinked);
    expect(repaired).toMatchObject({ created: false, repairedJobLink: true });
    expect(data_of('jobs', job.id)).toMatchObject({ work_order_id: created.record.id, work_order_number: 'WO-JOB12' });
    expect(stored_records(biz.db, 'work-orders')).toHaveLength(1);
  });

  it('leaves an appointment that links another work order alone', async () => {
    const appt = await add_record(biz.workspace_id, 'calendar', { work_order_id: 'rec_other' });
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'J1', source_appointment_id: appt.id });
    await prepare_work_order_for_job(biz.workspace_id, job.id, { number: 'J1', source_appointment_id: appt.id });
    expect(data_of('calendar', appt.id)).toEqual({ work_order_id: 'rec_other' });
  });

  it('refuses a job billed through checkout', async () => {
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'J1' });
    await add_record(biz.workspace_id, 'retail-sales', { job_id: job.id, status: 'completed' });
    await expect(prepare_work_order_for_job(biz.workspace_id, job.id, {})).rejects.toThrow(/checkout receipt/);
    expect(stored_records(biz.db, 'work-orders')).toHaveLength(0);
  });
});

describe('job → invoice without a work order', () => {
  it('refuses a job that is not completed, or that has a work order', async () => {
    const open = await add_record(biz.workspace_id, 'jobs', { status: 'Scheduled' });
    await expect(prepare_invoice_for_job(biz.workspace_id, open.id)).rejects.toThrow(
      'Mark this job Completed, then prepare its invoice.',
    );
    const done = await add_record(biz.workspace_id, 'jobs', { status: ' completed ' });
    await add_record(biz.workspace_id, 'work-orders', { job_id: done.id });
    await expect(prepare_invoice_for_job(biz.workspace_id, done.id)).rejects.toThrow(
      'This job has a work order. Complete it in Work Orders to prepare an invoice including its parts.',
    );
    expect(stored_records(biz.db, 'invoices')).toHaveLength(0);
  });

  it('creates one draft invoice and reuses it', async () => {
    const job = await add_record(biz.workspace_id, 'jobs', {
      status: 'Completed',
      number: 'JOB-9',
      customer: 'Ada',
      customer_id: 'rec_c',
      service: 'Drain',
      source_appointment_id: 'rec_a',
    });
    const first = await prepare_invoice_for_job(biz.workspace_id, job.id);
    expect(await prepare_invoice_for_job(biz.workspace_id, job.id)).toEqual(first);
    expect(first.number).toBe(
      `INV-${job.id
        .replace(/[^A-Za-z0-9]/g, '')
        .slice(-12)
        .toUpperCase()}`,
    );
    const invoice = data_of('invoices', first.id);
    expect(invoice).toMatchObject({
      number: first.number,
      customer: 'Ada',
      contact_id: 'rec_c',
      prepared_from_job: 'true',
      source_job_id: job.id,
      source_job: 'JOB-9',
      source_appointment_id: 'rec_a',
      status: 'Draft',
      amount: '0.00',
      total: '0.00',
      balance: '0.00',
      tax_rate: '0',
      due_date: '',
      notes: 'Review the service price, tax, and due date before sending.',
    });
    expect(invoice.created).toMatch(/^\d{4}-\d\d-\d\d$/);
    expect(JSON.parse(invoice.line_items)).toEqual([
      expect.objectContaining({ description: 'Drain', quantity: '1', rate: '0' }),
    ]);
    expect(data_of('jobs', job.id)).toMatchObject({ invoice_id: first.id, invoice_number: first.number });
    expect(stored_records(biz.db, 'invoices')).toHaveLength(1);
  });
});

describe('appointment schedule changes', () => {
  it('copies date, time, crew, assignee and address into the job and the work order', async () => {
    const appt_data = {
      date: '2026-03-01',
      start_time: '10:15',
      crew: '',
      owner: 'Kim',
      assigned_user_id: 'u1',
      address: '9 Elm',
    };
    const appt = await add_record(biz.workspace_id, 'calendar', appt_data);
    const job = await add_record(biz.workspace_id, 'jobs', {
      number: 'J1',
      source_appointment_id: appt.id,
      crew: 'old',
    });
    const order = await add_record(biz.workspace_id, 'work-orders', {
      source_job_id: job.id,
      schedule_record_id: appt.id,
    });
    await add_rule(biz.workspace_id, {
      trigger_module: 'work-orders',
      trigger_field: 'technician',
      trigger_value: 'Kim',
    });
    await propagate_appointment_schedule(biz.workspace_id, appt.id, appt_data);
    expect(data_of('jobs', job.id)).toMatchObject({
      scheduled: '2026-03-01 10:15',
      crew: 'Kim',
      assigned_user_id: 'u1',
      location: '9 Elm',
    });
    expect(data_of('work-orders', order.id)).toMatchObject({
      scheduled: '2026-03-01 10:15',
      technician: 'Kim',
      assigned_user_id: 'u1',
      address: '9 Elm',
      schedule_record_id: appt.id,
    });
    expect(stored_runs(biz.db).map((run) => run.source_record_id)).toEqual([order.id]);
  });

  it('finds the job through the work order when only the work order links the appointment', async () => {
    const appt = await add_record(biz.workspace_id, 'calendar', {});
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'J1' });
    await add_record(biz.workspace_id, 'work-orders', { job_id: job.id, source_appointment_id: appt.id });
    await propagate_appointment_schedule(biz.workspace_id, appt.id, { date: '2026-03-01', time: '07:00' });
    expect(data_of('jobs', job.id)).toMatchObject({ scheduled: '2026-03-01 07:00' });
  });
});
