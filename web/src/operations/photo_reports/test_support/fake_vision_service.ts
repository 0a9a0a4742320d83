// An in-memory photo service for screen tests: reports, photos with their digests, revisions
// checked, and a switch that stores an upload but loses its answer.
import { set_vision_transport } from '../vision_request';
import { set_photo_codec } from '../prepare_photo';

interface FakeReport {
  id: string;
  workspace_id: string;
  revision: number;
  status: 'draft' | 'approved';
  content: Record<string, unknown>;
  context: Record<string, string>;
  job_id: string;
  customer_id: string;
  updated_at: string;
}

interface FakePhoto {
  id: string;
  report_id: string;
  url: string;
  stage: string;
  caption: string;
  created_at: string;
  sha256: string;
}

async function sha256(blob: Blob): Promise<string> {
  const hash = await crypto.subtle.digest('SHA-256', new Uint8Array(await blob.arrayBuffer()));
  return Array.from(new Uint8Array(hash), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export class FakeVisionService {
  reports: FakeReport[] = [];
  photos: FakePhoto[] = [];
  can_edit = true;
  /** Operations received, in order ("command:create", "photo", ...). */
  calls: string[] = [];
  /** Bodies of the commands received. */
  commands: Array<Record<string, unknown>> = [];
  /** The next upload is stored but its answer is lost. */
  lose_next_upload_answer = false;
  /** Operations failing once with the given message. */
  fail_next: Record<string, string> = {};
  /** The page size of `reports`. */
  page_size = 100;
  private next_photo = 1;

  add_report(id: string, fields: Partial<FakeReport> = {}): FakeReport {
    const report: FakeReport = {
      id,
      workspace_id: 'biz-1',
      revision: 1,
      status: 'draft',
      content: { title: `Visit ${id}` },
      context: { customer: 'Ann Lee', job_number: 'J-7', address: '1 Elm St', work_order_number: '' },
      job_id: 'job-7',
      customer_id: 'cust-1',
      updated_at: '2026-12-14T10:00:00Z',
      ...fields,
    };
    this.reports.push(report);
    return report;
  }

  install(): void {
    set_photo_codec({
      decode: async () => ({ width: 4000, height: 3000 }),
      encode: async (_picture, width, height) =>
        new Blob([`jpeg ${width}x${height} ${this.next_photo}`], { type: 'image/jpeg' }),
    });
    set_vision_transport({
      cloud_enabled: () => true,
      access_token: async () => 'token-1',
      fetch: (url, init) => this.answer(new URL(url as string, 'http://localhost'), init ?? {}),
    });
  }

  uninstall(): void {
    set_photo_codec(null);
    set_vision_transport(null);
  }

  private reply(status: number, body: unknown): Response {
    return new Response(JSON.stringify(body), { status });
  }

  private report_answer(report: FakeReport) {
    return { ...report };
  }

  private async answer(url: URL, init: RequestInit): Promise<Response> {
    const operation = url.pathname.split('/').pop() ?? '';
    const failure = this.fail_next[operation];
    if (failure) {
      delete this.fail_next[operation];
      return this.reply(503, { message: failure });
    }
    if (operation === 'reports') {
      this.calls.push(`reports:${url.searchParams.get('page')}`);
      const job = url.searchParams.get('job');
      const customer = url.searchParams.get('customer');
      const page = Number(url.searchParams.get('page') ?? 0);
      const all = this.reports.filter(
        (report) => (!job || report.job_id === job) && (!customer || report.customer_id === customer),
      );
      const shown = all.slice(page * this.page_size, (page + 1) * this.page_size);
      return this.reply(200, { reports: shown.map((report) => this.report_answer(report)), canEdit: this.can_edit });
    }
    if (operation === 'report') {
      this.calls.push('report');
      const report = this.reports.find((item) => item.id === url.searchParams.get('id'));
      if (!report) return this.reply(404, { message: 'This photo report was not found.' });
      const photos = this.photos.filter((photo) => photo.report_id === report.id);
      return this.reply(200, {
        report: this.report_answer(report),
        photos,
        aiAvailable: false,
        canEdit: this.can_edit,
      });
    }
    if (operation === 'photo') {
      this.calls.push('photo');
      const form = init.body as FormData;
      const report = this.reports.find((item) => item.id === form.get('report_id'));
      if (!report) return this.reply(404, { message: 'This photo report was not found.' });
      if (Number(form.get('revision')) !== report.revision) {
        return this.reply(409, { message: 'This report changed on another device. Reload it and try again.' });
      }
      const file = form.get('file') as Blob;
      const id = `photo-${this.next_photo++}`;
      this.photos.push({
        id,
        report_id: report.id,
        url: `https://photos.test/${id}.jpg`,
        stage: form.get('stage') as string,
        caption: form.get('caption') as string,
        created_at: '2026-12-15T09:00:00Z',
        sha256: await sha256(file),
      });
      report.revision += 1;
      if (this.lose_next_upload_answer) {
        this.lose_next_upload_answer = false;
        throw new TypeError('Failed to fetch');
      }
      return this.reply(200, { ok: true });
    }
    if (operation === 'command') {
      const body = JSON.parse(init.body as string) as Record<string, unknown>;
      this.calls.push(`command:${String(body.action)}`);
      this.commands.push(body);
      return this.command(body);
    }
    // An approved report looks for its saved operation of reviewed work; here there is none.
    if (operation === 'workflow') {
      const body = JSON.parse(init.body as string) as Record<string, unknown>;
      this.calls.push(`workflow:${String(body.action)}`);
      if (body.action === 'operation') return this.reply(200, { result: null });
    }
    return this.reply(404, { message: 'Unknown operation.' });
  }

  private command(body: Record<string, unknown>): Response {
    const payload = (body.payload ?? {}) as Record<string, unknown>;
    if (body.action === 'create') {
      const existing = this.reports.find((report) => report.id === body.report_id);
      if (existing) return this.reply(200, { result: this.report_answer(existing) });
      const report = this.add_report(String(body.report_id), {
        revision: 1,
        content: { title: '' },
        job_id: String(payload.job_id),
      });
      return this.reply(200, { result: this.report_answer(report) });
    }
    const report = this.reports.find((item) => item.id === body.report_id);
    if (!report) return this.reply(404, { message: 'This photo report was not found.' });
    if (body.revision !== report.revision) {
      return this.reply(409, { message: 'This report changed on another device. Reload it and try again.' });
    }
    report.revision += 1;
    if (body.action === 'save') report.content = payload.content as Record<string, unknown>;
    if (body.action === 'photo_caption') {
      const photo = this.photos.find((item) => item.id === payload.id);
      if (photo) photo.caption = String(payload.caption);
    }
    if (body.action === 'remove_photo') this.photos = this.photos.filter((item) => item.id !== payload.id);
    return this.reply(200, { result: this.report_answer(report) });
  }
}
