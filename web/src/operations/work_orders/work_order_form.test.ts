import { describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import { form_can_save, job_placeholder, line_with_item, new_work_order_form, with_job } from './work_order_form';

function record(id: string, module_id: string, data: RecordData): ModuleRecord {
  return {
    id,
    workspace_id: 'ws',
    module_id,
    data_json: JSON.stringify(data),
    created_at: '',
    updated_at: '',
  };
}

describe('a new work order', () => {
  it('starts with a manual number, Scheduled, Normal priority and no parts', () => {
    expect(new_work_order_form(new Date(2025, 2, 14, 9, 5, 2))).toMatchObject({
      number: 'WO-20250314-090502',
      status: 'Scheduled',
      priority: 'Normal',
      inventory_lines_json: '[]',
      parts_cost: '0',
      customer: '',
    });
  });
});

describe('choosing the job', () => {
  const current: RecordData = { customer: 'Typed', address: 'Typed street', problem_complaint: '', technician: 'Dana' };

  it.each<[string, RecordData, RecordData]>([
    [
      'takes the job number, customer, location and service',
      { number: 'J-7', customer: 'Ada', customer_id: 'c1', contact_id: 'c1', location: 'Roof', service: 'Leak' },
      { job: 'J-7', customer: 'Ada', address: 'Roof', problem_complaint: 'Leak', customer_id: 'c1' },
    ],
    [
      'keeps the typed customer and address when the job has none, and falls back to its notes',
      { customer: '', notes: 'Call first' },
      { job: 'job-1', customer: 'Typed', address: 'Typed street', problem_complaint: 'Call first' },
    ],
  ])('%s', (_case, job, expected) => {
    const next = with_job(current, record('job-1', 'jobs', job));
    expect(next).toMatchObject({ ...expected, job_id: 'job-1', source_job_id: 'job-1', technician: 'Dana' });
  });

  it('keeps a problem already typed', () => {
    const next = with_job({ problem_complaint: 'Noise' }, record('job-1', 'jobs', { service: 'Leak' }));
    expect(next.problem_complaint).toBe('Noise');
  });

  it('empties the link and keeps the rest on "No linked job"', () => {
    const linked = with_job(current, record('job-1', 'jobs', { number: 'J-7', customer_id: 'c1' }));
    expect(with_job(linked, null)).toMatchObject({
      job_id: '',
      source_job_id: '',
      job: '',
      customer_id: '',
      contact_id: '',
      address: 'Typed street',
    });
    expect(job_placeholder(linked)).toBe('Choose job to link (J-7)');
    expect(job_placeholder(with_job(linked, null))).toBe('No linked job');
  });
});

describe('a parts line', () => {
  it('copies the chosen item and clears it again', () => {
    const item = record('inv-1', 'inventory', { sku: 'V-1', item: 'Valve', cost: '4.10', price: 'n/a' });
    const blank = { id: 'l1', inventory_id: '', sku: '', item: '', quantity: 2, unit_cost: 0, unit_price: 0 };
    const chosen = line_with_item(blank, item);
    expect(chosen).toEqual({ ...blank, inventory_id: 'inv-1', sku: 'V-1', item: 'Valve', unit_cost: 4.1 });
    expect(line_with_item(chosen, null)).toEqual(blank);
  });
});

describe('form_can_save', () => {
  const full: RecordData = {
    number: 'WO-1',
    customer: 'Ada',
    scheduled: '2025-03-14T10:00',
    problem_complaint: 'Leak',
  };
  it.each(['number', 'customer', 'scheduled', 'problem_complaint'])('needs %s', (key) => {
    expect(form_can_save(full)).toBe(true);
    expect(form_can_save({ ...full, [key]: '  ' })).toBe(false);
  });
});
