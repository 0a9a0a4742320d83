// A gateway on a fresh database for one test file, and a small HTTPS client that trusts only
// the certificate that gateway made.
import { request as https_request } from 'node:https';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import pg from 'pg';
import { create_database, drop_database, pool_for, with_admin } from '../src/db.js';
import { start_gateway, type Gateway, type GatewayOptions } from '../src/gateway.js';
import type { Seed } from '../src/control/handler.js';

export interface Reply {
  status: number;
  headers: Record<string, string>;
  text: string;
  /** Parsed JSON body, or null. */
  body: any;
}

export interface CallOptions {
  body?: unknown;
  raw_body?: string | Buffer;
  token?: string | null;
  headers?: Record<string, string>;
  /** Leave out the apikey header. */
  no_key?: boolean;
}

export class TestBackend {
  gateway!: Gateway;
  database = '';
  admin!: pg.Pool;

  async start(setup_sql = '', options: Partial<GatewayOptions> = {}): Promise<void> {
    this.database = await create_database('contract');
    if (setup_sql) await with_admin(this.database, (client) => client.query(setup_sql));
    this.gateway = await start_gateway({
      database: this.database,
      test: true,
      site_urls: ['https://site.ostrabel.test/'],
      password_cost: TEST_PASSWORD_COST,
      ...options,
    });
    this.admin = pool_for(this.database, 'postgres', 2);
  }

  async stop(): Promise<void> {
    await this.gateway?.close();
    await this.admin?.end();
    if (this.database) await drop_database(this.database);
  }

  call(method: string, path: string, options: CallOptions = {}): Promise<Reply> {
    const url = new URL(path, this.gateway.url);
    const headers: Record<string, string> = { ...(options.headers ?? {}) };
    if (!options.no_key) headers.apikey ??= this.gateway.api_key;
    if (options.token) headers.Authorization = `Bearer ${options.token}`;
    const payload = options.raw_body ?? (options.body === undefined ? undefined : JSON.stringify(options.body));
    if (payload !== undefined) {
      headers['Content-Type'] ??= 'application/json';
      // Node sends the body of a DELETE without a length unless told (a browser always tells it).
      headers['Content-Length'] ??= String(Buffer.byteLength(payload));
    }
    return new Promise((done, fail) => {
      const req = https_request(url, { method, headers, ca: this.gateway.certificate }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let body: unknown = null;
          try {
            body = text === '' ? null : JSON.parse(text);
          } catch {
            body = null;
          }
          const flat: Record<string, string> = {};
          for (const [key, value] of Object.entries(res.headers))
            flat[key] = Array.isArray(value) ? value.join(',') : String(value);
          done({ status: res.statusCode ?? 0, headers: flat, text, body });
        });
        res.on('error', fail);
      });
      req.on('error', fail);
      req.end(payload);
    });
  }

  control(method: string, path: string, body?: unknown): Promise<Reply> {
    return this.call(method, `/__control/${path}`, {
      body,
      headers: { 'x-ostrabel-control': this.gateway.control_key },
      no_key: true,
    }).then((reply) => {
      if (reply.status !== 200) throw new Error(`control ${path} answered ${reply.status}: ${reply.text}`);
      return reply;
    });
  }

  async reset(): Promise<void> {
    await this.control('POST', 'reset');
  }

  async seed(seed: Seed): Promise<Record<string, string>> {
    return (await this.control('POST', 'seed', seed)).body.users;
  }

  /** Signs in with the password grant and answers the session. */
  async sign_in(
    email: string,
    password = PASSWORD,
  ): Promise<{ access_token: string; refresh_token: string; user: { id: string } }> {
    const reply = await this.call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
    if (reply.status !== 200) throw new Error(`sign-in of ${email} answered ${reply.status}: ${reply.text}`);
    return reply.body;
  }

  async token(email: string): Promise<string> {
    return (await this.sign_in(email)).access_token;
  }

  async sql<T extends pg.QueryResultRow = any>(text: string, values: unknown[] = []): Promise<T[]> {
    return (await this.admin.query<T>(text, values)).rows;
  }
}

export const PASSWORD = 'correct horse 42';
/** bcrypt cost of the tests' gateways: low, so that seeding and signing in stay quick. */
export const TEST_PASSWORD_COST = 4;

/** One backend per test file, reset before each test. */
export function use_backend(setup_sql = '', options: Partial<GatewayOptions> = {}): TestBackend {
  const backend = new TestBackend();
  beforeAll(() => backend.start(setup_sql, options));
  afterAll(() => backend.stop());
  beforeEach(() => backend.reset());
  return backend;
}

/** A business with an owner and one account of each other role. */
export const TEAM: Seed = {
  users: ['owner', 'admin', 'member', 'viewer', 'stranger'].map((name) => ({
    email: `${name}@team.test`,
    password: PASSWORD,
  })),
  businesses: [
    {
      id: 'ws_team',
      name: 'Team Business',
      owner: 'owner@team.test',
      members: [
        { email: 'admin@team.test', role: 'admin' },
        { email: 'member@team.test', role: 'member' },
        { email: 'viewer@team.test', role: 'viewer' },
      ],
    },
    { id: 'ws_other', name: 'Other Business', owner: 'stranger@team.test' },
  ],
};

export const ROLES = ['owner', 'admin', 'member', 'viewer', 'stranger'] as const;
export type Role = (typeof ROLES)[number];
