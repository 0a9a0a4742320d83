// Settings of `serve` and `migrate` from the environment:
//   OSTRABEL_DATABASE_URL          the database, on any PostgreSQL server (postgres://user:pw@host/db)
//   OSTRABEL_DATABASE              or a database of the cluster whose socket folder is OSTRABEL_PG_HOST
//   OSTRABEL_JWT_SECRET            the secret that signs access tokens (at least 32 characters); every
//                                  gateway of one database gets the same
//   OSTRABEL_PASSWORD_COST         bcrypt cost of new password hashes (default 12)
//   OSTRABEL_POOL_SIZE             database connections of one gateway (default 16)
//   OSTRABEL_STATEMENT_TIMEOUT_MS  longest time one statement of a request may run (default 60000)
//   OSTRABEL_LISTEN_HOST           address to listen on (default 127.0.0.1)
//   OSTRABEL_TLS_CERT_FILE, OSTRABEL_TLS_KEY_FILE   the certificate and key (PEM); default one made per run
//   OSTRABEL_TRUSTED_PROXIES       addresses of proxies in front, whose X-Forwarded-For names the client
//   OSTRABEL_PROFILE_EMAIL_DOMAIN  the reserved domain of company profile accounts' addresses
//                                  (default profiles.ostrabel.invalid); the page's build names the same
//   OSTRABEL_PHOTO_LINK_SECRET     the secret that signs the short-lived links to report photos (at least
//                                  32 characters); every gateway of one database gets the same; default
//                                  one of its own per run (links then work only on the gateway that made them)
//   OSTRABEL_VISION_DRAFTER_URL    the AI drafter of photo reports, on a loopback address (the stand-in of
//                                  `serve --standin-drafter`); without it drafting answers "not enabled"
//   OSTRABEL_PAYMENTS_URL          the card payment provider of counter sales (https). Without it
//                                  (and the secret) card payments answer that they are not configured
//   OSTRABEL_PAYMENTS_PAGES_URL    where that provider's payment pages are (https; default its host):
//                                  the only host a sale's payment link may lead to
//   OSTRABEL_PAYMENTS_SECRET       the secret shared with that provider (at least 32 characters): the
//                                  gateway's calls carry it and the provider's messages are signed with it
//   OSTRABEL_PAYMENTS_CA_FILE      the certificate authority of the provider's certificate (PEM), when
//                                  it is not one the system trusts
import { readFileSync } from 'node:fs';
import { MAX_PASSWORD_COST, MIN_PASSWORD_COST } from './auth/passwords.js';
import { valid_database_name } from './db.js';
import type { PaymentSettings } from './commerce/payment_provider.js';

export const MIN_SECRET_LENGTH = 32;

export type DatabaseChoice = { url: string } | { database: string } | { throwaway: true };

export interface ServeSettings {
  database: DatabaseChoice;
  jwt_secret?: Buffer;
  password_cost?: number;
  pool_size?: number;
  statement_timeout_ms?: number;
  host?: string;
  tls?: { cert: string; key: string };
  trusted_proxies?: string[];
  profile_email_domain?: string;
  photo_link_secret?: Buffer;
  vision_drafter_url?: string;
  payments?: PaymentSettings;
}

export class SettingError extends Error {}

function whole_number(env: NodeJS.ProcessEnv, name: string, min: number, max: number): number | undefined {
  const text = env[name]?.trim();
  if (!text) return undefined;
  if (!/^\d+$/.test(text) || Number(text) < min || Number(text) > max)
    throw new SettingError(`${name} must be a whole number from ${min} to ${max}.`);
  return Number(text);
}

export function database_choice(env: NodeJS.ProcessEnv): DatabaseChoice {
  const url = env.OSTRABEL_DATABASE_URL?.trim();
  const name = env.OSTRABEL_DATABASE?.trim();
  if (url && name) throw new SettingError('Set OSTRABEL_DATABASE_URL or OSTRABEL_DATABASE, not both.');
  if (url) {
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      throw new SettingError('OSTRABEL_DATABASE_URL is not a connection URL (postgres://user:password@host/database).');
    }
    if (parsed.protocol !== 'postgres:' && parsed.protocol !== 'postgresql:')
      throw new SettingError('OSTRABEL_DATABASE_URL must start with postgres:// or postgresql://.');
    return { url };
  }
  if (name) {
    if (!valid_database_name(name))
      throw new SettingError('OSTRABEL_DATABASE must be a lower-case name of letters, digits and underscores.');
    if (!env.OSTRABEL_PG_HOST?.startsWith('/'))
      throw new SettingError(
        'OSTRABEL_DATABASE names a database of the cluster in OSTRABEL_PG_HOST, which is not set.',
      );
    return { database: name };
  }
  return { throwaway: true };
}

export function serve_settings(env: NodeJS.ProcessEnv): ServeSettings {
  const settings: ServeSettings = { database: database_choice(env) };
  const secret = env.OSTRABEL_JWT_SECRET;
  if (secret !== undefined && secret !== '') {
    if (secret.length < MIN_SECRET_LENGTH)
      throw new SettingError(`OSTRABEL_JWT_SECRET must be at least ${MIN_SECRET_LENGTH} characters long.`);
    settings.jwt_secret = Buffer.from(secret, 'utf8');
  }
  settings.password_cost = whole_number(env, 'OSTRABEL_PASSWORD_COST', MIN_PASSWORD_COST, MAX_PASSWORD_COST);
  settings.pool_size = whole_number(env, 'OSTRABEL_POOL_SIZE', 1, 1000);
  settings.statement_timeout_ms = whole_number(env, 'OSTRABEL_STATEMENT_TIMEOUT_MS', 1, 86_400_000);
  const host = env.OSTRABEL_LISTEN_HOST?.trim();
  if (host) settings.host = host;
  const cert = env.OSTRABEL_TLS_CERT_FILE?.trim();
  const key = env.OSTRABEL_TLS_KEY_FILE?.trim();
  if (Boolean(cert) !== Boolean(key))
    throw new SettingError('Set both OSTRABEL_TLS_CERT_FILE and OSTRABEL_TLS_KEY_FILE, or neither.');
  if (cert && key) {
    try {
      settings.tls = { cert: readFileSync(cert, 'utf8'), key: readFileSync(key, 'utf8') };
    } catch (error) {
      throw new SettingError(`The certificate or key cannot be read: ${(error as Error).message}`);
    }
  }
  const proxies = (env.OSTRABEL_TRUSTED_PROXIES ?? '')
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
  if (proxies.length > 0) settings.trusted_proxies = proxies;
  const domain = env.OSTRABEL_PROFILE_EMAIL_DOMAIN?.trim().toLowerCase();
  if (domain) {
    if (!/^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(domain))
      throw new SettingError('OSTRABEL_PROFILE_EMAIL_DOMAIN must be a domain name (such as profiles.example.invalid).');
    settings.profile_email_domain = domain;
  }
  const link_secret = env.OSTRABEL_PHOTO_LINK_SECRET;
  if (link_secret !== undefined && link_secret !== '') {
    if (link_secret.length < MIN_SECRET_LENGTH)
      throw new SettingError(`OSTRABEL_PHOTO_LINK_SECRET must be at least ${MIN_SECRET_LENGTH} characters long.`);
    settings.photo_link_secret = Buffer.from(link_secret, 'utf8');
  }
  const drafter = env.OSTRABEL_VISION_DRAFTER_URL?.trim();
  if (drafter) {
    if (!is_loopback_url(drafter))
      throw new SettingError(
        'OSTRABEL_VISION_DRAFTER_URL must be an http:// address on this machine (127.0.0.1 or localhost).',
      );
    settings.vision_drafter_url = drafter;
  }
  settings.payments = payment_settings(env);
  return settings;
}

/** The card payment provider of the environment, or undefined when none is set. */
export function payment_settings(env: NodeJS.ProcessEnv): PaymentSettings | undefined {
  const url = env.OSTRABEL_PAYMENTS_URL?.trim() ?? '';
  const secret = env.OSTRABEL_PAYMENTS_SECRET ?? '';
  if (url === '' && secret === '') return undefined;
  if (url === '' || secret === '')
    throw new SettingError('Set both OSTRABEL_PAYMENTS_URL and OSTRABEL_PAYMENTS_SECRET, or neither.');
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new SettingError('OSTRABEL_PAYMENTS_URL is not an address (https://payments.example.com).');
  }
  if (parsed.protocol !== 'https:' || parsed.username !== '' || parsed.password !== '')
    throw new SettingError('OSTRABEL_PAYMENTS_URL must be an https address without a user name or password.');
  if (secret.length < MIN_SECRET_LENGTH)
    throw new SettingError(`OSTRABEL_PAYMENTS_SECRET must be at least ${MIN_SECRET_LENGTH} characters long.`);
  const settings: PaymentSettings = { url: parsed.origin, secret: Buffer.from(secret, 'utf8') };
  const pages = env.OSTRABEL_PAYMENTS_PAGES_URL?.trim();
  if (pages) {
    let pages_url: URL | null = null;
    try {
      pages_url = new URL(pages);
    } catch {
      pages_url = null;
    }
    if (!pages_url || pages_url.protocol !== 'https:' || pages_url.username !== '' || pages_url.password !== '')
      throw new SettingError('OSTRABEL_PAYMENTS_PAGES_URL must be an https address without a user name or password.');
    settings.pages_url = pages_url.origin;
  }
  const ca = env.OSTRABEL_PAYMENTS_CA_FILE?.trim();
  if (ca) {
    try {
      settings.ca = readFileSync(ca, 'utf8');
    } catch (error) {
      throw new SettingError(`The payment provider's certificate cannot be read: ${(error as Error).message}`);
    }
  }
  return settings;
}

/** An http(s) address of this machine: outside services are never contacted from this build. */
export function is_loopback_url(text: string): boolean {
  try {
    const url = new URL(text);
    return (
      (url.protocol === 'http:' || url.protocol === 'https:') &&
      ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname)
    );
  } catch {
    return false;
  }
}
