// A card payment provider that runs on this machine, for tests and for trying web mode: hosted
// payment pages a person can pay, decline or leave, state and refunds over a small API that
// needs the shared secret, and a message signed with that secret to the gateway when a page
// is paid, declined or left. Loopback only; it never reaches a real provider.
import { randomBytes, timingSafeEqual } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createServer as create_https_server, request as https_request, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { make_certificate } from '../cert.js';
import { sign, SIGNATURE_HEADER } from '../commerce/signature.js';

export interface PaymentsStandinOptions {
  secret: Buffer;
  port?: number;
  /** Its certificate and key (PEM); one made for it when absent. */
  tls?: { cert: string; key: string };
  /** The address people reach its payment pages by (a name mapped to it); its own when absent. */
  pages_url?: string;
}

type Status = 'open' | 'paid' | 'declined' | 'expired';

interface Session {
  id: string;
  reference: string;
  amount_minor: number;
  currency: string;
  status: Status;
  refunded_minor: number;
}

interface Refund {
  id: string;
  status: 'succeeded' | 'failed';
}

const MAX_BODY_BYTES = 16 * 1024;
const EVENTS: Record<Exclude<Status, 'open'>, string> = {
  paid: 'checkout.paid',
  declined: 'checkout.declined',
  expired: 'checkout.expired',
};

function escape_html(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function money(amount_minor: number, currency: string): string {
  const digits = currency === 'JPY' ? 0 : 2;
  return `${(amount_minor / 10 ** digits).toFixed(digits)} ${currency}`;
}

export class PaymentsStandin {
  readonly certificate: string;
  url = '';
  private readonly server: Server;
  private readonly sessions = new Map<string, Session>();
  private readonly refunds = new Map<string, Refund>();
  private callback: { url: string; ca: string } | null = null;
  /** Messages to the gateway are lost on the way while this is set (a test's dropped answer). */
  drop_messages = false;
  /** The messages sent so far (whether or not they arrived). */
  readonly sent: { type: string; session: string }[] = [];

  constructor(private readonly options: PaymentsStandinOptions) {
    const tls = options.tls ?? make_certificate(['localhost']);
    this.certificate = tls.cert;
    this.server = create_https_server({ key: tls.key, cert: tls.cert }, (request, response) => {
      this.serve(request, response).catch(() => this.send(response, 500, { message: 'The stand-in failed.' }));
    });
  }

  /** The origin of its payment pages. */
  get pages_url(): string {
    return this.options.pages_url ? new URL(this.options.pages_url).origin : this.url;
  }

  async start(): Promise<this> {
    await new Promise<void>((done) => this.server.listen(this.options.port ?? 0, '127.0.0.1', done));
    this.url = `https://localhost:${(this.server.address() as AddressInfo).port}`;
    return this;
  }

  /** Where the signed messages go (the gateway's callback) and the certificate it shows. */
  send_messages_to(url: string, ca: string): void {
    this.callback = { url, ca };
  }

  close(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((done) => this.server.close(() => done()));
  }

  /** A person on the page: pays, declines or leaves it. Answers the page's state after. */
  async act(id: string, act: 'pay' | 'decline' | 'abandon'): Promise<Status | null> {
    const session = this.sessions.get(id);
    if (!session) return null;
    if (session.status !== 'open') return session.status;
    session.status = act === 'pay' ? 'paid' : act === 'decline' ? 'declined' : 'expired';
    await this.tell_gateway(session);
    return session.status;
  }

  private async tell_gateway(session: Session): Promise<void> {
    if (session.status === 'open' || !this.callback) return;
    const type = EVENTS[session.status];
    this.sent.push({ type, session: session.id });
    if (this.drop_messages) return;
    const body = JSON.stringify({
      type,
      session: session.id,
      reference: session.reference,
      amount_minor: session.amount_minor,
      currency: session.currency,
    });
    const headers = {
      'Content-Type': 'application/json',
      'Content-Length': String(Buffer.byteLength(body)),
      [SIGNATURE_HEADER]: sign(this.options.secret, body, Math.floor(Date.now() / 1000)),
    };
    const { url, ca } = this.callback;
    await new Promise<void>((done) => {
      const req = https_request(url, { method: 'POST', headers, ca }, (res) => {
        res.resume();
        res.on('end', done);
        res.on('error', () => done());
      });
      // A lost message is what `verify` is for: the page's state is asked again later.
      req.on('error', () => done());
      req.end(body);
    });
  }

  private session_json(session: Session) {
    return {
      id: session.id,
      url: `${this.pages_url}/pay/${session.id}`,
      status: session.status,
      amount_minor: session.amount_minor,
      currency: session.currency,
    };
  }

  private send(response: ServerResponse, status: number, value: unknown): void {
    const body = JSON.stringify(value);
    response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
    response.end(body);
  }

  private page(response: ServerResponse, title: string, content: string): void {
    const body = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escape_html(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font-family:system-ui,sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem;color:#1d2733}
form{display:inline}button{font:inherit;padding:.6rem 1rem;margin:.3rem .3rem 0 0;border-radius:6px;border:1px solid #8895a7;background:#fff;cursor:pointer}
button.pay{background:#1f6f4a;color:#fff;border-color:#1f6f4a}.note{color:#5b6878;font-size:.9rem}</style></head>
<body><p class="note">TEST PAYMENT PAGE · nothing is charged</p>${content}</body></html>`;
    response.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Length': Buffer.byteLength(body),
      'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'",
    });
    response.end(body);
  }

  private authorised(request: IncomingMessage): boolean {
    const given = Buffer.from(/^Bearer (.+)$/.exec(request.headers.authorization ?? '')?.[1] ?? '', 'utf8');
    const secret = this.options.secret;
    return given.length === secret.length && timingSafeEqual(given, secret);
  }

  private async read_json(request: IncomingMessage): Promise<Record<string, unknown> | null> {
    const chunks: Buffer[] = [];
    let size = 0;
    for await (const chunk of request as AsyncIterable<Buffer>) {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) return null;
      chunks.push(chunk);
    }
    try {
      const value: unknown = JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}');
      return value !== null && typeof value === 'object' && !Array.isArray(value)
        ? (value as Record<string, unknown>)
        : null;
    } catch {
      return null;
    }
  }

  private async serve(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = new URL(request.url ?? '/', 'https://standin.invalid');
    const method = request.method ?? 'GET';
    const page = /^\/pay\/(cs_[0-9a-f]{32})(?:\/(pay|decline|abandon))?$/.exec(url.pathname);
    if (page) return this.serve_page(response, method, page[1], page[2] as 'pay' | 'decline' | 'abandon' | undefined);
    if (!url.pathname.startsWith('/v1/')) return this.send(response, 404, { message: 'Not found.' });
    if (!this.authorised(request)) return this.send(response, 401, { message: 'The secret key is not valid.' });
    const body = method === 'POST' ? await this.read_json(request) : {};
    if (!body) return this.send(response, 400, { message: 'The body is not a JSON object.' });
    if (method === 'POST' && url.pathname === '/v1/checkout_sessions') {
      const { reference, amount_minor, currency } = body;
      if (typeof reference !== 'string' || !Number.isSafeInteger(amount_minor) || (amount_minor as number) <= 0)
        return this.send(response, 400, { message: 'A payment needs a reference and an amount above zero.' });
      if (typeof currency !== 'string' || !/^[A-Z]{3}$/.test(currency))
        return this.send(response, 400, { message: 'A payment needs a currency.' });
      const session: Session = {
        id: `cs_${randomBytes(16).toString('hex')}`,
        reference,
        amount_minor: amount_minor as number,
        currency,
        status: 'open',
        refunded_minor: 0,
      };
      this.sessions.set(session.id, session);
      return this.send(response, 200, this.session_json(session));
    }
    const one = /^\/v1\/checkout_sessions\/(cs_[0-9a-f]{32})(\/expire)?$/.exec(url.pathname);
    if (one) {
      const session = this.sessions.get(one[1]);
      if (!session) return this.send(response, 404, { message: 'No such payment page.' });
      if (one[2] && method === 'POST') {
        if (session.status === 'open') session.status = 'expired';
      } else if (one[2] || method !== 'GET') {
        return this.send(response, 405, { message: 'Not allowed.' });
      }
      return this.send(response, 200, this.session_json(session));
    }
    if (method === 'POST' && url.pathname === '/v1/refunds') return this.refund(response, body);
    return this.send(response, 404, { message: 'Not found.' });
  }

  private refund(response: ServerResponse, body: Record<string, unknown>): void {
    const { session: id, amount_minor, idempotency_key: key } = body;
    if (typeof id !== 'string' || typeof key !== 'string' || key === '' || !Number.isSafeInteger(amount_minor))
      return this.send(response, 400, { message: 'A refund needs a payment, an amount and a key.' });
    const known = this.refunds.get(key);
    if (known) return this.send(response, 200, known);
    const session = this.sessions.get(id);
    const amount = amount_minor as number;
    const ok =
      session !== undefined &&
      session.status === 'paid' &&
      amount > 0 &&
      session.refunded_minor + amount <= session.amount_minor;
    if (ok) session.refunded_minor += amount;
    const refund: Refund = { id: `re_${randomBytes(12).toString('hex')}`, status: ok ? 'succeeded' : 'failed' };
    this.refunds.set(key, refund);
    return this.send(response, 200, refund);
  }

  private async serve_page(
    response: ServerResponse,
    method: string,
    id: string,
    act: 'pay' | 'decline' | 'abandon' | undefined,
  ): Promise<void> {
    const session = this.sessions.get(id);
    if (!session) return this.page(response, 'Payment page', '<h1>This payment page does not exist.</h1>');
    if (act) {
      if (method === 'POST') await this.act(id, act);
      // After the choice, the page itself again, so that reloading it sends nothing twice.
      response.writeHead(303, { Location: `/pay/${id}`, 'Content-Length': 0 });
      response.end();
      return;
    }
    const amount = escape_html(money(session.amount_minor, session.currency));
    if (session.status === 'open') {
      const button = (name: string, label: string, css = '') =>
        `<form method="post" action="/pay/${id}/${name}"><button class="${css}">${label}</button></form>`;
      return this.page(
        response,
        'Pay',
        `<h1>Pay ${amount}</h1><p>Test card 4242 4242 4242 4242</p>` +
          button('pay', `Pay ${amount}`, 'pay') +
          button('decline', 'Decline the card') +
          button('abandon', 'Leave without paying'),
      );
    }
    const outcome: Record<Exclude<Status, 'open'>, [string, string]> = {
      paid: ['Payment received', `${amount} was paid. You can close this tab and return to the counter.`],
      declined: ['Card declined', 'Return to the counter to make a new payment link.'],
      expired: ['Payment page closed', 'Return to the counter to make a new payment link.'],
    };
    const [heading, text] = outcome[session.status];
    return this.page(response, heading, `<h1>${heading}</h1><p>${text}</p>`);
  }
}

/** A stand-in on a free loopback port (or the given one), started. */
export function start_payments_standin(options: PaymentsStandinOptions): Promise<PaymentsStandin> {
  return new PaymentsStandin(options).start();
}
