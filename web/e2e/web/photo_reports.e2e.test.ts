// Job photo reports in Chromium against the hosted backend: the owner opens "Vision · Job photos",
// starts a report for a synchronised job and adds three photos from files; one upload's answer is
// lost after the service stored the photo, and "Check and retry upload" finds it instead of
// sending it twice; the list then shows the report.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import https from 'node:https';
import type { Page, Request } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';
import { sign_in_with_password } from '../support/hosted_sign_in';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_shop', name: 'Harbor Plumbing', industry: 'Plumber' };
const JOB = 'rec_job_boiler';

let hosted: HostedBackend;

beforeAll(async () => {
  hosted = await startHostedBackend();
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [{ email: 'owner@example.test', password: PASSWORD }],
    businesses: [
      {
        ...BUSINESS,
        owner: 'owner@example.test',
        records: [
          {
            id: JOB,
            module_id: 'jobs',
            data: {
              number: 'J-100',
              customer: 'Ada Park',
              location: '1 Elm St',
              status: 'Scheduled',
              service: 'Boiler service',
            },
          },
        ],
      },
    ],
  });
});

afterAll(async () => {
  await hosted?.stop();
});

/** Signs in, accepting the service terms when the account is asked to, and waits for the business. */
const sign_in = (page: Page) => sign_in_with_password(page, 'owner@example.test', PASSWORD);

/** A PNG of one colour, drawn by the browser, as a file to choose. */
async function picture(page: Page, name: string, colour: string) {
  const base64 = await page.evaluate(async (fill) => {
    const canvas = new OffscreenCanvas(2400, 1800);
    const context = canvas.getContext('2d')!;
    context.fillStyle = fill;
    context.fillRect(0, 0, 2400, 1800);
    context.fillStyle = '#ffffff';
    context.fillRect(200, 200, 600, 400);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }, colour);
  return { name, mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') };
}

/**
 * Sends the page's request on to the gateway from here and drops the answer: the service stores
 * the photo while the page sees a broken connection.
 */
async function deliver_without_answer(request: Request): Promise<void> {
  const url = new URL(request.url());
  const headers = { ...(await request.allHeaders()), host: url.host };
  const body = request.postDataBuffer() ?? Buffer.alloc(0);
  await new Promise<void>((done, fail) => {
    const sent = https.request(
      {
        host: '127.0.0.1',
        port: hosted.info.port,
        servername: url.hostname,
        path: url.pathname + url.search,
        method: request.method(),
        headers,
        // The gateway's own certificate of this run, on loopback.
        rejectUnauthorized: false,
      },
      (answer) => {
        answer.resume();
        answer.on('end', () => done());
      },
    );
    sent.on('error', fail);
    sent.end(body);
  });
}

async function stored_photos(): Promise<Array<{ stage: string; caption: string }>> {
  return hosted.sql<{ stage: string; caption: string }>(
    'SELECT stage, caption FROM private.photo_report_photos ORDER BY created_at, stage',
  );
}

describe('job photo reports in the browser', () => {
  it('adds three photos to a job’s report, and a retry after a lost answer finds the stored photo', async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    try {
      await page.evaluate((business) => {
        localStorage.setItem(
          'lindenvale.workspaces',
          JSON.stringify([{ ...business, created_at: '2026-01-05T09:00:00.000Z' }]),
        );
      }, BUSINESS);
      await page.reload();
      await sign_in(page);

      await page.getByRole('navigation', { name: 'Ostrabel navigation' }).getByText('Vision · Job photos').click();
      await page.getByRole('heading', { level: 1, name: 'Vision · Job photos' }).waitFor();
      const list = page.getByRole('region', { name: 'Photo reports' });
      await list.getByText('No visit reports yet').waitFor();
      const job = list.getByLabel('Job', { exact: true });
      await expect.poll(() => job.locator('option').allTextContents()).toContain('J-100 · Ada Park · Boiler service');
      await job.selectOption({ label: 'J-100 · Ada Park · Boiler service' });
      await list.getByRole('button', { name: 'Open photo report' }).click();

      const editor = page.getByRole('dialog', { name: 'Document this visit' });
      await editor.getByText('Ada Park').waitFor();
      const add = async (stage: string, caption: string, colour: string) => {
        await editor.getByLabel('Visit stage').selectOption({ label: stage });
        await editor.getByLabel('Photo description (required for approval)').fill(caption);
        await editor.getByLabel('Choose visit photo').setInputFiles(await picture(page, `${stage}.png`, colour));
      };

      await add('Before', 'Boiler front panel', '#b03a2e');
      await editor.getByText('Photo upload confirmed.').waitFor();

      // The service stores the second photo, but its answer never reaches the page.
      await page.route(
        (url) => url.pathname.endsWith('/vision-api/photo'),
        async (route) => {
          await deliver_without_answer(route.request());
          await route.abort('connectionreset');
        },
        { times: 1 },
      );
      await add('During', 'Burner removed for cleaning', '#1f618d');
      await editor
        .getByRole('alert')
        .getByText('Could not reach photo reports. Check your connection and retry.')
        .waitFor();
      await editor.getByText('Photo upload needs confirmation').waitFor();
      expect(await stored_photos()).toHaveLength(2);

      await editor.getByRole('button', { name: 'Check and retry upload' }).click();
      await editor.getByText('Photo upload confirmed.').waitFor();
      await editor.getByText('Photo upload needs confirmation').waitFor({ state: 'detached' });
      expect(await stored_photos()).toHaveLength(2);

      await add('After', 'Burner refitted and tested', '#1e8449');
      await editor.getByText('Photo upload confirmed.').waitFor();
      await editor.getByText('3 / 8').waitFor();
      await expect.poll(() => editor.getByLabel('Photo coverage').textContent()).toBe('✓ before✓ during✓ after');
      expect((await stored_photos()).map((photo) => [photo.stage, photo.caption]).sort()).toEqual([
        ['after', 'Burner refitted and tested'],
        ['before', 'Boiler front panel'],
        ['during', 'Burner removed for cleaning'],
      ]);
      // Each photo went up as a JPEG of at most 1600 pixels.
      const sizes = await hosted.sql<{ content_type: string; size: number }>(
        'SELECT content_type, size FROM private.photo_report_photos',
      );
      expect(sizes.every((row) => row.content_type === 'image/jpeg' && row.size < 5 * 1024 * 1024)).toBe(true);
      const first = editor.getByRole('link', { name: 'Open photo 1' }).locator('img');
      await expect
        .poll(() => first.evaluate((image: HTMLImageElement) => [image.naturalWidth, image.naturalHeight]))
        .toEqual([1600, 1200]);

      await editor.getByRole('button', { name: 'Close' }).first().click();
      await editor.waitFor({ state: 'detached' });
      const card = list.getByRole('button', { name: /^Draft · needs review/ });
      await expect.poll(() => card.textContent()).toContain('Ada Park');
      expect(await card.textContent()).toContain('Open report →');
      expect(errors.filter((error) => !/Failed to load resource|ERR_CONNECTION_RESET/.test(error))).toEqual([]);
    } finally {
      await close();
    }
  });
});
