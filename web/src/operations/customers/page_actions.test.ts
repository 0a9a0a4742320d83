// The customer pages' actions against the fake desktop host's database: the pipeline's own
// hand-off per pack, follow-up tasks, stage moves and the delete guards.
import { describe, expect, it, vi } from 'vitest';
import type { ModuleRecord, RecordData } from '../../data/types';
import { update_module_record } from '../../data/store';
import { type DesktopBusiness, add_record, stored_records } from '../../test/workflow_fixtures';
import { desktop_businesses_each_test } from '../../test/desktop_business';
import { run_workflow_engine } from '../../workflows/engine';
import { handoff_pipeline_stage, pipeline_handoff_notice } from './pipeline_stage_handoff';
import { create_sales_follow_up } from './sales_follow_up';
import { sales_intelligence } from './sales_intelligence';
import { CONTACT_HAS_HISTORY_MESSAGE, JOB_HAS_HISTORY_MESSAGE, delete_refusal } from './delete_guards';
import {
  STAGE_CHANGE_HEADING,
  build_work_order,
  convert_lead,
  move_stage,
  save_editor,
  new_form,
} from './page_actions';

let biz: DesktopBusiness;
const open_business = desktop_businesses_each_test();

const deal: RecordData = {
  record: 'Water heater swap',
  contact: 'Ada Byron',
  stage: 'Won',
  value: '1250',
  owner: 'Sam',
};

async function handoff(record: ModuleRecord, data: RecordData) {
  return handoff_pipeline_stage(biz.workspace, 'pipeline', record.id, data);
}

describe('handoff_pipeline_stage per pack', () => {
  it.each([
    ['Plumber', 'Won', 'jobs', 'job'],
    ['IT Consulting', 'Won', 'projects', 'project'],
    ['Real Estate Agent / Broker', 'Under Contract', 'transactions', 'transaction'],
  ])('%s: a deal at %s becomes one record in %s, linked both ways', async (industry, stage, module_id, label) => {
    biz = await open_business(industry);
    const data = { ...deal, stage };
    const record = await add_record(biz.workspace_id, 'pipeline', data);
    const first = await handoff(record, data);
    expect(first).toMatchObject({ created: true, moduleId: module_id, label });
    expect(pipeline_handoff_notice(first, data)).toEqual({
      heading: 'Sales → Operations handoff complete',
      message: `Water heater swap moved into operations automatically. Ostrabel created the linked ${label}.`,
    });
    const targets = stored_records(biz.db, module_id);
    expect(targets).toHaveLength(1);
    expect(targets[0].data).toMatchObject({ source_pipeline_id: record.id, source_pipeline_stage: stage });
    const [linked] = stored_records(biz.db, 'pipeline');
    expect(linked.data).toMatchObject({
      operations_id: targets[0].id,
      operations_module: module_id,
      operations_label: label,
    });
    const handoff_at = linked.data.operations_handoff_at;
    expect(handoff_at).toBeTruthy();

    const again = await handoff(record, linked.data);
    expect(again).toMatchObject({ created: false, id: targets[0].id });
    expect(pipeline_handoff_notice(again, data)).toBeNull();
    expect(stored_records(biz.db, module_id)).toHaveLength(1);
    expect(stored_records(biz.db, 'pipeline')[0].data.operations_handoff_at).toBe(handoff_at);
  });

  it('numbers a home-services job after the deal id, longer when a job already holds that number', async () => {
    biz = await open_business('Plumber');
    const record = await add_record(biz.workspace_id, 'pipeline', deal);
    const tail = record.id.replace(/[^A-Za-z0-9]/g, '').toUpperCase();
    await add_record(biz.workspace_id, 'jobs', { number: `JOB-${tail.slice(-12)}`, customer: 'Grace Hopper' });
    await handoff(record, deal);
    const job = stored_records(biz.db, 'jobs').find((row) => row.data.source_pipeline_id === record.id)!;
    expect(job.data.number).toBe(`JOB-${tail.slice(-16)}`);
    expect(job.data).toMatchObject({ customer: 'Ada Byron', service: 'Water heater swap', status: 'New', crew: 'Sam' });

    const other = await add_record(biz.workspace_id, 'pipeline', { ...deal, record: 'Boiler service' });
    await handoff(other, { ...deal, record: 'Boiler service' });
    const numbers = stored_records(biz.db, 'jobs').map((row) => row.data.number);
    expect(numbers).toContain(`JOB-${other.id.replace(/-/g, '').slice(-12).toUpperCase()}`);
    expect(new Set(numbers).size).toBe(3);
  });

  it.each([
    ['General Business', 'Won'],
    ['Plumber', 'Site Visit'],
  ])('%s at %s: nothing is created', async (industry, stage) => {
    biz = await open_business(industry);
    const data = { ...deal, stage };
    const record = await add_record(biz.workspace_id, 'pipeline', data);
    expect(await handoff(record, data)).toBeNull();
    expect(stored_records(biz.db, 'jobs')).toHaveLength(0);
  });

  it('a deal made from an accepted quote finds the job the engine made and shows nothing', async () => {
    biz = await open_business('Plumber');
    const quote = { number: 'Q-7', customer: 'Ada Byron', status: 'Accepted', total: '900' };
    const stored = await add_record(biz.workspace_id, 'quotes', quote);
    await run_workflow_engine({ workspaceId: biz.workspace_id, moduleId: 'quotes', recordId: stored.id, after: quote });
    const [made] = stored_records(biz.db, 'pipeline');
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
    const result = await handoff(made, made.data);
    expect(result).toMatchObject({ created: false });
    expect(pipeline_handoff_notice(result, made.data)).toBeNull();
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
  });

  it('two windows saving one deal at the trigger stage make one job', async () => {
    biz = await open_business('Plumber');
    const record = await add_record(biz.workspace_id, 'pipeline', deal);
    vi.resetModules();
    const other = await import('./pipeline_stage_handoff');
    const results = await Promise.all([
      handoff(record, deal),
      other.handoff_pipeline_stage(biz.workspace, 'pipeline', record.id, deal),
    ]);
    expect(results.filter((result) => result?.created)).toHaveLength(1);
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
  });

  it('saving a new won deal from the editor hands it off once', async () => {
    biz = await open_business('Plumber');
    const saved = await save_editor(biz.workspace, 'pipeline', new_form(1), deal);
    expect(saved.notice?.heading).toBe('Sales → Operations handoff complete');
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
  });
});

describe('stage moves', () => {
  it('moving a card to Won writes the stage and makes the job', async () => {
    biz = await open_business('Plumber');
    const record = await add_record(biz.workspace_id, 'pipeline', { ...deal, stage: 'Site Visit' });
    const notice = await move_stage(biz.workspace, 'pipeline', record, 'Won');
    expect(notice?.heading).toBe('Sales → Operations handoff complete');
    expect(stored_records(biz.db, 'pipeline')[0].data.stage).toBe('Won');
    expect(stored_records(biz.db, 'jobs')).toHaveLength(1);
  });

  it('a card changed meanwhile is not overwritten and the move reports it', async () => {
    biz = await open_business('Plumber');
    const record = await add_record(biz.workspace_id, 'pipeline', { ...deal, stage: 'Site Visit' });
    await update_module_record(record.id, { ...deal, stage: 'Lost' }, record.data_json);
    const notice = await move_stage(biz.workspace, 'pipeline', record, 'Won');
    expect(notice).toMatchObject({ heading: STAGE_CHANGE_HEADING, alert: true });
    expect(notice?.message).toMatch(/changed/);
    expect(stored_records(biz.db, 'pipeline')[0].data.stage).toBe('Lost');
    expect(stored_records(biz.db, 'jobs')).toHaveLength(0);
  });
});

describe('follow-up tasks', () => {
  it('pressing twice leaves one task and reports the first', async () => {
    biz = await open_business('Plumber');
    const record = await add_record(biz.workspace_id, 'leads', {
      lead: 'Leaky tap',
      stage: 'New',
      next_follow_up: '2020-01-01',
      close_date: '2020-02-01',
      owner: 'Kim',
    });
    const [signal] = sales_intelligence(
      stored_records(biz.db, 'leads').map((row) => ({ record: row, data: row.data })),
      'Plumber',
      [],
      new Date(),
    ).signals;
    expect(signal.level).toBe('urgent');
    const first = await create_sales_follow_up(biz.workspace_id, 'leads', signal);
    expect(first.heading).toBe('Sales follow-up prepared');
    expect(first.message).toMatch(/^Follow up today: Leaky tap is now in Tasks for \d{4}-\d{2}-\d{2}\. /);
    const second = await create_sales_follow_up(biz.workspace_id, 'leads', signal);
    expect(second).toEqual({
      heading: 'Sales follow-up already queued',
      message: 'Follow up today: Leaky tap already exists for Leaky tap. Ostrabel did not create a duplicate.',
    });
    const tasks = stored_records(biz.db, 'tasks');
    expect(tasks).toHaveLength(1);
    expect(tasks[0].data).toMatchObject({
      priority: 'Urgent',
      status: 'To Do',
      assigned_to: 'Kim',
      source_sales_id: record.id,
      source_sales_module: 'leads',
      sales_signal: 'Follow-up overdue',
      related_to: 'New Request · Leaky tap',
    });
    expect(stored_records(biz.db, 'leads')[0].data_json).toBe(record.data_json);
  });
});

describe('jobs and leads', () => {
  it('builds the work order once and refuses to delete the job afterwards', async () => {
    biz = await open_business('Plumber');
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'JOB-12', customer: 'Ada', status: 'New' });
    expect(await delete_refusal(biz.workspace_id, 'jobs', job)).toBeNull();
    const notice = await build_work_order(biz.workspace_id, job);
    expect(notice).toEqual({
      heading: 'Job → Work Order prepared',
      message: 'WO-JOB12 is ready for JOB-12. Add the schedule, technician, and required parts before work begins.',
    });
    expect(await delete_refusal(biz.workspace_id, 'jobs', job)).toBe(JOB_HAS_HISTORY_MESSAGE);
  });

  it('a job with a draft invoice is kept; a customer with an appointment is kept', async () => {
    biz = await open_business('Plumber');
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'JOB-1' });
    await add_record(biz.workspace_id, 'invoices', { number: 'INV-1', status: 'Draft', job_id: job.id });
    expect(await delete_refusal(biz.workspace_id, 'jobs', job)).toBe(JOB_HAS_HISTORY_MESSAGE);
    const customer = await add_record(biz.workspace_id, 'contacts', { name: 'Ada Byron' });
    expect(await delete_refusal(biz.workspace_id, 'contacts', customer)).toBeNull();
    await add_record(biz.workspace_id, 'calendar', { event: 'Visit', customer: 'ada byron', date: '2025-01-02' });
    expect(await delete_refusal(biz.workspace_id, 'contacts', customer)).toBe(CONTACT_HAS_HISTORY_MESSAGE);
  });

  it('a failed work-order preparation is an alert notice with the message', async () => {
    biz = await open_business('Plumber');
    const job = await add_record(biz.workspace_id, 'jobs', { number: 'JOB-9' });
    await update_module_record(job.id, { number: 'JOB-9', status: 'Done' }, job.data_json);
    const missing = { ...job, id: 'rec_gone' };
    const notice = await build_work_order(biz.workspace_id, missing);
    expect(notice).toMatchObject({ heading: 'Work order not prepared', alert: true });
    expect(notice.message).toBe('This record is unavailable. Reload the business and try again.');
  });

  it('converting a lead twice makes one customer', async () => {
    biz = await open_business('Plumber');
    const lead = await add_record(biz.workspace_id, 'leads', { lead: 'Kitchen remodel · Smith', email: 'k@x.org' });
    const first = await convert_lead(biz.workspace_id, lead);
    expect(first.notice.heading).toBe('Customer created from lead');
    const [stored] = stored_records(biz.db, 'leads');
    const second = await convert_lead(biz.workspace_id, stored);
    expect(second.notice.heading).toBe('Customer already linked');
    expect(second.customer?.id).toBe(first.customer?.id);
    expect(stored_records(biz.db, 'contacts')).toHaveLength(1);
  });
});
