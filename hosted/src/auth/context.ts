// What the sign-in service works with: its settings, the shared helpers of its endpoints and the
// forms of its refusals.
import type pg from 'pg';
import { ApiError } from '../errors.js';
import type { Clock } from '../clock.js';
import type { Database } from '../database/database.js';
import type { AttemptPolicy } from './attempts.js';
import type { AccessClaims } from './jwt.js';
import type { MailOutbox } from './mail.js';
import type { Passwords } from './passwords.js';
import type { VisionSettings } from '../vision/api.js';

export interface AuthSettings {
  /** Lifetime of access tokens, seconds. */
  expires_in: number;
  /** Accounts are confirmed at sign-up without an e-mail. */
  autoconfirm: boolean;
  /** Lifetime of e-mail links, seconds. */
  link_lifetime_s: number;
  /** Least time between two e-mails of one kind to one address, seconds. */
  mail_interval_s: number;
  /** A session not refreshed for this long ends, seconds. */
  refresh_idle_s: number;
  /** A session ends this long after its sign-in, whatever its use, seconds. */
  session_lifetime_s: number;
  /** A used refresh token sent again within this time is refused; later, it ends its session. */
  refresh_reuse_grace_s: number;
  /** Sign-ins per account address: the attempt that reaches the limit is the last let through. */
  account_attempts: AttemptPolicy;
  /** Failed sign-ins per client address. */
  client_attempts: AttemptPolicy;
  /** PIN sign-ins of one company profile, from any computer (counted like those of an account). */
  pin_attempts: AttemptPolicy;
  /** Wrong PINs entered on one authorised computer, whatever the profile. */
  computer_attempts: AttemptPolicy;
  /** How long a computer stays authorised for PIN sign-in, seconds. */
  computer_lifetime_s: number;
  /** Lifetime of the link in an invitation e-mail, seconds. */
  invitation_lifetime_s: number;
  /** The reserved domain of the synthetic addresses of company profile accounts. */
  profile_email_domain: string;
}

/** A domain that never receives mail (RFC 2606), so that no one can own a profile's address. */
export const DEFAULT_PROFILE_EMAIL_DOMAIN = 'profiles.ostrabel.invalid';

export const DEFAULT_AUTH_SETTINGS: AuthSettings = {
  expires_in: 3600,
  autoconfirm: false,
  link_lifetime_s: 3600,
  mail_interval_s: 60,
  refresh_idle_s: 14 * 24 * 3600,
  session_lifetime_s: 30 * 24 * 3600,
  refresh_reuse_grace_s: 10,
  account_attempts: { max: 10, window_s: 15 * 60, lockout_s: 5 * 60 },
  client_attempts: { max: 20, window_s: 15 * 60, lockout_s: 5 * 60 },
  pin_attempts: { max: 10, window_s: 15 * 60, lockout_s: 5 * 60 },
  computer_attempts: { max: 20, window_s: 15 * 60, lockout_s: 15 * 60 },
  computer_lifetime_s: 90 * 24 * 3600,
  invitation_lifetime_s: 7 * 24 * 3600,
  profile_email_domain: DEFAULT_PROFILE_EMAIL_DOMAIN,
};

export interface AuthContext {
  db: Database;
  secret: Buffer;
  clock: Clock;
  settings: AuthSettings;
  outbox: MailOutbox;
  passwords: Passwords;
  /** The address of this service as the browser reaches it (e-mail links point here). */
  public_url: string;
  /** Origins e-mail links may lead back to; the first is the default. */
  site_urls: string[];
  /** The photo reports' link secret and AI drafter (absent: photo reports are not served). */
  vision?: VisionSettings;
}

export interface AuthRequest {
  method: string;
  path: string;
  params: URLSearchParams;
  body: unknown;
  bearer: string | null;
  /** The caller's network address (for the limits per client). */
  client: string;
}

export interface UserRow {
  id: string;
  email: string;
  email_confirmed_at: Date | null;
  app_metadata: Record<string, unknown>;
  user_metadata: Record<string, unknown>;
  created_at: Date;
  updated_at: Date;
  last_sign_in_at: Date | null;
}

export const USER_COLUMNS =
  'id, email, email_confirmed_at, app_metadata, user_metadata, created_at, updated_at, last_sign_in_at';

const EMAIL = /^[^\s@]{1,64}@[^\s@]+\.[^\s@]{2,}$/;
export const MIN_PASSWORD_LENGTH = 8;

export class AuthError extends ApiError {
  constructor(
    status: number,
    code: string,
    message: string,
    readonly grant: boolean,
    headers: Record<string, string> = {},
  ) {
    super(status, code, message, null, null, headers);
  }

  override body() {
    return (this.grant
      ? { error: this.code, error_description: this.message }
      : { code: this.status, error_code: this.code, msg: this.message }) as unknown as ReturnType<ApiError['body']>;
  }
}

/** Refusal of the token endpoint ({error, error_description}). */
export function grant_error(status: number, error: string, description: string, headers?: Record<string, string>) {
  return new AuthError(status, error, description, true, headers);
}

/** Refusal of the other endpoints ({code, error_code, msg}). */
export function auth_error(status: number, error_code: string, msg: string, headers?: Record<string, string>) {
  return new AuthError(status, error_code, msg, false, headers);
}

const iso = (at: Date | null) => (at ? at.toISOString() : null);

export function user_json(user: UserRow) {
  return {
    id: user.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: user.email,
    email_confirmed_at: iso(user.email_confirmed_at),
    created_at: iso(user.created_at),
    updated_at: iso(user.updated_at),
    last_sign_in_at: iso(user.last_sign_in_at),
    app_metadata: { provider: 'email', company_pin_profile: false, ...user.app_metadata },
    user_metadata: user.user_metadata,
  };
}

export function text_field(body: unknown, key: string): string | null {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return null;
  const value = (body as Record<string, unknown>)[key];
  return typeof value === 'string' ? value : null;
}

export const normal_email = (value: string | null) => (value ?? '').trim().toLowerCase();

/** Whether a normalised address has the form of an e-mail address. */
export const is_email = (email: string) => EMAIL.test(email) && email.length <= 254;

export function checked_email(body: unknown): string {
  const email = normal_email(text_field(body, 'email'));
  if (!is_email(email)) throw auth_error(400, 'validation_failed', 'Enter a valid email address.');
  return email;
}

export function checked_password(value: string | null): string {
  if (value === null || value.length < MIN_PASSWORD_LENGTH) {
    throw auth_error(422, 'weak_password', `Password should be at least ${MIN_PASSWORD_LENGTH} characters.`);
  }
  if (Buffer.byteLength(value) > 72)
    throw auth_error(422, 'weak_password', 'Password should be at most 72 bytes long.');
  return value;
}

/** "5 minutes", "1 minute": a wait in whole minutes, rounded up. */
export function minutes_text(seconds: number): string {
  const minutes = Math.max(1, Math.ceil(seconds / 60));
  return `${minutes} minute${minutes === 1 ? '' : 's'}`;
}

export const retry_after = (seconds: number) => ({ 'Retry-After': String(seconds) });

/**
 * Runs work in one transaction of the sign-in service, in the share of the calling client; with
 * claims, only while their session is still open.
 */
export function auth_transaction<T>(
  ctx: AuthContext,
  request: Pick<AuthRequest, 'client'>,
  work: (client: pg.PoolClient) => Promise<T>,
  claims: AccessClaims | null = null,
): Promise<T> {
  return ctx.db.transaction(
    { role: 'ostrabel_auth', claims, tenant: `client:${request.client}`, now_ms: ctx.clock.now_ms() },
    work,
  );
}
