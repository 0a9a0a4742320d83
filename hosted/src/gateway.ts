// The HTTPS gateway in front of the database: /rest/v1, /auth/v1, /functions/v1 and, in test
// runs, /__control. Listens on 127.0.0.1 only.
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, resolve, sep } from 'node:path';
import { setTimeout as wait } from 'node:timers/promises';
import { AuthService, DEFAULT_AUTH_SETTINGS, type AuthSettings } from './auth/handler.js';
import { verify_jwt, type AccessClaims } from './auth/jwt.js';
import { MailOutbox } from './auth/mail.js';
import { make_certificate } from './cert.js';
import { Clock } from './clock.js';
import { handle_control } from './control/handler.js';
import { Faults, RequestLog, type FaultRule } from './control/faults.js';
import { pool_for } from './db.js';
import { ApiError } from './errors.js';
import { header, json_answer, read_json, write_answer, type Answer } from './http.js';
import { read_catalogue } from './rest/catalogue.js';
import { handle_rest } from './rest/handler.js';

export interface GatewayOptions {
  database: string;
  /** Serve /__control (test runs only). */
  test?: boolean;
  port?: number;
  /** The publishable key the page sends in `apikey`. */
  api_key?: string;
  /** The address the browser uses for this gateway (e-mail links); default its own https URL. */
  public_url?: string;
  /** Origins e-mail links may return to; the first is the default. */
  site_urls?: string[];
  /** Serve the built page from this folder for paths outside the API (a person trying web mode). */
  static_dir?: string;
  settings?: Partial<AuthSettings>;
  pool_size?: number;
}

export interface Gateway {
  url: string;
  port: number;
  spki_sha256: string;
  /** The certificate made at start (PEM), for clients that pin it. */
  certificate: string;
  api_key: string;
  control_key: string;
  outbox: MailOutbox;
  clock: Clock;
  settings: AuthSettings;
  faults: Faults;
  log: RequestLog;
  close(): Promise<void>;
}

export const TEST_API_KEY = 'ostrabel_test_publishable_0123456789abcdefghi';

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Expose-Headers': 'Content-Range',
};
const PREFLIGHT_HEADERS = {
  ...CORS_HEADERS,
  'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'apikey, authorization, content-type, prefer, x-client-info',
  'Access-Control-Max-Age': '600',
  // The page may come from a public address while the gateway listens on loopback.
  'Access-Control-Allow-Private-Network': 'true',
};

const STATIC_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
  '.mp4': 'video/mp4',
};

function static_answer(dir: string, path: string): Answer | null {
  const root = resolve(dir);
  let decoded: string;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    return null;
  }
  const pick = (p: string) => {
    const full = resolve(root, `.${p}`);
    return (full === root || full.startsWith(root + sep)) && existsSync(full) && statSync(full).isFile() ? full : null;
  };
  const file =
    pick(decoded === '/' ? '/index.html' : decoded) ?? (extname(decoded) === '' ? pick('/index.html') : null);
  if (!file) return null;
  return {
    status: 200,
    headers: { 'Content-Type': STATIC_TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' },
    body: readFileSync(file),
  };
}

export async function start_gateway(options: GatewayOptions): Promise<Gateway> {
  const pool = pool_for(options.database, 'ostrabel_gateway', options.pool_size ?? 10);
  const admin = options.test ? pool_for(options.database, 'postgres', 2) : null;
  const catalogue = await (async () => {
    const client = await pool.connect();
    try {
      return await read_catalogue(client);
    } finally {
      client.release();
    }
  })();
  const certificate = make_certificate();
  const secret = randomBytes(32);
  const clock = new Clock();
  const initial_settings = { ...DEFAULT_AUTH_SETTINGS, ...options.settings };
  const settings = { ...initial_settings };
  const outbox = new MailOutbox();
  const faults = new Faults();
  const log = new RequestLog();
  const api_key = options.api_key ?? TEST_API_KEY;
  const control_key = randomBytes(24).toString('base64url');
  const auth_context = { pool, secret, clock, settings, outbox, public_url: '', site_urls: options.site_urls ?? [] };
  const auth = new AuthService(auth_context);

  const bearer_of = (request: IncomingMessage): string | null => {
    const value = header(request, 'authorization');
    const match = /^Bearer\s+(\S+)$/i.exec(value);
    return match ? match[1] : null;
  };

  async function route(
    request: IncomingMessage,
    url: URL,
    fault: FaultRule | null,
  ): Promise<{ answer: Answer; user: string | null }> {
    const method = request.method ?? 'GET';
    const path = url.pathname;
    if (method === 'OPTIONS') return { answer: { status: 204, headers: PREFLIGHT_HEADERS, body: null }, user: null };
    if (path.startsWith('/__control/')) {
      if (!admin || header(request, 'x-ostrabel-control') !== control_key)
        throw new ApiError(404, 'PGRST000', 'Not found.');
      const answer = await handle_control(
        { admin, outbox, clock, faults, log, settings },
        method,
        path.slice('/__control/'.length),
        url.searchParams,
        await read_json(request),
      );
      if (method === 'POST' && path === '/__control/reset') Object.assign(settings, initial_settings);
      return { answer, user: null };
    }
    const api = /^\/(rest|auth|functions)\/v1\/(.*)$/.exec(path);
    if (!api) {
      const file = options.static_dir && method === 'GET' ? static_answer(options.static_dir, path) : null;
      if (file) return { answer: file, user: null };
      throw new ApiError(404, 'PGRST000', 'Not found.');
    }
    const [, family, rest] = api;
    const is_link = family === 'auth' && rest === 'verify' && method === 'GET';
    if (!is_link && header(request, 'apikey') !== api_key) {
      throw new ApiError(401, 'PGRST000', 'Invalid API key', null, 'Send the publishable key in the apikey header.');
    }
    if (fault?.kind === 'status') {
      return {
        answer: json_answer(
          fault.status ?? 500,
          fault.body ?? { code: 'FAULT', message: 'Injected failure.', details: null, hint: null },
        ),
        user: null,
      };
    }
    if (fault?.kind === 'future_token') throw new ApiError(401, 'PGRST303', 'JWT issued at future');
    const body = await read_json(request);
    const bearer = bearer_of(request);
    if (family === 'auth') {
      const answer = await auth.handle({ method, path: rest, params: url.searchParams, body, bearer });
      return { answer, user: null };
    }
    if (family === 'functions')
      throw new ApiError(404, 'NOT_FOUND', `The function ${rest.split('/')[0]} is not available.`);
    let claims: AccessClaims | null = null;
    if (bearer !== null && bearer !== api_key) claims = verify_jwt(bearer, secret, clock.now_s());
    else if (header(request, 'authorization') !== '' && bearer === null)
      throw new ApiError(401, 'PGRST301', 'The sign-in token is not valid. Sign in again.');
    const answer = await handle_rest(pool, catalogue, {
      method,
      path: rest,
      params: url.searchParams,
      prefer: header(request, 'prefer'),
      body,
      claims,
    });
    return { answer, user: claims?.sub ?? null };
  }

  async function serve(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = new URL(request.url ?? '/', 'https://gateway.invalid');
    const method = request.method ?? 'GET';
    const control = url.pathname.startsWith('/__control/');
    const fault = control || method === 'OPTIONS' ? null : faults.take(method, url.pathname);
    if (fault?.kind === 'delay') await wait(fault.delay_ms ?? 0);
    let answer: Answer;
    let user: string | null = null;
    try {
      ({ answer, user } = await route(request, url, fault));
    } catch (error) {
      const failure =
        error instanceof ApiError
          ? error
          : new ApiError(500, 'PGRST000', 'The backend could not complete the request.');
      if (!(error instanceof ApiError)) console.error('gateway:', error);
      answer = json_answer(failure.status, failure.body());
    }
    if (fault?.kind === 'rewrite') {
      answer = {
        status: fault.status ?? answer.status,
        headers: answer.headers,
        body: 'body' in fault ? JSON.stringify(fault.body) : answer.body,
      };
    }
    if (!control && method !== 'OPTIONS') {
      log.add({
        at: new Date(clock.now_ms()).toISOString(),
        method,
        path: url.pathname,
        query: url.search,
        status: fault?.kind === 'drop_after_commit' ? 'dropped' : answer.status,
        user_id: user,
        fault: fault?.kind ?? null,
      });
    }
    if (fault?.kind === 'drop_after_commit') {
      request.socket.destroy();
      return;
    }
    write_answer(response, { ...answer, headers: { ...CORS_HEADERS, ...answer.headers } });
  }

  const server: Server = createServer({ key: certificate.key, cert: certificate.cert }, (request, response) => {
    serve(request, response).catch((error: unknown) => {
      console.error('gateway:', error);
      if (!response.headersSent) response.writeHead(500).end();
    });
  });
  await new Promise<void>((done, fail) => {
    server.once('error', fail);
    server.listen(options.port ?? 0, '127.0.0.1', () => done());
  });
  const port = (server.address() as AddressInfo).port;
  const url = `https://127.0.0.1:${port}`;
  auth_context.public_url = options.public_url ?? url;
  if (auth_context.site_urls.length === 0) auth_context.site_urls = [auth_context.public_url];

  return {
    url,
    port,
    spki_sha256: certificate.spki_sha256,
    certificate: certificate.cert,
    api_key,
    control_key: options.test ? control_key : '',
    outbox,
    clock,
    settings,
    faults,
    log,
    close: async () => {
      await new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      });
      await pool.end();
      await admin?.end();
    },
  };
}
