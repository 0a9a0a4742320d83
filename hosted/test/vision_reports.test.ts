// /functions/v1/vision-api: job photo reports, their revisions, photos and signed links, rights
// and approval, against PostgreSQL.
import { createHash, randomUUID } from 'node:crypto';
import { beforeEach, describe, expect, it } from 'vitest';
import { use_backend } from './harness.js';
import {
  HEIC,
  JOB,
  PNG,
  VISION,
  VISION_SEED,
  WEBP,
  WRITTEN,
  VisionClient,
  form_body,
  jpeg,
  ok,
  refusal,
} from './vision_fixtures.js';

const backend = use_backend();
const as: Record<string, VisionClient> = {};

beforeEach(async () => {
  await backend.seed(VISION_SEED);
  for (const who of ['owner', 'member', 'viewer', 'stranger'])
    as[who] = new VisionClient(backend, await backend.token(`${who}@team.test`));
});

const STALE = 'This report changed since you opened it. Reload the saved report, then make your change again.';
const VIEW_ONLY = 'Your account can view this report. A company editor must review and approve it.';

async function new_report(): Promise<{ id: string; revision: number }> {
  const created = ok(await as.member.create()).result;
  return { id: created.id, revision: created.revision };
}

describe('creating a report', () => {
  it('creates a draft at revision 1 with the job context, and the same id sent again answers the same report', async () => {
    const id = randomUUID();
    const first = ok(await as.member.create(id)).result;
    expect(first).toMatchObject({
      id,
      workspace_id: 'ws_team',
      job_id: JOB,
      work_order_id: 'rec_wo_1',
      customer_id: 'rec_cust_1',
      revision: 1,
      status: 'draft',
      context: { customer: 'Ada Park', address: '1 Elm St', job_number: 'J-100', work_order_number: 'WO-1' },
    });
    const again = ok(await as.member.create(id)).result;
    expect(again).toEqual(first);
    expect(await backend.sql('SELECT id FROM private.photo_reports')).toEqual([{ id }]);
    // Sent twice at once, a new id makes one report and both answers name it.
    const twin = randomUUID();
    const both = await Promise.all([as.member.create(twin), as.owner.create(twin)]);
    expect(both.map((reply) => ok(reply).result.id)).toEqual([twin, twin]);
    expect(await backend.sql('SELECT count(*)::int AS n FROM private.photo_reports')).toEqual([{ n: 2 }]);
  });

  it('refuses an id already used for another job or business, and a job that is not saved', async () => {
    const id = randomUUID();
    ok(await as.member.create(id));
    expect(refusal(await as.member.create(id, JOB, ''))).toEqual([
      409,
      'This report id is already used for another job. Open photo report again.',
    ]);
    expect(refusal(await as.member.create(randomUUID(), 'rec_missing'))).toEqual([
      400,
      'Choose a saved job for this report.',
    ]);
    expect((await as.stranger.create(id)).status).toBe(403);
  });

  it('lists reports by job or customer, 100 a page, with whether the caller may edit', async () => {
    const { id } = await new_report();
    const by_job = ok(await as.viewer.get('reports', { job: JOB, page: '0' }));
    expect(by_job.canEdit).toBe(false);
    expect(by_job.reports.map((r: any) => [r.id, r.status, r.content, r.context.job_number, r.photo_count])).toEqual([
      [id, 'draft', { title: 'Job J-100 visit' }, 'J-100', 0],
    ]);
    expect(ok(await as.member.get('reports', { customer: 'rec_cust_1' })).reports).toHaveLength(1);
    expect(ok(await as.member.get('reports', { customer: 'rec_cust_2' })).reports).toEqual([]);
    expect(ok(await as.member.get('reports', { page: '1' })).reports).toEqual([]);
    expect(ok(await as.member.get('reports')).canEdit).toBe(true);
  });

  it('pages hold 100 reports, the next page the rest', async () => {
    await backend.sql(
      `INSERT INTO private.photo_reports (id, workspace_id, job_id, revision, status, content, context, created_at, updated_at)
       SELECT gen_random_uuid(), 'ws_team', $1, 1, 'draft', '{}', '{}', now() - make_interval(secs => n), now() - make_interval(secs => n)
       FROM generate_series(1, 101) AS n`,
      [JOB],
    );
    expect(ok(await as.member.get('reports', { page: '0' })).reports).toHaveLength(100);
    expect(ok(await as.member.get('reports', { page: '1' })).reports).toHaveLength(1);
  });
});

describe('changes and revisions', () => {
  it('saves content with the next revision and refuses a change based on an older one', async () => {
    const { id } = await new_report();
    const saved = ok(await as.member.command('save', id, 1, { content: WRITTEN })).result;
    expect(saved.revision).toBe(2);
    expect(saved.content.work_performed).toBe(WRITTEN.work_performed);
    expect(refusal(await as.owner.command('save', id, 1, { content: { ...WRITTEN, title: 'Other' } }))).toEqual([
      409,
      STALE,
    ]);
    expect((await as.member.report(id)).report.content.title).toBe('Boiler visit');
  });

  it.each([
    ['a title past 160 characters', { title: 'x'.repeat(161) }, 'The report title can have at most 160 characters.'],
    [
      'notes past 6,000 characters',
      { technician_notes: 'x'.repeat(6001) },
      'Technician notes can have at most 6,000 characters.',
    ],
    [
      '21 findings',
      { findings: Array.from({ length: 21 }, () => ({ title: 'a' })) },
      'A report can have at most 20 findings.',
    ],
    [
      'an unknown priority',
      { findings: [{ title: 'a', priority: 'urgent' }] },
      'Finding 1 needs a review priority of low, medium or high.',
    ],
    [
      'a photo of another report',
      { findings: [{ title: 'a', photo_ids: [randomUUID()] }] },
      'Finding 1 links a photo that is not in this report. Reload the saved report.',
    ],
  ])('refuses %s and keeps the saved content', async (_name, change, message) => {
    const { id } = await new_report();
    expect(refusal(await as.member.command('save', id, 1, { content: { ...WRITTEN, ...change } }))).toEqual([
      400,
      message,
    ]);
    expect((await as.member.report(id)).report.revision).toBe(1);
  });

  it('keeps exactly the limits: 160, 6,000 in every text, 20 findings of 2,000', async () => {
    const { id } = await new_report();
    const texts = ['technician_notes', 'work_performed', 'customer_summary', 'limitations', 'materials', 'follow_up'];
    const content = {
      ...Object.fromEntries(texts.map((name) => [name, 'é'.repeat(6000)])),
      title: 't'.repeat(160),
      findings: Array.from({ length: 20 }, (_, i) => ({ title: `F${i}`, detail: 'd'.repeat(2000), priority: 'high' })),
    };
    const saved = ok(await as.member.command('save', id, 1, { content })).result.content;
    expect(saved.findings).toHaveLength(20);
    expect(saved.follow_up).toBe('é'.repeat(6000));
  });

  it('lets a viewer read but not change, and a stranger neither', async () => {
    const { id } = await new_report();
    expect((await as.viewer.report(id)).canEdit).toBe(false);
    expect(refusal(await as.viewer.command('save', id, 1, { content: WRITTEN }))).toEqual([403, VIEW_ONLY]);
    expect(refusal(await as.viewer.upload(id, 1, jpeg()))).toEqual([403, VIEW_ONLY]);
    expect(refusal(await as.viewer.create())).toEqual([403, VIEW_ONLY]);
    expect((await as.stranger.get('report', { id })).status).toBe(403);
    const nobody = new VisionClient(backend, '');
    const sign_in = [401, 'Sign in to your Ostrabel account to open photo reports.'];
    expect(refusal(await nobody.upload(id, 1, jpeg()))).toEqual(sign_in);
    expect(refusal(await nobody.get('report', { id }))).toEqual(sign_in);
    expect((await as.member.report(id)).report.revision).toBe(1);
  });
});

describe('photos', () => {
  it('stores JPEG, PNG and WebP by their bytes with the digest computed here; refuses anything else', async () => {
    const { id } = await new_report();
    let revision = 1;
    for (const [bytes, type] of [
      [jpeg(), 'image/jpeg'],
      [PNG, 'image/png'],
      [WEBP, 'image/webp'],
    ] as const) {
      const answer = ok(await as.member.upload(id, revision, bytes, { caption: type }));
      expect(answer.photo.content_type).toBe(type);
      revision = answer.revision;
    }
    expect(refusal(await as.member.upload(id, revision, HEIC))).toEqual([
      400,
      'Choose a JPEG, PNG, or WebP photo. Convert HEIC photos to JPEG first.',
    ]);
    const { photos, report } = await as.member.report(id);
    expect(report.revision).toBe(4);
    const digest = createHash('sha256').update(jpeg()).digest('hex');
    expect(photos.map((p) => p.sha256)[0]).toBe(digest);
  });

  it('takes a photo of exactly 5 MiB and refuses one byte more', async () => {
    const { id } = await new_report();
    const five = 5 * 1024 * 1024;
    expect(ok(await as.member.upload(id, 1, jpeg(1, five))).revision).toBe(2);
    expect(refusal(await as.member.upload(id, 2, jpeg(2, five + 1)))).toEqual([
      413,
      'The photo is still too large. Choose a smaller image.',
    ]);
  });

  it('holds eight photos in the order they came (even within one instant) and refuses the ninth', async () => {
    backend.gateway.clock.set_stopped(true);
    const { id } = await new_report();
    let revision = 1;
    const uploaded: string[] = [];
    for (let n = 0; n < 8; n += 1) {
      const answer = ok(await as.member.upload(id, revision, jpeg(n)));
      uploaded.push(answer.photo.id);
      revision = answer.revision;
    }
    expect(refusal(await as.member.upload(id, revision, jpeg(9)))).toEqual([
      409,
      'A report can have at most 8 photos. Remove a photo before adding another.',
    ]);
    expect((await as.member.report(id)).photos.map((p) => p.id)).toEqual(uploaded);
  });

  it('a photo stored whose answer was lost is found by its digest, and sending it again adds nothing', async () => {
    const { id } = await new_report();
    const photo = jpeg(7);
    const digest = createHash('sha256').update(photo).digest('hex');
    await backend.control('POST', 'faults', {
      rules: [{ kind: 'drop_after_commit', method: 'POST', path: `${VISION}/photo` }],
    });
    await expect(as.member.upload(id, 1, photo)).rejects.toThrow();
    const seen = await as.member.report(id);
    expect(seen.photos.map((p) => [p.sha256, p.stage, p.caption])).toEqual([[digest, 'before', 'Boiler front panel']]);
    // The same upload again, on the revision it was first sent with: the stored photo answers.
    const again = ok(await as.member.upload(id, 1, photo));
    expect(again.photo.id).toBe(seen.photos[0].id);
    expect((await as.member.report(id)).photos).toHaveLength(1);
  });

  it('refuses a stale revision, a missing stage and a malformed form', async () => {
    const { id } = await new_report();
    expect(refusal(await as.member.upload(id, 0, jpeg()))).toEqual([409, STALE]);
    expect(refusal(await as.member.upload(id, 1, jpeg(), { stage: 'later' }))).toEqual([
      400,
      'Choose the visit stage of the photo: before, during or after.',
    ]);
    const form = form_body([{ name: 'file', value: jpeg(), filename: 'a.jpg' }]);
    const cut = form.body.subarray(0, form.body.length - 10);
    const reply = await backend.call('POST', `${VISION}/photo?workspace=ws_team`, {
      token: as.member.token,
      raw_body: cut,
      headers: { 'Content-Type': form.content_type },
    });
    expect(refusal(reply)).toEqual([400, 'The form ends before its last boundary.']);
  });

  it('edits a caption (3 to 500 characters) and removes a photo with its links from findings', async () => {
    const { id } = await new_report();
    const photo = ok(await as.member.upload(id, 1, jpeg())).photo;
    const content = {
      ...WRITTEN,
      findings: [{ title: 'Rust', detail: '', priority: 'medium', photo_ids: [photo.id] }],
    };
    ok(await as.member.command('save', id, 2, { content }));
    for (const caption of ['ab', ' ab ', 'x'.repeat(501)])
      expect(refusal(await as.member.command('photo_caption', id, 3, { id: photo.id, caption }))).toEqual([
        400,
        'Add a photo description between 3 and 500 characters.',
      ]);
    expect(
      ok(await as.member.command('photo_caption', id, 3, { id: photo.id, caption: '  Rusty pipe ' })).result.revision,
    ).toBe(4);
    expect((await as.member.report(id)).photos[0].caption).toBe('Rusty pipe');
    const removed = ok(await as.member.command('remove_photo', id, 4, { id: photo.id })).result;
    expect(removed.content.findings[0].photo_ids).toEqual([]);
    expect((await as.member.report(id)).photos).toEqual([]);
  });
});

describe('photo links', () => {
  async function photo_link() {
    const { id } = await new_report();
    ok(await as.member.upload(id, 1, jpeg(5)));
    return new URL((await as.member.report(id)).photos[0].url);
  }
  const open = (url: URL) => backend.call('GET', `${url.pathname}${url.search}`, { no_key: true });

  it('serves the photo without a token or key until it expires ten minutes later', async () => {
    // The clock stands still from here, so the ten minutes are counted from the moment the link was made.
    backend.gateway.clock.set_stopped(true);
    const url = await photo_link();
    const served = await open(url);
    expect(served.status).toBe(200);
    expect(served.headers['content-type']).toBe('image/jpeg');
    backend.gateway.clock.set_offset(9 * 60 * 1000 + 59 * 1000);
    expect((await open(url)).status).toBe(200);
    backend.gateway.clock.set_offset(10 * 60 * 1000);
    expect(refusal(await open(url))).toEqual([403, 'This photo link expired. Reload the saved report to refresh it.']);
  });

  it('refuses a link whose time, photo or signature was changed', async () => {
    const url = await photo_link();
    const forged = (key: string, value: string) => {
      const copy = new URL(url);
      copy.searchParams.set(key, value);
      return copy;
    };
    const later = String(Number(url.searchParams.get('expires')) + 3600);
    for (const changed of [
      forged('expires', later),
      forged('photo', randomUUID()),
      forged('signature', 'f'.repeat(64)),
      forged('signature', 'nope'),
    ])
      expect(refusal(await open(changed))).toEqual([403, 'This photo link is not valid.']);
  });
});

describe('approval', () => {
  async function with_photo(caption: string) {
    const { id } = await new_report();
    ok(await as.member.upload(id, 1, jpeg(), { caption }));
    return id;
  }

  it.each([
    [
      'a caption of two letters',
      'ab',
      WRITTEN,
      true,
      'Add a description of what each photo shows before approving this report. Use Edit photo description under the photo.',
    ],
    [
      'no work performed',
      'Front panel',
      { ...WRITTEN, work_performed: '  ' },
      true,
      'Record the work you performed and the customer summary before approving this report.',
    ],
    [
      'no customer summary',
      'Front panel',
      { ...WRITTEN, customer_summary: '' },
      true,
      'Record the work you performed and the customer summary before approving this report.',
    ],
    [
      'no review confirmation',
      'Front panel',
      WRITTEN,
      false,
      'Confirm that you reviewed the photos, findings, work performed and summary before approving.',
    ],
  ])('refuses %s', async (_name, caption, content, reviewed, message) => {
    const id = await with_photo(caption);
    expect(refusal(await as.member.command('approve', id, 2, { content, reviewed }))).toEqual([400, message]);
    expect((await as.member.report(id)).report.status).toBe('draft');
  });

  it('approves with three-letter captions and then keeps the report as it was approved', async () => {
    const id = await with_photo(' abc ');
    const approved = ok(await as.member.command('approve', id, 2, { content: WRITTEN, reviewed: true })).result;
    expect(approved).toMatchObject({ status: 'approved', revision: 3, approved_by: 'member@team.test' });
    expect(approved.approved_at).toEqual(expect.any(String));
    const preserved = 'This report is approved and preserved. Start a new visit report for later work.';
    expect(refusal(await as.member.command('save', id, 3, { content: WRITTEN }))).toEqual([409, preserved]);
    expect(refusal(await as.member.upload(id, 3, jpeg(3)))).toEqual([409, preserved]);
  });

  it('creates one linked follow-up task however often it is asked', async () => {
    const id = await with_photo('Front panel');
    ok(await as.member.command('approve', id, 2, { content: WRITTEN, reviewed: true }));
    const first = ok(
      await as.member.command('follow_up', id, 3, { due_date: '2027-01-15', assigned_to: 'Crew A' }),
    ).result;
    const again = ok(
      await as.member.command('follow_up', id, 3, { due_date: '2027-02-01', assigned_to: 'Crew B' }),
    ).result;
    expect(again.task_id).toBe(first.task_id);
    const tasks = await backend.sql(
      "SELECT id, data_json FROM public.module_records WHERE module_id = 'tasks' AND id LIKE 'rec_task_photo_%'",
    );
    expect(tasks).toHaveLength(1);
    expect(JSON.parse(tasks[0].data_json)).toMatchObject({
      due_date: '2027-01-15',
      assigned_to: 'Crew A',
      job_id: JOB,
      status: 'To Do',
      notes: 'Check the pressure in a month.',
    });
    expect(refusal(await as.member.command('follow_up', id, 3, { due_date: '2027-02-30' }))).toEqual([
      400,
      'Choose a follow-up due date (YYYY-MM-DD) or leave it empty.',
    ]);
  });
});

describe('history sources and the AI draft', () => {
  it('offers the job and its linked records, saves up to 12 reviewed sources, refuses one not offered', async () => {
    const { id } = await new_report();
    const candidates = ok(await as.viewer.workflow('history', id, undefined)).result;
    const keys = candidates.map((c: any) => c.source_key);
    expect(keys).toEqual(expect.arrayContaining(['jobs:rec_job_1', 'work-orders:rec_wo_1', 'tasks:rec_task_old']));
    expect(keys).not.toContain('tasks:rec_task_elsewhere');
    const chosen = candidates.slice(0, 2).map((c: any) => ({ source_key: c.source_key, version: c.version }));
    const saved = ok(await as.member.workflow('sources', id, 1, { sources: chosen })).result;
    expect(saved.source_records.map((s: any) => s.source_key)).toEqual(chosen.map((c: any) => c.source_key));
    expect(saved.revision).toBe(2);
    expect(
      refusal(await as.member.workflow('sources', id, 2, { sources: [{ source_key: 'jobs:rec_gone', version: 1 }] })),
    ).toEqual([
      409,
      'A saved source is no longer in the available history. Reload and choose the records you reviewed.',
    ]);
    const thirteen = Array.from({ length: 13 }, () => chosen[0]);
    expect(refusal(await as.member.workflow('sources', id, 2, { sources: thirteen }))).toEqual([
      400,
      'Choose at most 12 history records.',
    ]);
  });

  it("offers the customer's earlier approved report at its revision", async () => {
    const earlier = await new_report();
    ok(await as.member.upload(earlier.id, 1, jpeg(), { caption: 'Old boiler' }));
    ok(await as.member.command('approve', earlier.id, 2, { content: WRITTEN, reviewed: true }));
    const { id } = await new_report();
    const candidates = ok(await as.member.workflow('history', id, undefined)).result;
    expect(candidates.find((c: any) => c.module_id === 'photo-reports')).toMatchObject({
      source_key: `photo-reports:${earlier.id}`,
      label: 'Photo report Boiler visit',
      version: 3,
      summary: { work_performed: WRITTEN.work_performed, customer_summary: WRITTEN.customer_summary },
    });
  });

  it('answers that drafting is not enabled when no drafter is set', async () => {
    const { id } = await new_report();
    ok(await as.member.upload(id, 1, jpeg()));
    expect((await as.member.report(id)).aiAvailable).toBe(false);
    expect(refusal(await as.member.post('draft', { report_id: id, revision: 2 }))).toEqual([
      503,
      'AI drafting is not enabled yet. You can complete and approve this report manually.',
    ]);
  });
});
