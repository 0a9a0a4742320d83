// How the integration functions reach the providers and keep what they hand out: the provider
// service's address and shared secret (a setting; without it no provider is configured), the
// signed state of an authorisation, and access tokens sealed before they are stored.
import { createCipheriv, createDecipheriv, createHash, createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { request as https_request } from 'node:https';

export interface IntegrationSettings {
  /** https origin of the provider service. */
  url: string;
  secret: string;
  /** Certificate (PEM) to trust for the provider service; the system's trust store when absent. */
  ca?: string;
}

export const OAUTH_PROVIDERS = ['stripe', 'google_calendar', 'google_gmail', 'quickbooks'] as const;
export type OAuthProvider = (typeof OAUTH_PROVIDERS)[number];
export const PROVIDERS = [...OAUTH_PROVIDERS, 'website'] as const;
export type Provider = (typeof PROVIDERS)[number];

export const is_oauth_provider = (value: unknown): value is OAuthProvider =>
  typeof value === 'string' && (OAUTH_PROVIDERS as readonly string[]).includes(value);

const key_of = (settings: IntegrationSettings, use: string) =>
  createHash('sha256').update(`${use}\u0000${settings.secret}`).digest();

export const sha256_hex = (text: string) => createHash('sha256').update(text).digest('hex');

export interface OAuthState {
  nonce: string;
  user_id: string;
  workspace_id: string;
  provider: OAuthProvider;
}

/** The state sent through the provider: its members and their HMAC, both base64url. */
export function sign_state(settings: IntegrationSettings, state: OAuthState): string {
  const body = Buffer.from(JSON.stringify(state)).toString('base64url');
  const mac = createHmac('sha256', key_of(settings, 'state')).update(body).digest('base64url');
  return `${body}.${mac}`;
}

/** The state a callback brought, or null when it was not signed here. */
export function read_state(settings: IntegrationSettings, text: string): OAuthState | null {
  const [body, mac, extra] = text.split('.');
  if (!body || !mac || extra !== undefined) return null;
  const wanted = createHmac('sha256', key_of(settings, 'state')).update(body).digest();
  const given = Buffer.from(mac, 'base64url');
  if (given.length !== wanted.length || !timingSafeEqual(given, wanted)) return null;
  try {
    const state = JSON.parse(Buffer.from(body, 'base64url').toString('utf8')) as OAuthState;
    if (typeof state.nonce !== 'string' || typeof state.user_id !== 'string' || typeof state.workspace_id !== 'string')
      return null;
    return is_oauth_provider(state.provider) ? state : null;
  } catch {
    return null;
  }
}

/** An access token sealed for storage (AES-256-GCM under a key of the secret). */
export function seal(settings: IntegrationSettings, token: string): string {
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key_of(settings, 'seal'), iv);
  const sealed = Buffer.concat([cipher.update(token, 'utf8'), cipher.final()]);
  return `v1.${Buffer.concat([iv, cipher.getAuthTag(), sealed]).toString('base64url')}`;
}

/** The token inside a sealed text, or null when it cannot be opened with this secret. */
export function unseal(settings: IntegrationSettings, text: string): string | null {
  if (!text.startsWith('v1.')) return null;
  try {
    const raw = Buffer.from(text.slice(3), 'base64url');
    const decipher = createDecipheriv('aes-256-gcm', key_of(settings, 'seal'), raw.subarray(0, 12));
    decipher.setAuthTag(raw.subarray(12, 28));
    return Buffer.concat([decipher.update(raw.subarray(28)), decipher.final()]).toString('utf8');
  } catch {
    return null;
  }
}

export class ProviderError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

const PROVIDER_TIMEOUT_MS = 30_000;

/** A JSON POST to the provider service with the shared secret; its JSON answer. */
export function provider_post(settings: IntegrationSettings, path: string, body: unknown): Promise<any> {
  const payload = JSON.stringify(body);
  return new Promise((done, fail) => {
    const req = https_request(
      new URL(path, settings.url),
      {
        method: 'POST',
        ca: settings.ca,
        timeout: PROVIDER_TIMEOUT_MS,
        headers: {
          Authorization: `Bearer ${settings.secret}`,
          'Content-Type': 'application/json',
          'Content-Length': String(Buffer.byteLength(payload)),
        },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        res.on('end', () => {
          const status = res.statusCode ?? 0;
          let value: any = null;
          try {
            value = JSON.parse(Buffer.concat(chunks).toString('utf8'));
          } catch {
            value = null;
          }
          if (status >= 200 && status < 300 && value !== null) done(value);
          else
            fail(
              new ProviderError(status, typeof value?.message === 'string' ? value.message : 'The provider refused.'),
            );
        });
        res.on('error', fail);
      },
    );
    req.on('timeout', () => req.destroy(new ProviderError(0, 'The provider did not answer in time.')));
    req.on('error', (error) => fail(error instanceof ProviderError ? error : new ProviderError(0, error.message)));
    req.end(payload);
  });
}
