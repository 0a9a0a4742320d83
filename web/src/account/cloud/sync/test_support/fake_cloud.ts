// An in-memory stand-in for the hosted tables, answering `fetch` as the gateway does for the
// requests of synchronisation: keyset reads (`order`, `limit`, `gt`, the two-key `or`), merging
// uploads, deletes by equality, and the refusal of an employee's overlapping appointments.
import { vi } from 'vitest';

export const BASE = 'https://backend.example.test';
export const KEY = 'sb_publishable_0123456789abcdefghijklmnopqrstu';

type Row = Record<string, unknown>;

export interface SentRequest {
  method: string;
  /** The path after /rest/v1/, decoded. */
  path: string;
  /** The path as sent (still encoded). */
  raw: string;
  headers: Record<string, string>;
  body: unknown;
}

const KEYS: Record<string, string[]> = {
  workspace_settings: ['workspace_id', 'setting_key'],
};
const keys_of = (table: string) => KEYS[table] ?? ['id'];
const key_text = (table: string, row: Row) => JSON.stringify(keys_of(table).map((k) => row[k]));

function compare_rows(table: string, a: Row, b: Row): number {
  for (const key of keys_of(table)) {
    const x = String(a[key]);
    const y = String(b[key]);
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

const str = (value: unknown) => (typeof value === 'string' ? value : '');
const unquote = (text: string) => text.replace(/\\(.)/g, '$1');

function booking(row: Row): string | null {
  if (row.module_id !== 'calendar') return null;
  const data = JSON.parse(str(row.data_json)) as Row;
  const status = str(data.status).toLowerCase();
  if (['cancelled', 'canceled', 'needs rescheduling'].includes(status)) return null;
  const employee = str(data.assigned_user_id);
  if (!employee) return null;
  return JSON.stringify([row.workspace_id, employee, data.date, data.start_time]);
}

export class FakeCloud {
  tables: Record<string, Row[]> = {
    workspaces: [],
    module_records: [],
    workflows: [],
    workflow_runs: [],
    workspace_settings: [],
    import_reversal_tombstones: [],
  };
  sent: SentRequest[] = [];
  /** Answers to give instead of the tables' own, first come first served, by a test of the request. */
  overrides: { match: (request: SentRequest) => boolean; status: number; body: unknown }[] = [];

  install(): void {
    vi.stubEnv('VITE_HOSTED_BACKEND_URL', BASE);
    vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', KEY);
    vi.stubGlobal(
      'fetch',
      vi.fn((url: string, init: RequestInit = {}) => this.answer(url, init)),
    );
  }

  /** The requests sent with this method to this table. */
  requests(method: string, table: string): SentRequest[] {
    return this.sent.filter((r) => r.method === method && r.path.split('?')[0] === table);
  }

  /** The answer of the company sign-in service's "current" action. */
  pin_answer: { status: number; body: unknown } = { status: 200, body: { profile: null } };
  pin_calls: unknown[] = [];

  private async answer(url: string, init: RequestInit): Promise<Response> {
    if (url === `${BASE}/functions/v1/company-pin-api`) {
      this.pin_calls.push(JSON.parse(str(init.body)));
      return Response.json(this.pin_answer.body, { status: this.pin_answer.status });
    }
    const raw = url.slice(`${BASE}/rest/v1/`.length);
    const request: SentRequest = {
      method: init.method ?? 'GET',
      path: decodeURIComponent(raw),
      raw,
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body === undefined ? undefined : JSON.parse(str(init.body)),
    };
    this.sent.push(request);
    const override = this.overrides.findIndex((o) => o.match(request));
    if (override >= 0) {
      const [{ status, body }] = this.overrides.splice(override, 1);
      return new Response(JSON.stringify(body), { status });
    }
    const [table, query = ''] = raw.split('?');
    const params = new URLSearchParams(query);
    if (!(table in this.tables)) return new Response('{"message":"no such table"}', { status: 404 });
    if (request.method === 'GET') return Response.json(this.select(table, params));
    if (request.method === 'DELETE') {
      const where = [...params.entries()].map(([column, value]) => [column, value.replace(/^eq\./, '')]);
      this.tables[table] = this.tables[table].filter((row) => !where.every(([c, v]) => row[c] === v));
      return new Response(null, { status: 204 });
    }
    return this.upsert(table, request.body as Row[]);
  }

  private select(table: string, params: URLSearchParams): Row[] {
    const columns = (params.get('select') ?? '').split(',');
    let rows = [...this.tables[table]].sort((a, b) => compare_rows(table, a, b));
    const [first, second] = keys_of(table);
    const gt = params.get(`${first}`);
    if (gt) rows = rows.filter((row) => String(row[first]) > gt.replace(/^gt\./, ''));
    const or = params.get('or');
    if (or) {
      const m =
        /^\((\w+)\.gt\."((?:[^"\\]|\\.)*)",and\(\w+\.eq\."((?:[^"\\]|\\.)*)",(\w+)\.gt\."((?:[^"\\]|\\.)*)"\)\)$/.exec(
          or,
        );
      if (!m) throw new Error(`unreadable or filter: ${or}`);
      const [a, b] = [unquote(m[2]), unquote(m[5])];
      rows = rows.filter((row) => String(row[first]) > a || (row[first] === a && String(row[second]) > b));
    }
    const limit = Number(params.get('limit') ?? rows.length);
    return rows.slice(0, limit).map((row) => Object.fromEntries(columns.map((c) => [c, row[c]])));
  }

  private upsert(table: string, rows: Row[]): Response {
    const next = new Map(this.tables[table].map((row) => [key_text(table, row), row]));
    for (const row of rows) {
      const k = key_text(table, row);
      next.set(k, { ...(next.get(k) ?? {}), ...row });
    }
    if (table === 'module_records') {
      const booked = new Set<string>();
      for (const row of next.values()) {
        const slot = booking(row);
        if (slot === null) continue;
        if (booked.has(slot)) {
          return Response.json(
            {
              code: '23P01',
              message: 'This employee already has an overlapping appointment (calendar_employee_no_overlap).',
            },
            { status: 409 },
          );
        }
        booked.add(slot);
      }
    }
    this.tables[table] = [...next.values()];
    return new Response(null, { status: 201 });
  }
}
