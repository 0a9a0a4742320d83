// The hosted backend stand-in for browser tests: the gateway of hosted/ on loopback (its own
// database in the cluster of hosted/tools/with-postgres.sh), and Chromium set up to reach it as
// https://api.ostrabel.test, trusting only the certificate the gateway made at start. The page is
// the hosted test build (web/dist-hosted, `.env.hosted-test`), which the same gateway serves as
// https://app.ostrabel.test: both names lead to loopback, so the browser lets the page reach the
// backend while still applying CORS between the two origins.
//
//   const hosted = await startHostedBackend();
//   const { page, close } = await hosted.openPage('/?view=signin');
//   await hosted.control('POST', 'seed', {...});
//   await hosted.stop();
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { request } from 'node:https';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { CHROMIUM_FLAGS, CHROMIUM_PATH } from './chromium';

export const API_ORIGIN = 'https://api.ostrabel.test';
export const SITE_ORIGIN = 'https://app.ostrabel.test';
export const HOSTED_DIST_DIR = resolve(fileURLToPath(new URL('../../dist-hosted', import.meta.url)));
const CLI = resolve(fileURLToPath(new URL('../../../hosted/dist/cli.js', import.meta.url)));

interface GatewayInfo {
  url: string;
  port: number;
  spki_sha256: string;
  certificate: string;
  api_key: string;
  control_key: string;
  /** The gateway's own database in the local cluster. */
  database: string;
  /** The loopback stand-in of the outside providers that business connections reach. */
  integrations: { url: string; spki_sha256: string };
  /** The card payment stand-in's address, when it was started. */
  payments_url?: string;
}

export interface HostedBackendOptions {
  /** Starts the card payment stand-in beside the gateway. */
  payments?: boolean;
}

export interface HostedPage {
  page: Page;
  context: BrowserContext;
  errors: string[];
  close(): Promise<void>;
}

export interface HostedBackend {
  info: GatewayInfo;
  /** Calls a test control (/__control/<path>); fails unless it answers 200. */
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  /** Calls the gateway as the page would (apikey set), answering status and parsed body. */
  call(
    method: string,
    path: string,
    options?: { body?: unknown; token?: string },
  ): Promise<{ status: number; body: any }>;
  /** Runs one statement on the gateway's database as its administrator, answering the rows. */
  sql<T = Record<string, unknown>>(text: string, values?: unknown[]): Promise<T[]>;
  openPage(path: string): Promise<HostedPage>;
  stop(): Promise<void>;
}

interface PgClient {
  connect(): Promise<void>;
  query(text: string, values?: unknown[]): Promise<{ rows: unknown[] }>;
  end(): Promise<void>;
  on(event: 'error', listener: () => void): void;
}

/** The PostgreSQL client of the hosted backend's own packages, so the page needs none of its own. */
function pg_client(database: string): PgClient {
  const pg = createRequire(CLI)('pg') as { Client: new (config: object) => PgClient };
  const client = new pg.Client({ host: process.env.OSTRABEL_PG_HOST, database, user: 'postgres' });
  client.on('error', () => {});
  return client;
}

function https_call(info: GatewayInfo, method: string, path: string, headers: Record<string, string>, body?: unknown) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise<{ status: number; body: any }>((done, fail) => {
    const req = request(
      new URL(path, info.url),
      {
        method,
        ca: info.certificate,
        headers: { ...headers, ...(payload === undefined ? {} : { 'Content-Type': 'application/json' }) },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let parsed: unknown = null;
          try {
            parsed = text ? JSON.parse(text) : null;
          } catch {
            parsed = text;
          }
          done({ status: res.statusCode ?? 0, body: parsed });
        });
        res.on('error', fail);
      },
    );
    req.on('error', fail);
    req.end(payload);
  });
}

function start_gateway(options: HostedBackendOptions): Promise<{ child: ChildProcess; info: GatewayInfo }> {
  if (!process.env.OSTRABEL_PG_HOST) {
    throw new Error(
      'No PostgreSQL cluster: run the browser tests through hosted/tools/with-postgres.sh (make test-e2e does).',
    );
  }
  if (!existsSync(CLI)) throw new Error(`The hosted backend is not built: ${CLI} is missing (make build).`);
  if (!existsSync(resolve(HOSTED_DIST_DIR, 'index.html')))
    throw new Error(`The hosted test build is missing: ${HOSTED_DIST_DIR} (make test-e2e builds it).`);
  const args = [
    'serve',
    '--test',
    '--watch-stdin',
    '--integrations-standin',
    '--public-url',
    API_ORIGIN,
    '--site',
    `${SITE_ORIGIN}/`,
    '--static',
    HOSTED_DIST_DIR,
    ...(options.payments ? ['--payments-standin'] : []),
  ];
  const child = spawn(process.execPath, [CLI, ...args], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  return new Promise((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      try {
        done({ child, info: JSON.parse(line) as GatewayInfo });
      } catch (error) {
        fail(error);
      }
    });
    child.once('exit', (code) => fail(new Error(`The hosted gateway ended early (exit ${code}).`)));
  });
}

export async function startHostedBackend(options: HostedBackendOptions = {}): Promise<HostedBackend> {
  const { child, info } = await start_gateway(options);
  let browser: Promise<Browser> | null = null;
  const launch = () =>
    chromium.launch({
      executablePath: CHROMIUM_PATH,
      headless: true,
      args: [
        ...CHROMIUM_FLAGS,
        `--host-resolver-rules=MAP api.ostrabel.test 127.0.0.1:${info.port}, MAP app.ostrabel.test 127.0.0.1:${info.port}`,
        `--ignore-certificate-errors-spki-list=${info.spki_sha256},${info.integrations.spki_sha256}`,
      ],
    });
  const backend: HostedBackend = {
    info,
    async control<T>(method: string, path: string, body?: unknown): Promise<T> {
      const reply = await https_call(
        info,
        method,
        `/__control/${path}`,
        { 'x-ostrabel-control': info.control_key },
        body,
      );
      if (reply.status !== 200)
        throw new Error(`control ${path} answered ${reply.status}: ${JSON.stringify(reply.body)}`);
      return reply.body as T;
    },
    call(method, path, options = {}) {
      const headers: Record<string, string> = { apikey: info.api_key };
      if (options.token) headers.Authorization = `Bearer ${options.token}`;
      return https_call(info, method, path, headers, options.body);
    },
    async sql<T>(text: string, values: unknown[] = []): Promise<T[]> {
      const client = pg_client(info.database);
      await client.connect();
      try {
        return (await client.query(text, values)).rows as T[];
      } finally {
        await client.end();
      }
    },
    async openPage(path: string): Promise<HostedPage> {
      browser ??= launch();
      const context = await (await browser).newContext({ viewport: { width: 1280, height: 860 } });
      // The same wait as the pages of web/dist: only a page that never answers gives up.
      context.setDefaultTimeout(60_000);
      const page = await context.newPage();
      const errors: string[] = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(SITE_ORIGIN + path);
      return { page, context, errors, close: () => context.close() };
    },
    async stop() {
      await browser?.then((b) => b.close());
      const ended =
        child.exitCode !== null ? Promise.resolve() : new Promise<void>((done) => child.once('exit', () => done()));
      child.stdin?.end();
      await ended;
    },
  };
  return backend;
}
