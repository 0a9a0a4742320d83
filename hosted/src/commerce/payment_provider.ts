// The payment provider as the gateway speaks to it: hosted payment pages ("checkout sessions")
// for a sale's amount, their state, closing one, and refunds. Every call carries the shared
// secret; the provider's address must be https, and its certificate is checked (against the
// given authority, when one is set).
import { request as https_request } from 'node:https';
import { ApiError } from '../errors.js';

export interface PaymentSettings {
  /** The provider's https address. */
  url: string;
  /** Where its payment pages are (https); the same host as `url` when absent. */
  pages_url?: string;
  secret: Buffer;
  /** The certificate authority of the provider's certificate (PEM), when not a public one. */
  ca?: string;
}

export type SessionStatus = 'open' | 'paid' | 'declined' | 'expired';

export interface CheckoutSession {
  id: string;
  url: string;
  status: SessionStatus;
  amount_minor: number;
  currency: string;
}

export interface Refund {
  id: string;
  status: 'succeeded' | 'failed';
}

export const PROVIDER_UNREACHABLE = 'The payment provider could not be reached. Try again in a moment.';

const SESSION_STATUSES = new Set<SessionStatus>(['open', 'paid', 'declined', 'expired']);
const CALL_TIMEOUT_MS = 20_000;

function provider_failure(): ApiError {
  return new ApiError(502, 'payment_provider', PROVIDER_UNREACHABLE);
}

export class PaymentProvider {
  private readonly base: URL;
  private readonly pages: URL;

  constructor(readonly settings: PaymentSettings) {
    this.base = new URL(settings.url);
    this.pages = new URL(settings.pages_url ?? settings.url);
    if (this.base.protocol !== 'https:' || this.pages.protocol !== 'https:')
      throw new Error('The payment provider must be reached over https.');
  }

  /** Whether an address is a payment page of this provider: https on the host of its pages. */
  is_payment_page(url: string): boolean {
    try {
      const page = new URL(url);
      return (
        page.protocol === 'https:' && page.host === this.pages.host && page.username === '' && page.password === ''
      );
    } catch {
      return false;
    }
  }

  async create_session(sale: {
    id: string;
    workspace_id: string;
    amount_minor: number;
    currency: string;
  }): Promise<CheckoutSession> {
    const session = this.session_of(
      await this.call('POST', '/v1/checkout_sessions', {
        reference: sale.id,
        workspace: sale.workspace_id,
        amount_minor: sale.amount_minor,
        currency: sale.currency,
      }),
    );
    if (!this.is_payment_page(session.url)) throw provider_failure();
    return session;
  }

  async session(id: string): Promise<CheckoutSession> {
    return this.session_of(await this.call('GET', `/v1/checkout_sessions/${encodeURIComponent(id)}`));
  }

  /** Closes an open payment page; answers the page's state after (paid when it was paid first). */
  async expire(id: string): Promise<CheckoutSession> {
    return this.session_of(await this.call('POST', `/v1/checkout_sessions/${encodeURIComponent(id)}/expire`, {}));
  }

  /** Refunds part of a paid page's payment; the same key is the same refund. */
  async refund(session_id: string, amount_minor: number, key: string): Promise<Refund> {
    const answer = await this.call('POST', '/v1/refunds', { session: session_id, amount_minor, idempotency_key: key });
    const status = answer.status;
    if (typeof answer.id !== 'string' || (status !== 'succeeded' && status !== 'failed')) throw provider_failure();
    return { id: answer.id, status };
  }

  private session_of(answer: Record<string, unknown>): CheckoutSession {
    const { id, url, status, amount_minor, currency } = answer;
    if (
      typeof id !== 'string' ||
      typeof url !== 'string' ||
      !SESSION_STATUSES.has(status as SessionStatus) ||
      !Number.isSafeInteger(amount_minor) ||
      typeof currency !== 'string'
    )
      throw provider_failure();
    return { id, url, status: status as SessionStatus, amount_minor: amount_minor as number, currency };
  }

  private call(method: string, path: string, body?: unknown): Promise<Record<string, unknown>> {
    const url = new URL(path, this.base);
    const payload = body === undefined ? undefined : JSON.stringify(body);
    const headers: Record<string, string> = { Authorization: `Bearer ${this.settings.secret.toString('utf8')}` };
    if (payload !== undefined) {
      headers['Content-Type'] = 'application/json';
      headers['Content-Length'] = String(Buffer.byteLength(payload));
    }
    return new Promise((done, fail) => {
      const req = https_request(url, { method, headers, ca: this.settings.ca, timeout: CALL_TIMEOUT_MS }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        res.on('error', () => fail(provider_failure()));
        res.on('end', () => {
          try {
            const value: unknown = JSON.parse(Buffer.concat(chunks).toString('utf8'));
            if ((res.statusCode ?? 0) >= 300 || value === null || typeof value !== 'object' || Array.isArray(value))
              fail(provider_failure());
            else done(value as Record<string, unknown>);
          } catch {
            fail(provider_failure());
          }
        });
      });
      req.on('timeout', () => req.destroy());
      req.on('error', () => fail(provider_failure()));
      req.end(payload);
    });
  }
}
