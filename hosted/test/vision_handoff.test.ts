// "Apply reviewed work" of an approved photo report: prepare, confirm and advance, one saved step
// at a time; and the AI draft served by the loopback stand-in drafter.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { start_vision_drafter, type StandinServer } from '../src/standins/vision_drafter.js';
import { TestBackend, TEST_PASSWORD_COST } from './harness.js';
import { JOB, VISION_SEED, WORK_ORDER, WRITTEN, VisionClient, jpeg, ok, refusal } from './vision_fixtures.js';

const backend = new TestBackend();
let drafter: StandinServer;
beforeAll(async () => {
  drafter = await start_vision_drafter();
  await backend.start('', { password_cost: TEST_PASSWORD_COST, vision_drafter_url: drafter.url });
});
afterAll(async () => {
  await backend.stop();
  await drafter.close();
});

let member: VisionClient;
let viewer: VisionClient;
beforeEach(async () => {
  await backend.reset();
  await backend.seed(VISION_SEED);
  member = new VisionClient(backend, await backend.token('member@team.test'));
  viewer = new VisionClient(backend, await backend.token('viewer@team.test'));
});

const ALL = { stock: true, work_order: true, invoice: true, job: true, follow_up: true };

async function approved_report(): Promise<{ id: string; revision: number }> {
  const { id } = ok(await member.create()).result;
  ok(await member.upload(id, 1, jpeg(), { caption: 'Boiler front' }));
  const approved = ok(await member.command('approve', id, 2, { content: WRITTEN, reviewed: true })).result;
  return { id, revision: approved.revision };
}

const record = async (id: string) =>
  JSON.parse((await backend.sql('SELECT data_json FROM public.module_records WHERE id = $1', [id]))[0].data_json);
const movements = () =>
  backend.sql("SELECT data_json FROM public.module_records WHERE module_id = 'stock-movements' ORDER BY id");

describe('apply reviewed work', () => {
  it('prepares a plan of the saved work order, then confirm and five advances apply it once', async () => {
    const { id, revision } = await approved_report();
    expect(ok(await member.workflow('operation', id, undefined)).result).toBeNull();
    const prepared = ok(await member.workflow('prepare', id, revision, { actions: ALL })).result;
    expect(prepared).toMatchObject({
      report_id: id,
      workspace_id: 'ws_team',
      revision: 1,
      status: 'review',
      reviewed_at: null,
      plan: {
        actions: ALL,
        job_number: 'J-100',
        work_order_number: 'WO-1',
        parts: [
          { id: 'line-a', sku: 'FLT-1', item: 'Filter', quantity: 2, stock_unit: 'box', unit_price: 9.5 },
          { id: 'line-b', sku: 'VLV-2', item: 'Valve', quantity: 1, stock_unit: 'each', unit_price: 45 },
        ],
        parts_total: '64.00',
        currency: 'USD',
        work_performed: WRITTEN.work_performed,
        follow_up: WRITTEN.follow_up,
      },
      steps: {},
    });
    expect(refusal(await member.workflow('advance', id, 1))).toEqual([
      409,
      'This operation is not ready to continue. Check saved progress.',
    ]);
    let op = ok(await member.workflow('confirm', id, 1, { reviewed: true })).result;
    expect(op).toMatchObject({ status: 'ready', revision: 2 });
    const seen: string[] = [];
    while (op.status === 'ready') {
      op = ok(await member.workflow('advance', id, op.revision)).result;
      seen.push(`${op.revision}:${Object.keys(op.steps).join(',')}`);
    }
    expect(seen).toEqual([
      '3:stock',
      '4:stock,work_order',
      '5:stock,work_order,invoice',
      '6:stock,work_order,invoice,job',
      '7:stock,work_order,invoice,job,follow_up',
    ]);
    expect(op).toMatchObject({ status: 'completed', error: '' });

    expect(await record('rec_item_filter')).toMatchObject({ on_hand: '8' });
    expect(await record('rec_item_valve')).toMatchObject({ on_hand: '2' });
    const order = await record(WORK_ORDER);
    expect(order).toMatchObject({ status: 'Completed', work_performed: WRITTEN.work_performed, photo_report_id: id });
    expect(order.inventory_consumed_at).not.toBe('');
    const invoice = await record(order.invoice_id);
    expect(invoice).toMatchObject({ status: 'Draft', total: '64.00', source_work_order_id: WORK_ORDER });
    expect(await record(JOB)).toMatchObject({ status: 'Completed' });
    expect(await record(`rec_task_photo_${id}`)).toMatchObject({ job_id: JOB, notes: WRITTEN.follow_up });
  });

  it('consumes stock once when an advance is sent again, and a replay after completion changes nothing', async () => {
    const { id, revision } = await approved_report();
    ok(await member.workflow('prepare', id, revision, { actions: { stock: true } }));
    ok(await member.workflow('confirm', id, 1, { reviewed: true }));
    const done = ok(await member.workflow('advance', id, 2)).result;
    expect(done).toMatchObject({ status: 'completed', revision: 3 });
    expect(refusal(await member.workflow('advance', id, 2))).toEqual([
      409,
      'The saved operation changed. Check saved progress before retrying.',
    ]);
    expect(refusal(await member.workflow('advance', id, 3))).toEqual([
      409,
      'This operation is not ready to continue. Check saved progress.',
    ]);
    expect(await movements()).toHaveLength(2);
    expect(await record('rec_item_filter')).toMatchObject({ on_hand: '8' });
  });

  it('stops at needs_review when the work order cannot give its parts, keeping the steps done before', async () => {
    const { id, revision } = await approved_report();
    ok(await member.workflow('prepare', id, revision, { actions: { job: true, stock: true } }));
    ok(await member.workflow('confirm', id, 1, { reviewed: true }));
    await backend.sql(
      `UPDATE public.module_records SET data_json = jsonb_set(data_json::jsonb, '{on_hand}', '"0"')::text WHERE id = 'rec_item_valve'`,
    );
    const failed = ok(await member.workflow('advance', id, 2)).result;
    expect(failed).toMatchObject({ status: 'needs_review', error: 'Only 0 units are currently on hand.', steps: {} });
    expect(await movements()).toHaveLength(0);
    expect(await record(JOB)).toMatchObject({ status: 'Scheduled' });
    // Prepared again (the stock put back), it resumes.
    await backend.sql(
      `UPDATE public.module_records SET data_json = jsonb_set(data_json::jsonb, '{on_hand}', '"3"')::text WHERE id = 'rec_item_valve'`,
    );
    ok(await member.workflow('prepare', id, revision, { actions: { job: true, stock: true } }));
    let op = ok(await member.workflow('confirm', id, 4, { reviewed: true })).result;
    while (op.status === 'ready') op = ok(await member.workflow('advance', id, op.revision)).result;
    expect(op.status).toBe('completed');
    expect(await record(JOB)).toMatchObject({ status: 'Completed' });
  });

  it("keeps the work order's original invoice and adds none", async () => {
    await backend.sql(
      `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
       VALUES ('rec_inv_first', 'ws_team', 'invoices', '{"number":"INV-1","status":"Sent","source_work_order_id":"rec_wo_1"}')`,
    );
    const { id, revision } = await approved_report();
    ok(await member.workflow('prepare', id, revision, { actions: { invoice: true } }));
    ok(await member.workflow('confirm', id, 1, { reviewed: true }));
    expect(ok(await member.workflow('advance', id, 2)).result.status).toBe('completed');
    const invoices = await backend.sql("SELECT id FROM public.module_records WHERE module_id = 'invoices'");
    expect(invoices).toEqual([{ id: 'rec_inv_first' }]);
    expect(await record(WORK_ORDER)).toMatchObject({ invoice_id: 'rec_inv_first', invoice_number: 'INV-1' });
    expect(await record('rec_inv_first')).toMatchObject({ status: 'Sent' });
  });

  it('refuses work order changes for a report without a work order', async () => {
    const created = ok(await member.command('create', randomUUID(), 0, { job_id: JOB })).result;
    ok(await member.upload(created.id, 1, jpeg(), { caption: 'Boiler front' }));
    const approved = ok(await member.command('approve', created.id, 2, { content: WRITTEN, reviewed: true })).result;
    for (const actions of [{ stock: true }, { work_order: true }, { invoice: true }])
      expect(refusal(await member.workflow('prepare', created.id, approved.revision, { actions }))).toEqual([
        400,
        'This report has no linked work order. Choose changes that do not need one.',
      ]);
    expect(
      ok(await member.workflow('prepare', created.id, approved.revision, { actions: { job: true } })).result.plan,
    ).toMatchObject({ work_order_number: '', parts: [], parts_total: '0.00' });
  });

  it('refuses a draft report, no action, a viewer, a stale report revision, and a new plan once confirmed', async () => {
    const { id: draft } = ok(await member.create()).result;
    expect(refusal(await member.workflow('prepare', draft, 1, { actions: ALL }))).toEqual([
      409,
      'Approve the report before applying its work.',
    ]);
    const { id, revision } = await approved_report();
    expect(refusal(await member.workflow('prepare', id, revision, { actions: {} }))).toEqual([
      400,
      'Choose at least one change to prepare.',
    ]);
    expect((await viewer.workflow('prepare', id, revision, { actions: ALL })).status).toBe(403);
    expect(ok(await viewer.workflow('operation', id, undefined)).result).toBeNull();
    expect((await member.workflow('prepare', id, revision - 1, { actions: ALL })).status).toBe(409);
    ok(await member.workflow('prepare', id, revision, { actions: { job: true } }));
    expect(refusal(await member.workflow('confirm', id, 1, {}))).toEqual([
      400,
      'Confirm that you reviewed the quantities, prices and selected changes.',
    ]);
    ok(await member.workflow('confirm', id, 1, { reviewed: true }));
    expect(refusal(await member.workflow('prepare', id, revision, { actions: ALL }))).toEqual([
      409,
      'This operation was already confirmed. Check saved progress to continue it.',
    ]);
  });
});

describe('the AI draft from the stand-in drafter', () => {
  it('suggests findings linked to the photos and cites the reviewed sources', async () => {
    const { id } = ok(await member.create()).result;
    const photo = ok(await member.upload(id, 1, jpeg(), { stage: 'after', caption: 'New valve fitted' })).photo;
    expect((await member.report(id)).aiAvailable).toBe(true);
    const reply = ok(await member.post('draft', { report_id: id, revision: 2 }));
    expect(reply.draft.findings).toEqual([
      { title: 'Photo 1 · after', detail: 'New valve fitted', priority: 'low', photo_ids: [photo.id] },
    ]);
    expect(reply.draft.customer_summary).toContain('New valve fitted');
    expect(reply.sourceRecords).toEqual([]);
    expect(refusal(await member.post('draft', { report_id: id, revision: 1 }))[0]).toBe(409);
    expect((await viewer.post('draft', { report_id: id, revision: 2 })).status).toBe(403);
  });
});
