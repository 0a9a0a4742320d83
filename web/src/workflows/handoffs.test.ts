// The automatic hand-offs per industry pack, run through the engine as a screen's save
// would: quote → deal → job or project, finished work order → draft invoice.
import { describe, expect, it, vi } from 'vitest';
import type { RecordData } from '../data/types';
import { update_module_record } from '../data/store';
import { local_date_text } from '../operations/local_date';
import { type DesktopBusiness, add_record, stored_records } from '../test/workflow_fixtures';
import { desktop_businesses_each_test } from '../test/desktop_business';
import { run_workflow_engine } from './engine';
import { quote_pipeline_title } from './handoffs';

let biz: DesktopBusiness;
const open_business = desktop_businesses_each_test();

async function save(module_id: string, data: RecordData, before?: RecordData) {
  const record = await add_record(biz.workspace_id, module_id, data);
  const report = await run_workflow_engine({
    workspaceId: biz.workspace_id,
    moduleId: module_id,
    recordId: record.id,
    after: data,
    before,
  });
  return { record, report };
}

/** Saves new data over a stored record and runs the engine, as a screen does. */
async function resave(module_id: string, id: string, data: RecordData) {
  const [stored] = stored_records(biz.db, module_id).filter((row) => row.id === id);
  await update_module_record(id, data, stored.data_json);
  return run_workflow_engine({
    workspaceId: biz.workspace_id,
    moduleId: module_id,
    recordId: id,
    before: stored.data,
    after: data,
  });
}

const accepted_quote: RecordData = {
  number: 'Q-7',
  customer: 'Ada Byron',
  contact_id: 'rec_contact',
  status: 'Accepted',
  total: '1250.00',
  line_items: JSON.stringify([{ description: '  ' }, { description: ' Water heater swap ' }]),
};

describe('accepted quote → pipeline → operations, per industry pack', () => {
  it.each([
    ['Plumber', 'Won', 'jobs', 'job'],
    ['IT Consulting', 'Won', 'projects', 'project'],
    ['General Business', 'Won', null, null],
    ['Retail Store', 'Won', null, null],
  ])('%s: deal at stage %s, then %s', async (industry, stage, target_module, label) => {
    biz = await open_business(industry);
    const { record: quote, report } = await save('quotes', accepted_quote);
    expect(report.handoffFailures).toEqual([]);
    const deals = stored_records(biz.db, 'pipeline');
    expect(deals).toHaveLength(1);
    const deal = deals[0];
    expect(deal.data).toMatchObject({
      record: 'Water heater swap',
      contact: 'Ada Byron',
      contact_id: 'rec_contact',
      stage,
      value: '1250.00',
      close_date: local_date_text(),
      status: 'Won',
      owner: '',
      source_quote_id: quote.id,
      source_quote_number: 'Q-7',
      source_quote_status: 'Accepted',
    });
    const stored_quote = stored_records(biz.db, 'quotes')[0].data;
    expect(stored_quote).toMatchObject({ pipeline_id: deal.id, pipeline_record: 'Water heater swap' });
    expect(stored_quote.sales_handoff_at).toMatch(/^\d{4}-\d\d-\d\dT/);
    if (!target_module) {
      expect(stored_records(biz.db, 'jobs')).toHaveLength(0);
      expect(stored_records(biz.db, 'projects')).toHaveLength(0);
      expect(deal.data.operations_id).toBeUndefined();
      return;
    }
    const targets = stored_records(biz.db, target_module);
    expect(targets).toHaveLength(1);
    const target = targets[0];
    expect(target.data).toMatchObject({
      source_pipeline_id: deal.id,
      source_pipeline_stage: stage,
      source_quote_id: quote.id,
      source_quote_number: 'Q-7',
      contact_id: 'rec_contact',
      status: 'New',
    });
    const links = { operations_id: target.id, operations_module: target_module, operations_label: label };
    expect(deal.data).toMatchObject(links);
    expect(stored_quote).toMatchObject(links);
    // Both links went in together: one transaction call updated the deal and the quote.
    const updated_together = biz.host.calls.some(({ cmd, args }) => {
      if (cmd !== 'sql.transaction') return false;
      const ids = (args.statements as { values: unknown[] }[]).map(({ values }) => values.at(-1));
      return ids.includes(deal.id) && ids.includes(quote.id);
    });
    expect(updated_together).toBe(true);
    if (target_module === 'jobs') {
      expect(target.data).toMatchObject({
        customer: 'Ada Byron',
        service: 'Water heater swap',
        estimate: '1250.00',
        balance: '1250.00',
        location: '',
      });
      expect(target.data.number).toMatch(/^JOB-[A-F0-9]{12}$/);
      expect(target.data.number).toBe(`JOB-${deal.id.slice(-12).toUpperCase()}`);
    } else {
      expect(target.data).toMatchObject({
        project: 'Water heater swap',
        client: 'Ada Byron',
        start_date: local_date_text(),
        budget: '1250.00',
      });
    }
  });

  it('does nothing for a real estate business or a quote that is not accepted', async () => {
    biz = await open_business('Real Estate Agent / Broker');
    await save('quotes', accepted_quote);
    expect(stored_records(biz.db, 'pipeline')).toHaveLength(0);
    expect(stored_records(biz.db, 'transactions')).toHaveLength(0);
    expect(stored_records(biz.db, 'quotes')[0].data.pipeline_id).toBeUndefined();
    biz.host.uninstall();
    biz = await open_business('Plumber');
    await save('quotes', { ...accepted_quote, status: 'Sent' });
    expect(stored_records(biz.db, 'pipeline')).toHaveLength(0);
  });

  it('saving the accepted quote again creates nothing new and keeps the hand-off time', async () => {
    biz = await open_business('Plumber');
    const { record: quote } = await save('quotes', accepted_quote);
    const first = stored_records(biz.db, 'quotes')[0].data;
    await resave('quotes', quote.id, { ...first, notes: 'customer called' });
    await resave('quotes', quote.id, { ...stored_records(biz.db, 'quotes')[0].data, pipeline_id: '' });
    expect(stored_records(biz.db, 'pipeline')).toHaveLength(1);
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
    const again = stored_records(biz.db, 'quotes')[0].data;
    expect(again.pipeline_id).toBe(first.pipeline_id);
    expect(again.sales_handoff_at).toBe(first.sales_handoff_at);
    expect(again.operations_handoff_at).toBe(first.operations_handoff_at);
  });

  it('two windows accepting the same quote at once make one deal and one job', async () => {
    biz = await open_business('Plumber');
    const quote = await add_record(biz.workspace_id, 'quotes', accepted_quote);
    const change = { workspaceId: biz.workspace_id, moduleId: 'quotes', recordId: quote.id, after: accepted_quote };
    vi.resetModules();
    const other = await import('./engine');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await Promise.all([run_workflow_engine(change), other.run_workflow_engine(change)]);
    expect(stored_records(biz.db, 'pipeline')).toHaveLength(1);
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
    logged.mockRestore();
  });

  it.each([
    [{ line_items: '[{"description":"Deck"}]', number: '9', customer: 'Bo' }, 'Deck'],
    [{ line_items: 'not json', number: '9', customer: 'Bo' }, 'Bo · Quote 9'],
    [{ number: '9' }, 'Quote 9'],
    [{ customer: 'Bo' }, 'Approved work for Bo'],
    [{}, 'Approved quote'],
  ])('quote title %#', (quote, title) => {
    expect(quote_pipeline_title(quote)).toBe(title);
  });
});

describe('finished work order → draft invoice, completed job and appointment', () => {
  async function field_job() {
    const appointment = await add_record(biz.workspace_id, 'calendar', {
      event: 'AC repair',
      date: '2026-02-01',
      status: 'Scheduled',
    });
    const job = await add_record(biz.workspace_id, 'jobs', {
      number: 'JOB-12',
      customer: 'Ada Byron',
      service: 'AC repair',
      status: 'Scheduled',
      source_appointment_id: appointment.id,
      contact_id: 'rec_contact',
    });
    return { appointment, job };
  }

  const parts = JSON.stringify([
    { id: 'l1', inventory_id: 'inv_1', sku: 'CAP-45', item: 'Capacitor', quantity: 2, unit_price: 49.99 },
    { id: 'l2', inventory_id: 'inv_2', quantity: '1', unit_price: 'n/a' },
  ]);

  it('waits for consumed parts, then prepares one draft invoice and completes the job and appointment', async () => {
    biz = await open_business('HVAC');
    const { appointment, job } = await field_job();
    const order_data: RecordData = {
      number: 'WO-JOB12',
      job: 'JOB-12',
      job_id: job.id,
      status: 'Completed',
      inventory_lines_json: parts,
      labor_hours: '1.5',
      travel_hours: ' ',
      completed_at: '2026-02-01T15:00:00.000Z',
    };
    const { record: order } = await save('work-orders', order_data);
    expect(stored_records(biz.db, 'invoices')).toHaveLength(0);

    const consumed = { ...order_data, inventory_consumed_at: '2026-02-01T15:05:00.000Z' };
    const report = await resave('work-orders', order.id, consumed);
    expect(report.handoffFailures).toEqual([]);
    const invoices = stored_records(biz.db, 'invoices');
    expect(invoices).toHaveLength(1);
    const invoice = invoices[0].data;
    const today = local_date_text().replace(/-/g, '');
    expect(invoice).toMatchObject({
      number: `INV-${today}-${order.id
        .replace(/[^A-Za-z0-9]/g, '')
        .slice(-8)
        .toUpperCase()}`,
      customer: 'Ada Byron',
      contact_id: 'rec_contact',
      amount: '99.98',
      subtotal: '99.98',
      total: '99.98',
      balance: '99.98',
      tax_rate: '0',
      tax: '0.00',
      paid: '0.00',
      due_date: '',
      status: 'Draft',
      created: local_date_text(),
      source_work_order_id: order.id,
      source_work_order_number: 'WO-JOB12',
      source_job_id: job.id,
      source_appointment_id: appointment.id,
      source_job: 'JOB-12',
      prepared_from_work_order: 'true',
    });
    const lines = JSON.parse(invoice.line_items) as Record<string, unknown>[];
    expect(
      lines.map(({ id, ...rest }) => {
        expect(id).toMatch(/^[0-9a-f-]{36}$/);
        return rest;
      }),
    ).toEqual([
      {
        description: 'AC repair · 1.5 labor hr — review labor/service amount before sending',
        quantity: '1',
        rate: '0',
      },
      { description: 'CAP-45 · Capacitor', quantity: 2, rate: 49.99 },
      { description: 'Part / material', quantity: 1, rate: 0 },
    ]);
    const stored_order = stored_records(biz.db, 'work-orders')[0].data;
    expect(stored_order).toMatchObject({ invoice_id: invoices[0].id, invoice_number: invoice.number });
    expect(stored_records(biz.db, 'jobs')[0].data).toMatchObject({
      status: 'Completed',
      completed_at: '2026-02-01T15:00:00.000Z',
      work_order_id: order.id,
      work_order_number: 'WO-JOB12',
      invoice_id: invoices[0].id,
      invoice_number: invoice.number,
      final_equipment_status: '',
    });
    expect(stored_records(biz.db, 'calendar')[0].data).toMatchObject({
      status: 'Completed',
      job_id: job.id,
      work_order_id: order.id,
    });

    // Saving the finished work order again finds the invoice.
    await resave('work-orders', order.id, { ...stored_order, notes: 'all good' });
    expect(stored_records(biz.db, 'invoices')).toHaveLength(1);

    // A finished job that merely lacks an empty field is not written again.
    const { final_equipment_status: _empty, ...job_without_empty } = stored_records(biz.db, 'jobs')[0].data;
    await update_module_record(job.id, job_without_empty, stored_records(biz.db, 'jobs')[0].data_json);
    const job_before = stored_records(biz.db, 'jobs')[0];
    await resave('work-orders', order.id, { ...stored_records(biz.db, 'work-orders')[0].data, notes: 'checked' });
    expect(stored_records(biz.db, 'jobs')[0]).toMatchObject({
      data_json: job_before.data_json,
      updated_at: job_before.updated_at,
    });
  });

  it.each([
    ['completed without parts', { status: 'Completed' }, true],
    ['closed', { status: 'closed' }, true],
    [
      'consumed parts while still open',
      { status: 'In Progress', inventory_consumed_at: 'x', inventory_lines_json: parts },
      true,
    ],
    ['still in progress', { status: 'In Progress' }, false],
    ['completed but service stage open', { status: 'Completed', service_stage: 'on_site' }, false],
    ['completed with service stage closed', { status: 'Completed', service_stage: 'Closed' }, true],
    ['completed with parts not consumed', { status: 'Completed', inventory_lines_json: parts }, false],
  ])('%s → invoice: %s', async (_name, data, invoiced) => {
    biz = await open_business('Plumber');
    await save('work-orders', { number: 'WO-1', customer: 'Bo', ...data });
    const invoices = stored_records(biz.db, 'invoices');
    expect(invoices).toHaveLength(invoiced ? 1 : 0);
    if (invoiced && !('inventory_lines_json' in data)) {
      expect(invoices[0].data).toMatchObject({ customer: 'Bo', total: '0.00', source_job_id: '' });
      expect(JSON.parse(invoices[0].data.line_items)[0].description).toBe(
        'WO-1 — review labor/service amount before sending',
      );
    }
  });

  it('finds the job by its number and the contact by the customer name', async () => {
    biz = await open_business('Plumber');
    const contact = await add_record(biz.workspace_id, 'contacts', { name: 'Cy Young' });
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'JOB-77', customer: 'Cy Young', service: 'Leak' });
    await save('work-orders', { job: 'JOB-77', status: 'Completed' });
    expect(stored_records(biz.db, 'invoices')[0].data).toMatchObject({
      customer: 'Cy Young',
      contact_id: contact.id,
      source_job_id: job.id,
      source_job: 'JOB-77',
    });
  });

  it('links an invoice prepared earlier from the job instead of creating one', async () => {
    biz = await open_business('Plumber');
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'JOB-5' });
    const invoice = await add_record(biz.workspace_id, 'invoices', {
      number: 'INV-OLD',
      prepared_from_job: 'true',
      source_job_id: job.id,
    });
    const { record: order } = await save('work-orders', { job_id: job.id, status: 'Completed' });
    expect(stored_records(biz.db, 'invoices')).toHaveLength(1);
    expect(stored_records(biz.db, 'work-orders')[0].data).toMatchObject({
      invoice_id: invoice.id,
      invoice_number: 'INV-OLD',
      invoice_prepared_at: invoice.created_at,
    });
    expect(stored_records(biz.db, 'jobs')[0].data).toMatchObject({
      status: 'Completed',
      work_order_id: order.id,
      invoice_id: invoice.id,
    });
  });

  it('refuses a job billed through checkout and reports it to the saving screen', async () => {
    biz = await open_business('Plumber');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'JOB-5' });
    await add_record(biz.workspace_id, 'retail-sales', { job_id: job.id, status: 'completed' });
    const { report } = await save('work-orders', { job_id: job.id, status: 'Completed' });
    expect(report.handoffFailures).toEqual([
      'This job already has a checkout receipt. Open Sales to review it instead of preparing another invoice.',
    ]);
    expect(stored_records(biz.db, 'invoices')).toHaveLength(0);
  });
});
