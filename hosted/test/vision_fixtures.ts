// A business with a job, its work order (two parts from stock) and accounts of every role, and
// the calls of the photo report service.
import { randomUUID } from 'node:crypto';
import { TEAM, type Reply, type TestBackend } from './harness.js';

export const BUSINESS = 'ws_team';
export const JOB = 'rec_job_1';
export const WORK_ORDER = 'rec_wo_1';
export const VISION = '/functions/v1/vision-api';

const lines = [
  {
    id: 'line-a',
    inventory_id: 'rec_item_filter',
    sku: 'FLT-1',
    item: 'Filter',
    quantity: 2,
    unit_cost: 4,
    unit_price: 9.5,
  },
  {
    id: 'line-b',
    inventory_id: 'rec_item_valve',
    sku: 'VLV-2',
    item: 'Valve',
    quantity: 1,
    unit_cost: 20,
    unit_price: 45,
  },
];

export const VISION_SEED = {
  ...TEAM,
  businesses: [
    {
      ...TEAM.businesses![0],
      records: [
        {
          id: JOB,
          module_id: 'jobs',
          data: {
            number: 'J-100',
            customer: 'Ada Park',
            location: '1 Elm St',
            customer_id: 'rec_cust_1',
            status: 'Scheduled',
            service: 'Boiler service',
          },
        },
        {
          id: WORK_ORDER,
          module_id: 'work-orders',
          data: {
            number: 'WO-1',
            job: 'J-100',
            job_id: JOB,
            source_job_id: JOB,
            customer: 'Ada Park',
            customer_id: 'rec_cust_1',
            status: 'Scheduled',
            inventory_lines_json: JSON.stringify(lines),
          },
        },
        {
          id: 'rec_item_filter',
          module_id: 'inventory',
          data: { sku: 'FLT-1', item: 'Filter', on_hand: '10', reserved: '0', unit: 'Box' },
        },
        {
          id: 'rec_item_valve',
          module_id: 'inventory',
          data: { sku: 'VLV-2', item: 'Valve', on_hand: '3', reserved: '0' },
        },
        {
          id: 'rec_task_old',
          module_id: 'tasks',
          data: { task: 'Check boiler pressure', job_id: JOB, status: 'Done' },
        },
        { id: 'rec_task_elsewhere', module_id: 'tasks', data: { task: 'Other job', job_id: 'rec_job_10' } },
      ],
    },
    TEAM.businesses![1],
  ],
};

/** A tiny picture of each kind (their first bytes are what counts). */
export function jpeg(seed = 0, size = 256): Buffer {
  const bytes = Buffer.alloc(size, seed);
  bytes.set([0xff, 0xd8, 0xff, 0xe0], 0);
  return bytes;
}
export const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(32, 1)]);
export const WEBP = Buffer.concat([
  Buffer.from('RIFF'),
  Buffer.alloc(4, 0),
  Buffer.from('WEBPVP8 '),
  Buffer.alloc(32, 2),
]);
export const HEIC = Buffer.concat([Buffer.alloc(4, 0), Buffer.from('ftypheic'), Buffer.alloc(32, 3)]);

export interface FormPart {
  name: string;
  value: string | Buffer;
  filename?: string;
  type?: string;
}

export function form_body(parts: FormPart[], boundary = `----vision${randomUUID()}`) {
  const chunks: Buffer[] = [];
  for (const part of parts) {
    const file = part.filename !== undefined ? `; filename="${part.filename}"` : '';
    const type = part.type ? `\r\nContent-Type: ${part.type}` : '';
    chunks.push(
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${part.name}"${file}${type}\r\n\r\n`),
    );
    chunks.push(Buffer.isBuffer(part.value) ? part.value : Buffer.from(part.value));
    chunks.push(Buffer.from('\r\n'));
  }
  chunks.push(Buffer.from(`--${boundary}--\r\n`));
  return { body: Buffer.concat(chunks), content_type: `multipart/form-data; boundary=${boundary}` };
}

export class VisionClient {
  constructor(
    readonly backend: TestBackend,
    readonly token: string,
    readonly business = BUSINESS,
  ) {}

  get(operation: string, query: Record<string, string> = {}): Promise<Reply> {
    const params = new URLSearchParams({ workspace: this.business, ...query });
    return this.backend.call('GET', `${VISION}/${operation}?${params}`, { token: this.token });
  }

  post(operation: string, body: unknown): Promise<Reply> {
    return this.backend.call('POST', `${VISION}/${operation}?workspace=${this.business}`, { token: this.token, body });
  }

  command(action: string, report_id: string, revision: number | undefined, payload: Record<string, unknown> = {}) {
    return this.post('command', { action, report_id, revision, payload });
  }

  workflow(action: string, report_id: string, revision: number | undefined, payload: Record<string, unknown> = {}) {
    return this.post('workflow', { action, report_id, revision, payload });
  }

  create(id = randomUUID(), job_id = JOB, work_order_id = WORK_ORDER) {
    return this.command('create', id, 0, { job_id, work_order_id });
  }

  upload(report_id: string, revision: number, file: Buffer, fields: { stage?: string; caption?: string } = {}) {
    const form = form_body([
      { name: 'report_id', value: report_id },
      { name: 'revision', value: String(revision) },
      { name: 'stage', value: fields.stage ?? 'before' },
      { name: 'caption', value: fields.caption ?? 'Boiler front panel' },
      { name: 'file', value: file, filename: 'visit-photo.jpg', type: 'image/jpeg' },
    ]);
    return this.backend.call('POST', `${VISION}/photo?workspace=${this.business}`, {
      token: this.token,
      raw_body: form.body,
      headers: { 'Content-Type': form.content_type, 'Content-Length': String(form.body.length) },
    });
  }

  async report(id: string) {
    const reply = await this.get('report', { id });
    if (reply.status !== 200) throw new Error(`report answered ${reply.status}: ${reply.text}`);
    return reply.body as { report: any; photos: any[]; aiAvailable: boolean; canEdit: boolean };
  }
}

export const refusal = (reply: Reply) => [reply.status, reply.body?.message];

/** The body of a reply that must succeed. */
export function ok(reply: Reply): any {
  if (reply.status !== 200) throw new Error(`answered ${reply.status}: ${reply.text}`);
  return reply.body;
}

export const WRITTEN = {
  title: 'Boiler visit',
  technician_notes: 'Pilot light out.',
  work_performed: 'Replaced the filter and the valve.',
  customer_summary: 'Your boiler runs again.',
  limitations: '',
  materials: '',
  follow_up: 'Check the pressure in a month.',
  findings: [],
};
