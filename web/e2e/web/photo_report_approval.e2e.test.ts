// The written half of a job photo report in Chromium against the hosted backend: a report with
// three photos gets a finding linked to two of them, is approved, its customer report is
// downloaded and opened with the photos inside, and "Apply reviewed work" completes the work
// order on the server.
import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { API_ORIGIN, startHostedBackend, type HostedBackend } from '../support/hosted_backend';
import { sign_in_with_password } from '../support/hosted_sign_in';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_shop', name: 'Harbor Plumbing', industry: 'Plumber' };
const JOB = 'rec_job_boiler';
const WORK_ORDER = 'rec_wo_boiler';
const REPORT = '7c0ffee0-1234-4abc-9def-0123456789ab';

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
              service: 'Boiler',
            },
          },
          {
            id: WORK_ORDER,
            module_id: 'work-orders',
            data: { number: 'WO-1', job: 'J-100', job_id: JOB, customer: 'Ada Park', status: 'Scheduled' },
          },
        ],
      },
    ],
  });
});

afterAll(async () => {
  await hosted?.stop();
});

/** Creates the job's report and uploads three small photos drawn by the browser, as the capture step would. */
async function report_with_photos(page: Page) {
  const session = await hosted.call('POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'owner@example.test', password: PASSWORD },
  });
  const token = session.body.access_token as string;
  const created = await hosted.call('POST', `/functions/v1/vision-api/command?workspace=${BUSINESS.id}`, {
    token,
    body: { action: 'create', report_id: REPORT, revision: 0, payload: { job_id: JOB, work_order_id: WORK_ORDER } },
  });
  expect(created.status).toBe(200);
  const statuses = await page.evaluate(
    async ({ api, key, token, report, workspace }) => {
      const photos = [
        ['before', 'Boiler front panel', '#b03a2e'],
        ['during', 'Burner removed for cleaning', '#1f618d'],
        ['after', 'Burner refitted and tested', '#1e8449'],
      ];
      const answers: number[] = [];
      for (const [index, [stage, caption, colour]] of photos.entries()) {
        const canvas = new OffscreenCanvas(64, 48);
        const context = canvas.getContext('2d')!;
        context.fillStyle = colour;
        context.fillRect(0, 0, 64, 48);
        const form = new FormData();
        form.append('file', await canvas.convertToBlob({ type: 'image/jpeg' }), 'visit-photo.jpg');
        form.append('report_id', report);
        form.append('revision', String(index + 1));
        form.append('stage', stage);
        form.append('caption', caption);
        const reply = await fetch(`${api}/functions/v1/vision-api/photo?workspace=${workspace}`, {
          method: 'POST',
          headers: { apikey: key, Authorization: `Bearer ${token}` },
          body: form,
        });
        answers.push(reply.status);
      }
      return answers;
    },
    { api: API_ORIGIN, key: hosted.info.api_key, token, report: REPORT, workspace: BUSINESS.id },
  );
  expect(statuses).toEqual([200, 200, 200]);
}

async function work_order_data(): Promise<Record<string, string>> {
  const rows = await hosted.sql<{ data_json: string }>('SELECT data_json FROM public.module_records WHERE id = $1', [
    WORK_ORDER,
  ]);
  return JSON.parse(rows[0].data_json) as Record<string, string>;
}

describe('photo report approval in the browser', () => {
  it('approves a report with photo-linked findings, exports it with its photos and applies the reviewed work', async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    try {
      await page.evaluate((business) => {
        localStorage.setItem(
          'lindenvale.workspaces',
          JSON.stringify([{ ...business, created_at: '2026-01-05T09:00:00.000Z' }]),
        );
      }, BUSINESS);
      await page.reload();
      await sign_in_with_password(page, 'owner@example.test', PASSWORD);
      await report_with_photos(page);

      await page.getByRole('navigation', { name: 'Ostrabel navigation' }).getByText('Vision · Job photos').click();
      const list = page.getByRole('region', { name: 'Photo reports' });
      await list.getByText('Open report →').click();
      const editor = page.getByRole('dialog', { name: 'Document this visit' });
      await editor.getByText('3 / 8').waitFor();
      await editor
        .getByText('AI drafting is not enabled yet. You can complete and approve this report manually.')
        .waitFor();

      await editor.getByLabel('Report title', { exact: true }).fill('Boiler service visit');
      await editor
        .getByLabel('Work you performed', { exact: true })
        .fill('Cleaned the burner & replaced the <gasket>.');
      await editor.getByLabel('Customer summary', { exact: true }).fill('Your boiler runs safely again.');
      await editor.getByRole('button', { name: '+ Add finding' }).click();
      const finding = editor.getByRole('group', { name: 'Finding 1' });
      await finding.getByLabel('Finding 1', { exact: true }).fill('Soot on the burner');
      await finding.getByLabel('Review priority', { exact: true }).selectOption('high');
      await finding.getByLabel('Photo 3', { exact: true }).check();
      await finding.getByLabel('Photo 2', { exact: true }).check();
      const approve = editor.getByRole('button', { name: 'Approve report' });
      expect(await approve.isDisabled()).toBe(true);
      await editor.getByLabel(/^I reviewed the photos and findings/).check();
      await approve.click();
      // The approved report keeps its dialog, now titled for the approved copy.
      const approved = page.getByRole('dialog', { name: 'Approved service report' });
      await approved.getByText('Report approved and saved to the job history.').waitFor();
      await approved.getByRole('heading', { name: 'Customer handoff' }).waitFor();

      const [download] = await Promise.all([
        page.waitForEvent('download'),
        approved.getByRole('button', { name: 'Download customer report' }).click(),
      ]);
      expect(download.suggestedFilename()).toBe('Ostrabel-Report-7c0ffee0.html');
      await approved.getByText(/^Report download requested with its photos\./).waitFor();
      const html = await readFile(await download.path(), 'utf8');
      const opened = await page.context().newPage();
      await opened.setContent(html);
      expect(await opened.title()).toBe('Boiler service visit · Ostrabel');
      expect(await opened.locator('h2').allTextContents()).toEqual([
        'Visit summary',
        'Work performed',
        'Findings',
        'Visit photos',
      ]);
      expect(await opened.getByText('Cleaned the burner & replaced the <gasket>.').count()).toBe(1);
      expect(await opened.locator('.finding .meta').textContent()).toBe('Review priority: High · Photo 3, Photo 2');
      const pictures = opened.locator('figure img');
      expect(await pictures.count()).toBe(3);
      const sizes = await pictures.evaluateAll((images: HTMLImageElement[]) =>
        images.map((image) => [image.src.slice(0, 23), image.naturalWidth, image.naturalHeight]),
      );
      expect(sizes).toEqual([
        ['data:image/jpeg;base64,', 64, 48],
        ['data:image/jpeg;base64,', 64, 48],
        ['data:image/jpeg;base64,', 64, 48],
      ]);
      await opened.close();

      const apply = approved.getByRole('region', { name: 'Apply reviewed work' });
      await apply
        .getByLabel('Mark the work order Completed and link the approved work description', { exact: true })
        .check();
      await apply.getByRole('button', { name: 'Prepare current preview' }).click();
      const preview = apply.getByRole('group', { name: 'Operation preview' });
      await preview.getByText('Saved operation preview').waitFor();
      await preview.getByLabel(/^I reviewed these quantities, prices/).check();
      await preview.getByRole('button', { name: 'Confirm and apply selected changes' }).click();
      await preview.getByText('Operation completed').waitFor();
      await expect
        .poll(() => work_order_data())
        .toMatchObject({
          status: 'Completed',
          work_performed: 'Cleaned the burner & replaced the <gasket>.',
          photo_report_id: REPORT,
        });
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
