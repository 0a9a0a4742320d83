// Benchmark of the photo reports: eight photos of the size of a 1600 x 1200 JPEG uploaded one
// after another through the gateway (form upload, digest, stored in PostgreSQL), beside the same
// bytes written straight into the table with `pg`; and a report of eight photos opened (the report
// with its signed links, then each photo through its link) beside the same bytes read straight
// from the table. Median of several runs, with the ratio.
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import type pg from 'pg';
import { GatewayClient, type RunningGateway } from './client.js';
import { percentile } from './load.js';

const RUNS = 7;
const PHOTOS = 8;
/** What a 1600 x 1200 photo prepared as a JPEG of quality 0.86 typically weighs. */
const PHOTO_BYTES = 420 * 1024;

/** A JPEG-sized body: the JPEG start bytes, then bytes that do not compress (as a JPEG's do not). */
function photo(seed: number): Buffer {
  const bytes = randomBytes(PHOTO_BYTES);
  bytes.set([0xff, 0xd8, 0xff, 0xe0, seed & 0xff], 0);
  return bytes;
}

function form(report_id: string, revision: number, bytes: Buffer) {
  const boundary = `----bench${randomUUID()}`;
  const field = (name: string, value: string) =>
    `--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`;
  const head =
    field('report_id', report_id) +
    field('revision', String(revision)) +
    field('stage', 'during') +
    field('caption', 'Bench photo of the serviced area') +
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="visit-photo.jpg"\r\nContent-Type: image/jpeg\r\n\r\n`;
  return {
    bytes: Buffer.concat([Buffer.from(head), bytes, Buffer.from(`\r\n--${boundary}--\r\n`)]),
    content_type: `multipart/form-data; boundary=${boundary}`,
  };
}

const median = (values: number[]) => percentile(values, 50);

export async function vision_figures(gateway: RunningGateway, admin: pg.Pool, password: string): Promise<void> {
  await admin.query(
    `INSERT INTO public.module_records (id, workspace_id, module_id, data_json)
     VALUES ('rec_bench_job', 'ws_bench', 'jobs', '{"number":"J-BENCH","customer":"Bench customer"}')`,
  );
  const client = new GatewayClient(gateway, 4);
  const session = (await client.expect(200, 'POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'user0@bench.test', password },
  })) as { access_token: string };
  const token = session.access_token;
  const api = (operation: string) => `/functions/v1/vision-api/${operation}?workspace=ws_bench`;
  const photos = Array.from({ length: PHOTOS }, (_, n) => photo(n));

  const upload_through: number[] = [];
  const upload_straight: number[] = [];
  const open_through: number[] = [];
  const open_straight: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const created = (await client.expect(200, 'POST', api('command'), {
      token,
      body: { action: 'create', report_id: randomUUID(), revision: 0, payload: { job_id: 'rec_bench_job' } },
    })) as { result: { id: string; revision: number } };
    const report = created.result;
    let revision = report.revision;
    let started = performance.now();
    for (const bytes of photos) {
      const answer = (await client.expect(200, 'POST', api('photo'), {
        token,
        form: form(report.id, revision, bytes),
      })) as {
        revision: number;
      };
      revision = answer.revision;
    }
    upload_through.push(performance.now() - started);

    // The same bytes and digests straight into the table, one statement each.
    const copy = randomUUID();
    await admin.query(
      `INSERT INTO private.photo_reports (id, workspace_id, job_id, revision, status, content, context, created_at, updated_at)
       VALUES ($1, 'ws_bench', 'rec_bench_job', 1, 'draft', '{}', '{}', now(), now())`,
      [copy],
    );
    started = performance.now();
    for (const bytes of photos) {
      await admin.query(
        `INSERT INTO private.photo_report_photos (report_id, stage, caption, content_type, sha256, size, bytes, created_at)
         VALUES ($1, 'during', 'Bench photo', 'image/jpeg', $2, $3, $4, now())`,
        [copy, createHash('sha256').update(bytes).digest('hex'), bytes.length, bytes],
      );
    }
    upload_straight.push(performance.now() - started);

    started = performance.now();
    const opened = (await client.expect(200, 'GET', `${api('report')}&id=${report.id}`, { token })) as {
      photos: { url: string }[];
    };
    for (const { url } of opened.photos) {
      const link = new URL(url);
      const reply = await client.call('GET', `${link.pathname}${link.search}`);
      if (reply.status !== 200 || reply.bytes.length !== PHOTO_BYTES)
        throw new Error(`a photo link answered ${reply.status}`);
    }
    open_through.push(performance.now() - started);

    started = performance.now();
    const ids = await admin.query<{ id: string }>(
      'SELECT id FROM private.photo_report_photos WHERE report_id = $1 ORDER BY position',
      [report.id],
    );
    for (const { id } of ids.rows)
      await admin.query('SELECT content_type, bytes FROM private.photo_report_photos WHERE id = $1', [id]);
    open_straight.push(performance.now() - started);
  }
  client.close();
  const line = (name: string, through: number[], straight: number[]) =>
    console.log(
      `  ${name}: through the gateway ${median(through).toFixed(1)} ms; straight through pg ${median(straight).toFixed(1)} ms; ` +
        `ratio ${(median(through) / median(straight)).toFixed(2)}`,
    );
  const size = `${PHOTOS} photos of ${(PHOTO_BYTES / 1024).toFixed(0)} KB (a 1600 x 1200 JPEG)`;
  console.log(`photo reports, median of ${RUNS} runs:`);
  line(`upload of ${size}, one after another`, upload_through, upload_straight);
  line(`opening a report of ${size}: the report, then each photo through its link`, open_through, open_straight);
}
