import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import {
  WORK_ORDER_STAGES,
  advance_work_order_stage,
  elapsed_hours,
  first_viewed_stage_index,
  missing_fields_message,
  missing_stage_fields,
  panel_data_after_save,
  panel_data_on_stored,
  panel_has_changes,
  service_panel_data,
  stage_can_be_marked,
  stage_is_done,
  stage_saves_only,
  work_order_progress,
  work_order_stage_index,
} from './stages';

const PARTS = JSON.stringify([{ id: 'l1', inventory_id: 'i1', quantity: 2 }]);
const NOW = new Date('2025-03-14T10:30:00.000Z');

describe('work_order_stage_index', () => {
  it.each<[string, RecordData, number]>([
    ['the stored stage id wins', { service_stage: 'tested', status: 'Draft' }, 7],
    ['a stage status, ignoring case and spaces', { status: '  customer sign-off ' }, 8],
    ['Scheduled opens on Created', { status: 'Scheduled' }, 0],
    ['In Progress opens on Arrived', { status: 'In Progress' }, 3],
    ['Waiting on Parts opens on Repaired', { status: 'Waiting on Parts' }, 6],
    ['an unknown stage id falls back to the status', { service_stage: 'lunch', status: 'Closed' }, 10],
    ['an unknown status opens on Created', { status: 'Cancelled' }, 0],
    ['no status at all', {}, 0],
  ])('%s', (_name, data, index) => {
    expect(work_order_stage_index(data)).toBe(index);
  });
});

describe('the stage the panel shows first', () => {
  it.each<[string, RecordData, string]>([
    ['Waiting on Parts without a repair time', { status: 'Waiting on Parts' }, 'repaired'],
    ['Waiting on Parts once repaired', { status: 'Waiting on Parts', repaired_at: NOW.toISOString() }, 'tested'],
    ['a stamped Closed stays on Closed', { service_stage: 'closed', closed_at: NOW.toISOString() }, 'closed'],
    [
      'Completed with unconsumed parts stays on Completed',
      { service_stage: 'completed', completed_at: NOW.toISOString(), inventory_lines_json: PARTS },
      'completed',
    ],
    [
      'Completed with consumed parts moves on to Closed',
      {
        service_stage: 'completed',
        completed_at: NOW.toISOString(),
        inventory_lines_json: PARTS,
        inventory_consumed_at: NOW.toISOString(),
      },
      'closed',
    ],
  ])('%s', (_name, data, stageId) => {
    expect(WORK_ORDER_STAGES[first_viewed_stage_index(data)]?.id).toBe(stageId);
  });
});

describe('which stages may be marked', () => {
  const stamped: RecordData = { service_stage: 'arrived', arrived_at: NOW.toISOString(), dispatched_at: 'x' };
  const unstamped: RecordData = { service_stage: 'arrived' };

  it('allows the stages up to the current one and one past it once the current is done', () => {
    expect([2, 3, 4, 5].map((index) => stage_can_be_marked(stamped, index))).toEqual([true, true, true, false]);
    expect([3, 4].map((index) => stage_can_be_marked(unstamped, index))).toEqual([true, false]);
    expect(stage_can_be_marked(stamped, 11)).toBe(false);
  });

  it('saves a stamped earlier stage without moving the work order', () => {
    expect(stage_saves_only(stamped, 1)).toBe(true);
    expect(stage_saves_only(stamped, 3)).toBe(true);
    expect(stage_saves_only(stamped, 2)).toBe(false);
    expect(stage_saves_only(stamped, 4)).toBe(false);
  });

  it('does not count Completed as done while parts are unconsumed', () => {
    const data: RecordData = { service_stage: 'completed', completed_at: 't', inventory_lines_json: PARTS };
    expect(stage_is_done(data, 9)).toBe(false);
    expect(stage_can_be_marked(data, 9)).toBe(true);
    expect(stage_can_be_marked(data, 10)).toBe(false);
    expect(stage_is_done({ ...data, inventory_lines_json: '[]' }, 9)).toBe(true);
  });
});

describe('missing_stage_fields', () => {
  it.each<[string, RecordData, string[]]>([
    ['created', { number: ' WO-1 ', customer: '   ' }, ['Customer / site', 'Problem / complaint', 'Priority']],
    ['dispatched', {}, ['Technician / crew']],
    ['tested', { equipment_tested: 'Boiler', test_results: 'Holds pressure' }, ['Original problem']],
    ['customer-sign-off', {}, ['Explanation given to customer', 'Customer confirms status']],
    ['en-route', {}, []],
    ['diagnosed', { tests_performed: 'Pressure' }, ['What was found', 'Root cause']],
    [
      'customer-sign-off',
      { work_explanation: 'Told', customer_confirmation: 'Accepted', customer_signature_required: 'true' },
      ['Customer approval name'],
    ],
    [
      'customer-sign-off',
      { work_explanation: 'Told', customer_confirmation: 'Accepted', customer_signature_required: 'false' },
      [],
    ],
    ['closed', { final_technician_notes: 'Done' }, []],
    ['not-a-stage', {}, []],
  ])('%s %j', (stageId, data, labels) => {
    expect(missing_stage_fields(stageId, data)).toEqual(labels);
  });

  it('names the missing labels in one sentence', () => {
    expect(missing_fields_message(['Customer approval name'])).toBe('Complete this step: Customer approval name.');
    expect(missing_fields_message(['A', 'B'])).toBe('Complete this step: A, B.');
  });
});

describe('elapsed_hours', () => {
  it.each<[string | undefined, string | undefined, string]>([
    ['2025-03-14T09:00:00.000Z', '2025-03-14T10:30:00.000Z', '1.50'],
    ['2025-03-14T09:00:00.000Z', '2025-03-14T09:00:00.000Z', '0.00'],
    ['2025-03-14T09:00:00.000Z', '2025-03-14T09:20:00.000Z', '0.33'],
    ['2025-03-14T09:00:00.000Z', '2025-03-14T08:59:00.000Z', ''],
    ['', '2025-03-14T10:30:00.000Z', ''],
    [undefined, '2025-03-14T10:30:00.000Z', ''],
    ['yesterday', '2025-03-14T10:30:00.000Z', ''],
    ['2025-03-14T09:00:00.000Z', 'soon', ''],
  ])('%s to %s', (start, end, hours) => {
    expect(elapsed_hours(start, end)).toBe(hours);
  });
});

describe('advance_work_order_stage', () => {
  it('moves the status and stamps the stage time once', () => {
    const first = advance_work_order_stage({ status: 'Scheduled', number: 'WO-1' }, 'dispatched', NOW);
    expect(first).toMatchObject({ service_stage: 'dispatched', status: 'Dispatched', number: 'WO-1' });
    expect(first.dispatched_at).toBe(NOW.toISOString());
    const again = advance_work_order_stage(first, 'dispatched', new Date('2025-03-15T00:00:00Z'));
    expect(again.dispatched_at).toBe(NOW.toISOString());
  });

  it('records travel hours on arrival and keeps them when Arrived is marked again', () => {
    const enRoute = advance_work_order_stage({}, 'en-route', new Date('2025-03-14T09:00:00.000Z'));
    const arrived = advance_work_order_stage(enRoute, 'arrived', NOW);
    expect(arrived.travel_hours).toBe('1.50');
    expect(arrived.arrived_at).toBe(NOW.toISOString());
    const later = advance_work_order_stage(arrived, 'arrived', new Date('2025-03-14T12:00:00.000Z'));
    expect(later.travel_hours).toBe('1.50');
    expect(later.arrived_at).toBe(NOW.toISOString());
  });

  it('records labour hours at completion unless the technician entered them', () => {
    const arrived: RecordData = { arrived_at: '2025-03-14T08:30:00.000Z' };
    expect(advance_work_order_stage(arrived, 'completed', NOW).labor_hours).toBe('2.00');
    expect(advance_work_order_stage({ ...arrived, labor_hours: '1.25' }, 'completed', NOW).labor_hours).toBe('1.25');
    expect(advance_work_order_stage({}, 'completed', NOW).labor_hours).toBe('');
  });

  it('records a plain confirmation only when no signature is required', () => {
    expect(advance_work_order_stage({}, 'customer-sign-off', NOW).customer_approval_method).toBe(
      'Confirmation recorded',
    );
    const signed = advance_work_order_stage({ customer_signature_required: 'true' }, 'customer-sign-off', NOW);
    expect(signed.customer_approval_method).toBeUndefined();
  });

  it('submits a closed work order for review once', () => {
    expect(advance_work_order_stage({}, 'closed', NOW)).toMatchObject({
      status: 'Closed',
      closed_at: NOW.toISOString(),
      submitted_for_review_at: NOW.toISOString(),
    });
    expect(
      advance_work_order_stage({ submitted_for_review_at: 'earlier' }, 'closed', NOW).submitted_for_review_at,
    ).toBe('earlier');
  });

  it('leaves the data it was given untouched and refuses an unknown stage', () => {
    const data: RecordData = { status: 'Draft' };
    advance_work_order_stage(data, 'created', NOW);
    expect(data).toEqual({ status: 'Draft' });
    expect(() => advance_work_order_stage(data, 'lunch', NOW)).toThrow();
  });
});

describe('work_order_progress', () => {
  it.each<[string, RecordData, number]>([
    ['a new Draft work order', { status: 'Draft' }, 0],
    ['after marking Created', advance_work_order_stage({ status: 'Draft' }, 'created', NOW), 9],
    ['on Arrived, not yet stamped', { service_stage: 'arrived' }, 27],
    ['at Closed, even unstamped', { service_stage: 'closed' }, 100],
  ])('%s', (_name, data, percent) => {
    expect(work_order_progress(data)).toBe(percent);
  });
});

describe('service_panel_data', () => {
  it('fills customer, problem and priority from their fallbacks', () => {
    expect(service_panel_data({ job: 'JOB-7', notes: 'Leaking valve' })).toMatchObject({
      customer: 'JOB-7',
      problem_complaint: 'Leaking valve',
      priority: 'Normal',
    });
    expect(
      service_panel_data({ job: 'JOB-7', customer: 'Acme', problem_complaint: 'No heat', priority: 'High' }),
    ).toMatchObject({ customer: 'Acme', problem_complaint: 'No heat', priority: 'High' });
  });
});

describe('the panel around a save', () => {
  it('keeps input typed while the save ran and takes the rest from the stored data', () => {
    const sent: RecordData = { notes: 'a', travel_notes: 'b' };
    const saved: RecordData = { notes: 'a', travel_notes: 'b', status: 'Arrived', invoice_id: 'inv' };
    const current: RecordData = { notes: 'a, then more', travel_notes: 'b' };
    expect(panel_data_after_save(saved, sent, current)).toEqual({
      notes: 'a, then more',
      travel_notes: 'b',
      status: 'Arrived',
      invoice_id: 'inv',
    });
  });

  it('takes the stored data after a failed step, keeping only what the technician typed over the panel', () => {
    const loaded = { status: 'Tested', service_stage: 'tested', recommendations: '', job: 'J-1', priority: 'Normal' };
    const stored = { status: 'Completed', service_stage: 'completed', completed_at: 'T', job: 'J-1' };
    const current = { ...loaded, recommendations: 'Order seals' };
    expect(panel_data_on_stored(stored, loaded, current)).toEqual({
      status: 'Completed',
      service_stage: 'completed',
      completed_at: 'T',
      job: 'J-1',
      customer: 'J-1',
      problem_complaint: '',
      priority: 'Normal',
      recommendations: 'Order seals',
    });
  });

  it('knows when it holds unsaved input', () => {
    expect(panel_has_changes({ notes: 'a' }, { notes: 'a' })).toBe(false);
    expect(panel_has_changes({ notes: '' }, {})).toBe(false);
    expect(panel_has_changes({ notes: 'a' }, { notes: 'b' })).toBe(true);
    expect(panel_has_changes({}, { notes: 'b' })).toBe(true);
  });
});
