import { describe, expect, it } from 'vitest';
import type { RecordData } from '../../data/types';
import {
  DELETE_LOCKED_HINT,
  PHOTO_REPORT_NEEDS_JOB_HINT,
  complete_work_order_data,
  form_data_with_lines,
  inventory_state,
  lines_locked,
  manual_work_order_number,
  matches_work_order_search,
  parts_summary,
  parts_totals,
  row_actions,
  work_order_figures,
  work_order_job_id,
  work_order_search_text,
  type PartsFormLine,
} from './work_order_rules';

const CLOCK = new Date(2025, 2, 14, 9, 5, 2);
const LINES = JSON.stringify([
  { id: 'a', inventory_id: 'i1', quantity: 2, unit_cost: 12.5, unit_price: 20 },
  { id: 'b', inventory_id: 'i2', quantity: 0.5, unit_cost: 3, unit_price: 4 },
]);

function form_line(overrides: Partial<PartsFormLine>): PartsFormLine {
  return {
    id: 'l',
    inventory_id: 'i1',
    sku: 'S',
    item: 'Filter',
    quantity: 1,
    unit_cost: 0,
    unit_price: 0,
    ...overrides,
  };
}

describe('manual_work_order_number', () => {
  it('reads the local clock, zero-padded', () => {
    expect(manual_work_order_number(CLOCK)).toBe('WO-20250314-090502');
  });
});

describe('the parts lines of the form', () => {
  it('stores only lines with an item and a quantity above 0, with their totals', () => {
    const data = form_data_with_lines({ number: 'WO-1' }, [
      form_line({ id: 'kept', quantity: 2, unit_cost: 1.1, unit_price: 2.25 }),
      form_line({ id: 'zero', quantity: 0, unit_cost: 100 }),
      form_line({ id: 'negative', quantity: -1, unit_cost: 100 }),
      form_line({ id: 'no-item', inventory_id: ' ', unit_cost: 100 }),
    ]);
    expect(JSON.parse(data.inventory_lines_json ?? '').map((line: PartsFormLine) => line.id)).toEqual(['kept']);
    expect(data).toMatchObject({ number: 'WO-1', parts_cost: '2.20', parts_price: '4.50' });
  });

  it.each<[string, Record<string, unknown>[], string]>([
    ['sell above cost', [{ quantity: 2, unit_cost: 1, unit_price: 3 }], '4.00'],
    ['sell below cost', [{ quantity: 2, unit_cost: 5, unit_price: 3 }], '0.00'],
    ['no lines', [], '0.00'],
  ])('the gross margin with %s', (_name, lines, margin) => {
    expect(parts_totals(lines).margin).toBe(margin);
  });

  it('sums exactly to the cent', () => {
    expect(parts_totals([{ quantity: 3, unit_cost: 0.1, unit_price: 0.7 }])).toEqual({
      parts_cost: '0.30',
      parts_price: '2.10',
      margin: '1.80',
    });
  });
});

describe('complete_work_order_data', () => {
  it('gives an empty number a manual one, a status, and totals from the stored lines', () => {
    const data = complete_work_order_data({ number: '  ', inventory_lines_json: LINES, parts_cost: '999' }, CLOCK);
    expect(data).toMatchObject({
      number: 'WO-20250314-090502',
      status: 'Scheduled',
      parts_cost: '26.50',
      parts_price: '42.00',
    });
  });

  it('keeps a typed number (trimmed) and status', () => {
    expect(complete_work_order_data({ number: ' WO-7 ', status: 'Dispatched' }, CLOCK)).toMatchObject({
      number: 'WO-7',
      status: 'Dispatched',
      parts_cost: '0.00',
    });
  });

  it('checks the source job before the linked job', () => {
    expect(work_order_job_id({ source_job_id: 'src', job_id: 'job' })).toBe('src');
    expect(work_order_job_id({ job_id: 'job' })).toBe('job');
  });
});

describe('inventory state and row actions', () => {
  it.each<[string, RecordData, string, { reserve: boolean; release: boolean; deletable: boolean }]>([
    ['no parts', {}, 'No parts', { reserve: false, release: false, deletable: true }],
    ['unreserved', { inventory_lines_json: LINES }, 'Unreserved', { reserve: true, release: false, deletable: true }],
    [
      'reserved',
      { inventory_lines_json: LINES, inventory_reserved_at: 't' },
      'Reserved',
      { reserve: false, release: true, deletable: false },
    ],
    [
      'consumed',
      { inventory_lines_json: LINES, inventory_reserved_at: 't', inventory_consumed_at: 't' },
      'Consumed',
      { reserve: false, release: false, deletable: false },
    ],
  ])('%s', (_name, data, state, offered) => {
    expect(inventory_state(data)).toBe(state);
    const actions = row_actions(data);
    expect({
      reserve: actions.reserve,
      release: actions.release,
      deletable: actions.delete_blocked_hint === '',
    }).toEqual(offered);
    if (!offered.deletable) expect(actions.delete_blocked_hint).toBe(DELETE_LOCKED_HINT);
    expect(lines_locked(data)).toBe(!offered.deletable);
  });

  it('offers the photo report only for a work order linked to a job', () => {
    expect(row_actions({}).photo_report).toBe(false);
    expect(row_actions({}).photo_report_hint).toBe(PHOTO_REPORT_NEEDS_JOB_HINT);
    expect(row_actions({ job_id: 'job-1' }).photo_report).toBe(true);
  });

  it('summarises the parts of a row', () => {
    expect(parts_summary({ inventory_lines_json: LINES })).toBe('2.5 · 2 item(s)');
    expect(parts_summary({})).toBe('0 · 0 item(s)');
  });
});

describe('work_order_figures', () => {
  it('counts reserved, finished (Closed too) and the consumed cost', () => {
    const figures = work_order_figures([
      { inventory_lines_json: LINES, inventory_reserved_at: 't' },
      { inventory_lines_json: LINES, inventory_consumed_at: 't', parts_cost: '26.50', parts_price: '42.00' },
      { inventory_lines_json: LINES, inventory_consumed_at: 't' },
      { status: 'COMPLETED' },
      { status: 'Closed' },
      { status: 'Scheduled' },
    ]);
    expect(figures).toEqual({ total: 6, reserved: 1, completed: 4, consumed_cost: 53, consumed_price: 84 });
  });
});

describe('the work-order search', () => {
  const searchText = work_order_search_text({
    number: 'WO-42',
    job: 'JOB-7',
    technician: 'Dana',
    status: 'Dispatched',
    notes: 'Gate code 1234',
    customer: 'Hidden Co',
  });

  it.each<[string, boolean]>([
    ['wo-42', true],
    [' DANA ', true],
    ['gate code', true],
    ['', true],
    ['hidden', false],
  ])('%j', (query, found) => {
    expect(matches_work_order_search(searchText, query)).toBe(found);
  });
});
