// A stand-in for the outside services a business connects (card payments, calendar, e-mail,
// accounting), on loopback only, for tests and for a person trying web mode: no real provider is
// ever contacted. It speaks the shape of an authorisation-code grant:
//   GET  /authorize?provider&state&redirect_uri   a page that approves or denies the access
//   GET  /decide?…&decision=approve|deny          sends the browser back with a code or an error
//   POST /token     {provider, code}              a one-time code for an access token
//   POST /snapshot  {provider, access_token}      a small fixed snapshot of the provider's records
// The two POST routes need the shared secret as the bearer token.
import { randomBytes, timingSafeEqual } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { make_certificate } from '../cert.js';
import { read_body } from '../http/body.js';

export const STANDIN_PROVIDERS = ['stripe', 'google_calendar', 'google_gmail', 'quickbooks'] as const;
export type StandinProvider = (typeof STANDIN_PROVIDERS)[number];

export interface SnapshotItem {
  external_id: string;
  [field: string]: string;
}

export interface Snapshot {
  items: SnapshotItem[];
  has_more: boolean;
}

export interface IntegrationsStandin {
  url: string;
  secret: string;
  /** The certificate (PEM) the stand-in serves, for clients to trust … */
  certificate: string;
  /** … and the Base64 SHA-256 of its public key, for a browser told to trust it. */
  spki_sha256: string;
  close(): Promise<void>;
}

const ACCOUNT_LABELS: Record<StandinProvider, string> = {
  stripe: 'Stand-in payments account',
  google_calendar: 'calendar@standin.example',
  google_gmail: 'office@standin.example',
  quickbooks: 'Stand-in Books Company',
};

/** The fixed records of each provider. */
export const STANDIN_SNAPSHOTS: Record<StandinProvider, Snapshot> = {
  google_calendar: {
    items: [
      { external_id: 'evt-1', title: 'Site visit: Lane residence', date: '2026-12-16', time: '09:00' },
      { external_id: 'evt-2', title: 'Boiler service: Harbor Cafe', date: '2026-12-17', time: '13:30' },
      { external_id: 'evt-3', title: 'Quote walkthrough: Reed Dental', date: '2026-12-18', time: '10:15' },
    ],
    has_more: false,
  },
  stripe: {
    items: [
      { external_id: 'in_1001', number: 'SI-1001', customer: 'Harbor Cafe', total: '240.00', status: 'Paid' },
      { external_id: 'in_1002', number: 'SI-1002', customer: 'Reed Dental', total: '99.50', status: 'Open' },
    ],
    has_more: false,
  },
  quickbooks: {
    items: [
      { external_id: 'qb-c-1', name: 'Harbor Cafe', email: 'accounts@harbor.example', phone: '555-0100' },
      { external_id: 'qb-c-2', name: 'Reed Dental', email: 'office@reed.example', phone: '555-0101' },
    ],
    has_more: false,
  },
  google_gmail: {
    items: [
      { external_id: 'msg-1', from: 'accounts@harbor.example', date: '2026-12-14' },
      { external_id: 'msg-2', from: 'office@reed.example', date: '2026-12-13' },
    ],
    has_more: false,
  },
};

const is_provider = (value: unknown): value is StandinProvider =>
  typeof value === 'string' && (STANDIN_PROVIDERS as readonly string[]).includes(value);

const escape_html = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c] ?? c);

function send(response: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  response.writeHead(status, {
    'Content-Type': typeof body === 'string' ? 'text/html; charset=utf-8' : 'application/json',
    ...headers,
  });
  response.end(text);
}

export async function start_integrations_standin(
  options: { secret?: string; port?: number } = {},
): Promise<IntegrationsStandin> {
  const secret = options.secret ?? randomBytes(24).toString('base64url');
  const tls = make_certificate(['localhost']);
  const codes = new Map<string, StandinProvider>();
  const tokens = new Map<string, StandinProvider>();

  const authorised = (request: IncomingMessage) => {
    const given = Buffer.from(request.headers.authorization ?? '');
    const wanted = Buffer.from(`Bearer ${secret}`);
    return given.length === wanted.length && timingSafeEqual(given, wanted);
  };

  async function serve(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = new URL(request.url ?? '/', 'https://localhost');
    const provider = url.searchParams.get('provider');
    const redirect = url.searchParams.get('redirect_uri') ?? '';
    const state = url.searchParams.get('state') ?? '';
    if (request.method === 'GET' && (url.pathname === '/authorize' || url.pathname === '/decide')) {
      if (!is_provider(provider) || !/^https:\/\//.test(redirect) || state === '')
        return send(response, 400, { message: 'The authorisation request is not complete.' });
      if (url.pathname === '/authorize') {
        const link = (decision: string) => {
          const next = new URL('/decide', url);
          next.search = url.search;
          next.searchParams.set('decision', decision);
          return escape_html(`${next.pathname}${next.search}`);
        };
        return send(
          response,
          200,
          `<!doctype html><html><head><meta charset="utf-8"><title>Stand-in provider</title></head><body>` +
            `<h1>Allow Ostrabel to use ${escape_html(ACCOUNT_LABELS[provider])}?</h1>` +
            `<p><a id="approve" href="${link('approve')}">Approve</a> <a id="deny" href="${link('deny')}">Deny</a></p>` +
            `</body></html>`,
        );
      }
      const back = new URL(redirect);
      back.searchParams.set('state', state);
      if (url.searchParams.get('decision') === 'approve') {
        const code = randomBytes(16).toString('base64url');
        codes.set(code, provider);
        back.searchParams.set('code', code);
      } else {
        back.searchParams.set('error', 'access_denied');
      }
      return send(response, 303, '', { Location: back.toString() });
    }
    if (request.method === 'POST' && (url.pathname === '/token' || url.pathname === '/snapshot')) {
      if (!authorised(request)) return send(response, 401, { message: 'Unknown client.' });
      let body: Record<string, unknown>;
      try {
        body = JSON.parse((await read_body(request, 8192)).toString('utf8'));
      } catch {
        return send(response, 400, { message: 'The request is not JSON.' });
      }
      if (url.pathname === '/token') {
        const code = String(body.code ?? '');
        const granted = codes.get(code);
        codes.delete(code);
        if (!granted || granted !== body.provider) return send(response, 400, { message: 'The code is not valid.' });
        const access_token = randomBytes(24).toString('base64url');
        tokens.set(access_token, granted);
        // Whatever a stand-in account takes is practice: nothing is ever charged.
        return send(response, 200, { access_token, account_label: ACCOUNT_LABELS[granted], test_mode: true });
      }
      const holder = tokens.get(String(body.access_token ?? ''));
      if (!holder || holder !== body.provider) return send(response, 401, { message: 'Access was revoked.' });
      return send(response, 200, STANDIN_SNAPSHOTS[holder]);
    }
    return send(response, 404, { message: 'Not found.' });
  }

  const server: Server = createServer({ key: tls.key, cert: tls.cert }, (request, response) => {
    serve(request, response).catch(() => send(response, 500, { message: 'The stand-in failed.' }));
  });
  await new Promise<void>((done) => server.listen(options.port ?? 0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `https://localhost:${port}`,
    secret,
    certificate: tls.cert,
    spki_sha256: tls.spki_sha256,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
