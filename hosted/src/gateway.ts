// The HTTPS gateway in front of the database: /rest/v1, /auth/v1, /functions/v1, the page's
// web build for other paths and, in test runs, /__control. It keeps nothing of its own between
// requests that another gateway on the same database would need: sessions, attempt counts and
// the request ledger live in PostgreSQL, and the signing secret is a setting, so several
// gateways can serve one database behind one address.
import { randomBytes, X509Certificate, createHash } from 'node:crypto';
import { createServer, type Server } from 'node:https';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { setTimeout as wait } from 'node:timers/promises';
import type pg from 'pg';
import { handle_auth } from './auth/handler.js';
import { DEFAULT_AUTH_SETTINGS, type AuthContext, type AuthSettings } from './auth/context.js';
import { verify_jwt, type AccessClaims } from './auth/jwt.js';
import { MailOutbox } from './auth/mail.js';
import { DEFAULT_PASSWORD_COST, Passwords } from './auth/passwords.js';
import { make_certificate } from './cert.js';
import { Clock } from './clock.js';
import { handle_control } from './control/handler.js';
import { Faults, RequestLog, type FaultRule } from './control/faults.js';
import { Database, default_database_settings, type DatabaseSettings } from './database/database.js';
import { gateway_pool, pool_for, type DatabaseTarget } from './db.js';
import { ApiError, UNEXPECTED_MESSAGE } from './errors.js';
import { handle_functions } from './functions/handler.js';
import { PHOTO_FORM_BYTES, VISION_JSON_BYTES, is_photo_link, is_photo_upload, photo_too_large } from './vision/api.js';
import { drafter_at } from './vision/drafter.js';
import { PaymentProvider, type PaymentSettings } from './commerce/payment_provider.js';
import { SIGNATURE_HEADER } from './commerce/signature.js';

/** Where the payment provider posts its signed messages, after /functions/v1/. */
export const PAYMENT_CALLBACK_PATH = 'commerce-api/callback';
import { header, json_answer, write_answer, type Answer } from './http/answer.js';
import { LARGE_BODY_BYTES, SMALL_BODY_BYTES, read_body } from './http/body.js';
import { SECURITY_HEADERS, cors_headers, origins_of, preflight_headers } from './http/headers.js';
import { json_body, type JsonBody } from './http/json_body.js';
import { StaticSite } from './http/static_site.js';
import { pending_migrations } from './migrate.js';
import { read_catalogue } from './rest/catalogue.js';
import { handle_rest } from './rest/handler.js';

export interface TlsFiles {
  key: string;
  cert: string;
}

export interface GatewayOptions {
  /** A database of the local cluster (OSTRABEL_PG_HOST) … */
  database?: string;
  /** … or any PostgreSQL server, by a connection URL. */
  database_url?: string;
  /** Serve /__control (test runs only; needs a database of the local cluster). */
  test?: boolean;
  port?: number;
  /** Address to listen on; loopback unless told. */
  host?: string;
  /** The publishable key the page sends in `apikey`. */
  api_key?: string;
  /** The address the browser uses for this gateway (e-mail links); default its own https URL. */
  public_url?: string;
  /** Origins of the site: e-mail links return there (the first by default), CORS admits them. */
  site_urls?: string[];
  /** Serve the built page from this folder for paths outside the API (a person trying web mode). */
  static_dir?: string;
  settings?: Partial<AuthSettings>;
  pool_size?: number;
  /** Signing secret of access tokens; one of its own for this run when absent. */
  jwt_secret?: Buffer;
  /** bcrypt cost of new password hashes (tests use a lower one). */
  password_cost?: number;
  database_settings?: Partial<DatabaseSettings>;
  /** Addresses of proxies in front, whose X-Forwarded-For names the client. */
  trusted_proxies?: string[];
  /** Certificate and key (PEM); one made for this run when absent. */
  tls?: TlsFiles;
  /** Signing secret of photo links; one of its own for this run when absent. */
  photo_link_secret?: Buffer;
  /** Address of the photo reports' AI drafter (the loopback stand-in); drafting is off without it. */
  vision_drafter_url?: string;
  /** The card payment provider of counter sales; without it card payments are not configured. */
  payments?: PaymentSettings;
}

export interface Gateway {
  url: string;
  port: number;
  spki_sha256: string;
  /** The certificate (PEM), for clients that pin it. */
  certificate: string;
  api_key: string;
  control_key: string;
  outbox: MailOutbox;
  clock: Clock;
  settings: AuthSettings;
  faults: Faults;
  log: RequestLog;
  db: Database;
  close(): Promise<void>;
}

export const TEST_API_KEY = 'ostrabel_test_publishable_0123456789abcdefghi';
export const DEFAULT_POOL_SIZE = 16;

// TLS 1.2 with forward secrecy and authenticated encryption only (no CBC suites), and TLS 1.3.
const TLS12_CIPHERS = [
  'ECDHE-ECDSA-AES128-GCM-SHA256',
  'ECDHE-RSA-AES128-GCM-SHA256',
  'ECDHE-ECDSA-AES256-GCM-SHA384',
  'ECDHE-RSA-AES256-GCM-SHA384',
  'ECDHE-ECDSA-CHACHA20-POLY1305',
  'ECDHE-RSA-CHACHA20-POLY1305',
].join(':');

function spki_sha256(cert: string): string {
  const spki = new X509Certificate(cert).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

/** The caller's address: the peer, or the client a trusted proxy names in X-Forwarded-For. */
export function client_address(request: IncomingMessage, trusted: ReadonlySet<string>): string {
  const peer = request.socket.remoteAddress ?? '';
  if (!trusted.has(peer)) return peer;
  const forwarded = header(request, 'x-forwarded-for')
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  for (let i = forwarded.length - 1; i >= 0; i -= 1) {
    if (!trusted.has(forwarded[i])) return forwarded[i];
  }
  return peer;
}

function failure_answer(error: unknown): Answer {
  if (error instanceof ApiError) return json_answer(error.status, error.body(), error.headers);
  console.error(`gateway: unexpected failure: ${error instanceof Error ? error.message : String(error)}`);
  return json_answer(500, { code: 'PGRST000', message: UNEXPECTED_MESSAGE, details: null, hint: null });
}

/** Refuses to serve a database whose schema lacks migrations of this build. */
async function check_schema(pool: pg.Pool): Promise<void> {
  const client = await pool.connect();
  try {
    const pending = await pending_migrations(client);
    if (pending.length > 0) {
      throw new Error(
        `The database lacks ${pending.length} migration(s) of this build (from ${pending[0]}): run "node hosted/dist/cli.js migrate" against it first.`,
      );
    }
  } catch (error) {
    if (/permission denied|does not exist/.test((error as Error).message))
      throw new Error('The database has no Ostrabel schema: run "node hosted/dist/cli.js migrate" against it first.');
    throw error;
  } finally {
    client.release();
  }
}

export async function start_gateway(options: GatewayOptions): Promise<Gateway> {
  const target: DatabaseTarget = options.database_url
    ? { url: options.database_url }
    : { database: options.database ?? '' };
  if (!options.database_url && !options.database) throw new Error('The gateway needs a database.');
  if (options.test && !options.database) throw new Error('Test controls need a database of the local cluster.');
  const pool_size = options.pool_size ?? DEFAULT_POOL_SIZE;
  const pool = gateway_pool(target, pool_size);
  const admin = options.test && options.database ? pool_for(options.database, 'postgres', 2) : null;
  let server: Server | null = null;
  try {
    await check_schema(pool);
    const catalogue = await (async () => {
      const client = await pool.connect();
      try {
        return await read_catalogue(client);
      } finally {
        client.release();
      }
    })();
    const defaults = default_database_settings(pool_size);
    const db = new Database(pool, {
      ...defaults,
      ...options.database_settings,
      share: { ...defaults.share, ...options.database_settings?.share, capacity: pool_size },
    });
    const tls = options.tls ?? make_certificate();
    const clock = new Clock();
    const initial_settings = { ...DEFAULT_AUTH_SETTINGS, ...options.settings };
    const settings = { ...initial_settings };
    const outbox = new MailOutbox();
    const faults = new Faults();
    const log = new RequestLog();
    const passwords = new Passwords(options.password_cost ?? DEFAULT_PASSWORD_COST);
    const api_key = options.api_key ?? TEST_API_KEY;
    const control_key = randomBytes(24).toString('base64url');
    const trusted = new Set(options.trusted_proxies ?? []);
    const payments = options.payments ? new PaymentProvider(options.payments) : null;
    const auth: AuthContext = {
      db,
      secret: options.jwt_secret ?? randomBytes(32),
      clock,
      settings,
      outbox,
      passwords,
      public_url: '',
      site_urls: options.site_urls ?? [],
      vision: {
        link_secret: options.photo_link_secret ?? randomBytes(32),
        drafter: drafter_at(options.vision_drafter_url),
      },
    };
    let site_origins = new Set<string>();
    let page: StaticSite | null = null;

    const bearer_of = (request: IncomingMessage): string | null => {
      const match = /^Bearer\s+(\S+)$/i.exec(header(request, 'authorization'));
      return match ? match[1] : null;
    };

    async function read_json(request: IncomingMessage, limit: number, need_value: boolean) {
      return json_body(await read_body(request, limit), { need_value });
    }

    async function route(
      request: IncomingMessage,
      url: URL,
      fault: FaultRule | null,
    ): Promise<{ answer: Answer; user: string | null }> {
      const method = request.method ?? 'GET';
      const path = url.pathname;
      if (method === 'OPTIONS') {
        return {
          answer: { status: 204, headers: preflight_headers(header(request, 'origin'), site_origins), body: null },
          user: null,
        };
      }
      if (path.startsWith('/__control/')) {
        if (!admin || header(request, 'x-ostrabel-control') !== control_key)
          throw new ApiError(404, 'PGRST000', 'Not found.');
        const body = await read_json(request, LARGE_BODY_BYTES, true);
        const answer = await handle_control(
          { admin, outbox, clock, faults, log, settings, passwords },
          method,
          path.slice('/__control/'.length),
          url.searchParams,
          body?.value,
        );
        if (method === 'POST' && path === '/__control/reset') Object.assign(settings, initial_settings);
        return { answer, user: null };
      }
      const api = /^\/(rest|auth|functions)\/v1\/(.*)$/.exec(path);
      if (!api) {
        const file = page && method === 'GET' ? page.answer(path) : null;
        if (file) return { answer: file, user: null };
        throw new ApiError(404, 'PGRST000', 'Not found.');
      }
      const [, family, rest] = api;
      // E-mail links and photo links are opened by the browser itself, without the key.
      const is_link =
        (family === 'auth' && rest === 'verify' && method === 'GET') ||
        (family === 'functions' && is_photo_link(method, rest));
      // The payment provider's messages carry its signature instead of the page's key.
      const is_provider_message = family === 'functions' && rest === PAYMENT_CALLBACK_PATH && method === 'POST';
      if (!is_link && !is_provider_message && header(request, 'apikey') !== api_key) {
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
      const bearer = bearer_of(request);
      const client = client_address(request, trusted);
      const now_ms = clock.now_ms();
      if (family === 'auth') {
        const body = await read_json(request, SMALL_BODY_BYTES, true);
        const answer = await handle_auth(auth, {
          method,
          path: rest,
          params: url.searchParams,
          body: body?.value,
          bearer,
          client,
        });
        return { answer, user: null };
      }
      let claims: AccessClaims | null = null;
      if (bearer !== null && bearer !== api_key) claims = verify_jwt(bearer, auth.secret, clock.now_s());
      else if (header(request, 'authorization') !== '' && bearer === null)
        throw new ApiError(401, 'PGRST301', 'The sign-in token is not valid. Sign in again.');
      // Signed-in callers may upload many records at once, and a report's content or photo; anyone
      // else, and every other call of a function, sends a few bytes.
      const large = claims !== null && family === 'rest';
      const vision = claims !== null && family === 'functions' && rest.startsWith('vision-api/');
      // A photo upload is a form, read only for a signed-in caller (anyone else is refused unread).
      const upload =
        family === 'functions' && is_photo_upload(method, rest) && !header(request, 'content-type').includes('json');
      const limit = large ? LARGE_BODY_BYTES : vision ? VISION_JSON_BYTES : SMALL_BODY_BYTES;
      const raw =
        upload && claims !== null
          ? {
              bytes: await read_body(request, PHOTO_FORM_BYTES).catch(photo_too_large),
              content_type: header(request, 'content-type'),
            }
          : undefined;
      // The photo service reads its bodies' values, however large.
      const body: JsonBody | undefined = upload ? undefined : await read_json(request, limit, vision);
      // Each signed-in caller draws on a share of the connections of its own (a share keyed on a
      // business the request names would let anyone use up that business's share).
      const tenant = claims ? `user:${claims.sub}` : `client:${client}`;
      const common = { method, path: rest, params: url.searchParams, body, claims, tenant, now_ms };
      const answer =
        family === 'rest'
          ? await handle_rest(db, catalogue, { ...common, prefer: header(request, 'prefer') })
          : await handle_functions(
              auth,
              { ...common, client, raw, signature: header(request, SIGNATURE_HEADER) },
              { payments },
            );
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
        answer = failure_answer(error);
      }
      // A request whose body was left unread closes its connection after the answer.
      if (!request.complete) answer = { ...answer, headers: { ...answer.headers, Connection: 'close' } };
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
      const cors = cors_headers(header(request, 'origin'), site_origins);
      write_answer(response, { ...answer, headers: { ...SECURITY_HEADERS, ...cors, ...answer.headers } });
    }

    server = createServer(
      {
        key: tls.key,
        cert: tls.cert,
        minVersion: 'TLSv1.2',
        ciphers: TLS12_CIPHERS,
        honorCipherOrder: true,
      },
      (request, response) => {
        serve(request, response).catch((error: unknown) => {
          console.error(`gateway: ${error instanceof Error ? error.message : String(error)}`);
          if (!response.headersSent) response.writeHead(500).end();
        });
      },
    );
    // Connections kept alive for longer than a load balancer in front keeps its own idle ones, so
    // that it never sends a request down a connection the gateway is just closing.
    server.keepAliveTimeout = 65_000;
    server.headersTimeout = 66_000;
    const listening = server;
    await new Promise<void>((done, fail) => {
      listening.once('error', fail);
      listening.listen(options.port ?? 0, options.host ?? '127.0.0.1', () => done());
    });
    const port = (server.address() as AddressInfo).port;
    const url = `https://127.0.0.1:${port}`;
    auth.public_url = options.public_url ?? url;
    if (auth.site_urls.length === 0) auth.site_urls = [auth.public_url];
    site_origins = origins_of(auth.site_urls);
    if (options.static_dir) page = new StaticSite(options.static_dir, new URL(auth.public_url).origin, site_origins);

    return {
      url,
      port,
      spki_sha256: spki_sha256(tls.cert),
      certificate: tls.cert,
      api_key,
      control_key: options.test ? control_key : '',
      outbox,
      clock,
      settings,
      faults,
      log,
      db,
      close: async () => {
        await new Promise<void>((done) => {
          listening.closeAllConnections();
          listening.close(() => done());
        });
        await pool.end();
        await admin?.end();
      },
    };
  } catch (error) {
    server?.close();
    await pool.end().catch(() => {});
    await admin?.end().catch(() => {});
    throw error;
  }
}
