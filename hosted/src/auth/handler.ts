// /auth/v1: password and refresh-token grants, sign-up, resend, recover, the e-mail links,
// the signed-in user (read and new password) and sign-out.
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import type pg from 'pg';
import { ApiError } from '../errors.js';
import { json_answer, type Answer } from '../http.js';
import type { Clock } from '../clock.js';
import { in_transaction } from '../transaction.js';
import { sign_jwt, verify_jwt, type AccessClaims } from './jwt.js';
import type { MailKind, MailOutbox } from './mail.js';

export interface AuthSettings {
  /** Lifetime of access tokens, seconds. */
  expires_in: number;
  /** Accounts are confirmed at sign-up without an e-mail. */
  autoconfirm: boolean;
  /** Lifetime of e-mail links, seconds. */
  link_lifetime_s: number;
  /** Least time between two e-mails of one kind to one account, seconds. */
  mail_interval_s: number;
}

export const DEFAULT_AUTH_SETTINGS: AuthSettings = {
  expires_in: 3600,
  autoconfirm: false,
  link_lifetime_s: 3600,
  mail_interval_s: 60,
};

export interface AuthContext {
  pool: pg.Pool;
  secret: Buffer;
  clock: Clock;
  settings: AuthSettings;
  outbox: MailOutbox;
  /** The address of this service as the browser reaches it (e-mail links point here). */
  public_url: string;
  /** Origins e-mail links may lead back to; the first is the default. */
  site_urls: string[];
}

export interface AuthRequest {
  method: string;
  path: string;
  params: URLSearchParams;
  body: unknown;
  bearer: string | null;
}

interface UserRow {
  id: string;
  email: string;
  email_confirmed_at: Date | null;
  app_metadata: Record<string, unknown>;
  user_metadata: Record<string, unknown>;
  created_at: Date;
  updated_at: Date;
  last_sign_in_at: Date | null;
}

const USER_COLUMNS =
  'id, email, email_confirmed_at, app_metadata, user_metadata, created_at, updated_at, last_sign_in_at';
const EMAIL = /^[^\s@]{1,64}@[^\s@]+\.[^\s@]{2,}$/;
export const MIN_PASSWORD_LENGTH = 8;

/** Refusal of the token endpoint ({error, error_description}). */
function grant_error(status: number, error: string, description: string): ApiError {
  return new AuthError(status, error, description, true);
}

/** Refusal of the other endpoints ({code, error_code, msg}). */
function auth_error(status: number, error_code: string, msg: string): ApiError {
  return new AuthError(status, error_code, msg, false);
}

export class AuthError extends ApiError {
  constructor(
    status: number,
    code: string,
    message: string,
    readonly grant: boolean,
  ) {
    super(status, code, message);
  }

  override body() {
    return (this.grant
      ? { error: this.code, error_description: this.message }
      : { code: this.status, error_code: this.code, msg: this.message }) as unknown as ReturnType<ApiError['body']>;
  }
}

const hash_token = (token: string) => createHash('sha256').update(token).digest('hex');
const new_token = () => randomBytes(32).toString('base64url');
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

function text_field(body: unknown, key: string): string | null {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return null;
  const value = (body as Record<string, unknown>)[key];
  return typeof value === 'string' ? value : null;
}

function checked_email(body: unknown): string {
  const email = (text_field(body, 'email') ?? '').trim().toLowerCase();
  if (!EMAIL.test(email) || email.length > 254)
    throw auth_error(400, 'validation_failed', 'Enter a valid email address.');
  return email;
}

function checked_password(value: string | null): string {
  if (value === null || value.length < MIN_PASSWORD_LENGTH) {
    throw auth_error(422, 'weak_password', `Password should be at least ${MIN_PASSWORD_LENGTH} characters.`);
  }
  if (Buffer.byteLength(value) > 72)
    throw auth_error(422, 'weak_password', 'Password should be at most 72 bytes long.');
  return value;
}

export class AuthService {
  constructor(private readonly ctx: AuthContext) {}

  /** The claims of a bearer token, or a 401. */
  claims(bearer: string | null): AccessClaims {
    if (!bearer) throw auth_error(401, 'no_authorization', 'This endpoint requires a signed-in user.');
    return verify_jwt(bearer, this.ctx.secret, this.ctx.clock.now_s());
  }

  async handle(request: AuthRequest): Promise<Answer> {
    const route = `${request.method} ${request.path}`;
    switch (route) {
      case 'POST token':
        return this.token(request);
      case 'POST signup':
        return this.signup(request);
      case 'POST resend':
        return this.resend(request);
      case 'POST recover':
        return this.recover(request);
      case 'GET verify':
        return this.verify(request);
      case 'GET user':
        return this.read_user(request);
      case 'PUT user':
        return this.update_user(request);
      case 'POST logout':
        return this.logout(request);
      default:
        throw auth_error(404, 'not_found', 'Unknown sign-in request.');
    }
  }

  private run<T>(claims: AccessClaims | null, work: (client: pg.PoolClient) => Promise<T>): Promise<T> {
    return in_transaction(this.ctx.pool, 'ostrabel_auth', claims, work);
  }

  private async issue_session(client: pg.PoolClient, user: UserRow, session_id?: string) {
    const session =
      session_id ??
      (await client.query<{ id: string }>('INSERT INTO auth.sessions (user_id) VALUES ($1) RETURNING id', [user.id]))
        .rows[0].id;
    const refresh_token = new_token();
    await client.query('INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) VALUES ($1, $2, $3)', [
      hash_token(refresh_token),
      session,
      user.id,
    ]);
    const now = this.ctx.clock.now_s();
    const expires_in = this.ctx.settings.expires_in;
    const json = user_json(user);
    const access_token = sign_jwt(
      {
        sub: user.id,
        email: user.email,
        role: 'authenticated',
        aud: 'authenticated',
        session_id: session,
        iat: now,
        exp: now + expires_in,
        app_metadata: json.app_metadata,
        user_metadata: json.user_metadata,
      },
      this.ctx.secret,
    );
    return { access_token, token_type: 'bearer', expires_in, expires_at: now + expires_in, refresh_token, user: json };
  }

  private async token(request: AuthRequest): Promise<Answer> {
    const grant = request.params.get('grant_type');
    if (grant === 'password') {
      const email = (text_field(request.body, 'email') ?? '').trim().toLowerCase();
      const password = text_field(request.body, 'password') ?? '';
      return this.run(null, async (client) => {
        const found = await client.query<UserRow & { matches: boolean }>(
          `SELECT ${USER_COLUMNS}, auth.password_matches($2, password_hash) AS matches FROM auth.users WHERE email = $1`,
          [email, password],
        );
        const user = found.rows[0];
        if (!user || !user.matches) throw grant_error(400, 'invalid_grant', 'Invalid login credentials');
        if (!user.email_confirmed_at) throw grant_error(400, 'email_not_confirmed', 'Email not confirmed');
        const signed = await client.query<UserRow>(
          `UPDATE auth.users SET last_sign_in_at = $2 WHERE id = $1 RETURNING ${USER_COLUMNS}`,
          [user.id, new Date(this.ctx.clock.now_ms())],
        );
        return json_answer(200, await this.issue_session(client, signed.rows[0]));
      });
    }
    if (grant === 'refresh_token') {
      const token = text_field(request.body, 'refresh_token') ?? '';
      return this.run(null, async (client) => {
        const found = await client.query<{
          session_id: string;
          user_id: string;
          used_at: Date | null;
          revoked_at: Date | null;
        }>(
          `SELECT r.session_id, r.user_id, r.used_at, s.revoked_at
           FROM auth.refresh_tokens r JOIN auth.sessions s ON s.id = r.session_id
           WHERE r.token_hash = $1 FOR UPDATE OF r`,
          [hash_token(token)],
        );
        const row = found.rows[0];
        if (!row || row.used_at || row.revoked_at) throw grant_error(400, 'invalid_grant', 'Invalid Refresh Token');
        await client.query('UPDATE auth.refresh_tokens SET used_at = now() WHERE token_hash = $1', [hash_token(token)]);
        const user = (
          await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE id = $1`, [row.user_id])
        ).rows[0];
        return json_answer(200, await this.issue_session(client, user, row.session_id));
      });
    }
    throw grant_error(400, 'unsupported_grant_type', 'Unsupported grant type.');
  }

  /** redirect_to when it leads to one of the site's origins, else the default site address. */
  private redirect_target(params: URLSearchParams): string {
    const wanted = params.get('redirect_to') ?? '';
    try {
      const url = new URL(wanted);
      if (this.ctx.site_urls.some((site) => new URL(site).origin === url.origin)) {
        url.hash = '';
        return url.toString();
      }
    } catch {
      // falls through to the default
    }
    return this.ctx.site_urls[0];
  }

  /** Sends an e-mail link unless one of the same kind went to this account moments ago. */
  private async send_link(
    client: pg.PoolClient,
    user: { id: string; email: string },
    kind: Exclude<MailKind, 'already_registered'>,
    redirect: string,
    quietly: boolean,
  ) {
    const now = this.ctx.clock.now_ms();
    const recent = await client.query(
      'SELECT 1 FROM auth.link_tokens WHERE user_id = $1 AND kind = $2 AND created_at > $3',
      [user.id, kind, new Date(now - this.ctx.settings.mail_interval_s * 1000)],
    );
    if (recent.rowCount) {
      if (quietly) return;
      throw auth_error(
        429,
        'over_email_send_rate_limit',
        `For security purposes, you can only request this after ${this.ctx.settings.mail_interval_s} seconds.`,
      );
    }
    const token = new_token();
    await client.query(
      'INSERT INTO auth.link_tokens (token_hash, user_id, kind, created_at, expires_at) VALUES ($1, $2, $3, $4, $5)',
      [hash_token(token), user.id, kind, new Date(now), new Date(now + this.ctx.settings.link_lifetime_s * 1000)],
    );
    const link = new URL(`${this.ctx.public_url}/auth/v1/verify`);
    link.searchParams.set('token', token);
    link.searchParams.set('type', kind);
    link.searchParams.set('redirect_to', redirect);
    this.ctx.outbox.send(user.email, kind, link.toString(), new Date(now));
  }

  private async signup(request: AuthRequest): Promise<Answer> {
    const email = checked_email(request.body);
    const password = checked_password(text_field(request.body, 'password'));
    const data = (request.body as Record<string, unknown>).data;
    const acceptance =
      data && typeof data === 'object' ? (data as Record<string, unknown>).legal_acceptance : undefined;
    const redirect = this.redirect_target(request.params);
    return this.run(null, async (client) => {
      const existing = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE email = $1`, [email]))
        .rows[0];
      if (existing) {
        // The answer looks like any sign-up, so it does not tell who has an account.
        if (existing.email_confirmed_at)
          this.ctx.outbox.send(email, 'already_registered', null, new Date(this.ctx.clock.now_ms()));
        else await this.send_link(client, existing, 'signup', redirect, true);
        const now = new Date(this.ctx.clock.now_ms());
        return json_answer(
          200,
          user_json({
            ...existing,
            id: randomUUID(),
            email_confirmed_at: null,
            created_at: now,
            updated_at: now,
            last_sign_in_at: null,
            app_metadata: {},
            user_metadata: {},
          }),
        );
      }
      const confirmed = this.ctx.settings.autoconfirm ? new Date(this.ctx.clock.now_ms()) : null;
      const user = (
        await client.query<UserRow>(
          `INSERT INTO auth.users (email, password_hash, email_confirmed_at) VALUES ($1, auth.hash_password($2), $3) RETURNING ${USER_COLUMNS}`,
          [email, password, confirmed],
        )
      ).rows[0];
      if (acceptance !== undefined && acceptance !== null) {
        try {
          await client.query('SELECT private.record_acceptance($1, $2::jsonb)', [user.id, JSON.stringify(acceptance)]);
        } catch (error) {
          throw auth_error(422, 'validation_failed', (error as Error).message);
        }
      }
      if (confirmed) return json_answer(200, await this.issue_session(client, user));
      await this.send_link(client, user, 'signup', redirect, false);
      return json_answer(200, {
        ...user_json(user),
        confirmation_sent_at: new Date(this.ctx.clock.now_ms()).toISOString(),
      });
    });
  }

  private async resend(request: AuthRequest): Promise<Answer> {
    const email = checked_email(request.body);
    if (text_field(request.body, 'type') !== 'signup')
      throw auth_error(400, 'validation_failed', 'Only sign-up confirmations can be resent.');
    const redirect = this.redirect_target(request.params);
    return this.run(null, async (client) => {
      const user = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE email = $1`, [email]))
        .rows[0];
      if (user && !user.email_confirmed_at) await this.send_link(client, user, 'signup', redirect, false);
      return json_answer(200, {});
    });
  }

  private async recover(request: AuthRequest): Promise<Answer> {
    const email = checked_email(request.body);
    const redirect = this.redirect_target(request.params);
    return this.run(null, async (client) => {
      const user = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE email = $1`, [email]))
        .rows[0];
      // A second request within the interval sends nothing and answers alike, so the answer never
      // tells whether an account exists.
      if (user) await this.send_link(client, user, 'recovery', redirect, true);
      return json_answer(200, {});
    });
  }

  private async verify(request: AuthRequest): Promise<Answer> {
    const redirect = this.redirect_target(request.params);
    const type = request.params.get('type');
    const token = request.params.get('token') ?? '';
    const fragment = await this.run(null, async (client) => {
      const found = await client.query<{ user_id: string; kind: string; expires_at: Date; used_at: Date | null }>(
        'SELECT user_id, kind, expires_at, used_at FROM auth.link_tokens WHERE token_hash = $1 FOR UPDATE',
        [hash_token(token)],
      );
      const link = found.rows[0];
      if (!link || link.kind !== type || link.used_at || link.expires_at.getTime() <= this.ctx.clock.now_ms()) {
        return new URLSearchParams({
          error: 'access_denied',
          error_code: 'otp_expired',
          error_description: 'Email link is invalid or has expired',
        });
      }
      await client.query('UPDATE auth.link_tokens SET used_at = now() WHERE token_hash = $1', [hash_token(token)]);
      const user = (
        await client.query<UserRow>(
          `UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, $2), last_sign_in_at = $2 WHERE id = $1 RETURNING ${USER_COLUMNS}`,
          [link.user_id, new Date(this.ctx.clock.now_ms())],
        )
      ).rows[0];
      const session = await this.issue_session(client, user);
      return new URLSearchParams({
        access_token: session.access_token,
        expires_at: String(session.expires_at),
        expires_in: String(session.expires_in),
        refresh_token: session.refresh_token,
        token_type: 'bearer',
        type: link.kind,
      });
    });
    return {
      status: 303,
      headers: { Location: `${redirect}#${fragment.toString()}`, 'Cache-Control': 'no-store' },
      body: null,
    };
  }

  private async read_user(request: AuthRequest): Promise<Answer> {
    const claims = this.claims(request.bearer);
    return this.run(claims, async (client) => {
      const user = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE id = $1`, [claims.sub]))
        .rows[0];
      if (!user) throw auth_error(401, 'user_not_found', 'The signed-in account no longer exists.');
      return json_answer(200, user_json(user));
    });
  }

  private async update_user(request: AuthRequest): Promise<Answer> {
    const claims = this.claims(request.bearer);
    const body = request.body;
    if (
      body === null ||
      typeof body !== 'object' ||
      Array.isArray(body) ||
      Object.keys(body).some((key) => key !== 'password')
    ) {
      throw auth_error(422, 'validation_failed', 'Only a new password can be saved here.');
    }
    const password = checked_password(text_field(body, 'password'));
    return this.run(claims, async (client) => {
      const user = (
        await client.query<UserRow>(
          `UPDATE auth.users SET password_hash = auth.hash_password($2), updated_at = $3 WHERE id = $1 RETURNING ${USER_COLUMNS}`,
          [claims.sub, password, new Date(this.ctx.clock.now_ms())],
        )
      ).rows[0];
      if (!user) throw auth_error(401, 'user_not_found', 'The signed-in account no longer exists.');
      return json_answer(200, user_json(user));
    });
  }

  private async logout(request: AuthRequest): Promise<Answer> {
    const scope = request.params.get('scope') ?? 'local';
    if (scope !== 'local') throw auth_error(400, 'validation_failed', 'Only this session can be signed out.');
    const claims = this.claims(request.bearer);
    await this.run(null, (client) =>
      client.query(
        'UPDATE auth.sessions SET revoked_at = now() WHERE id = $1 AND user_id = $2 AND revoked_at IS NULL',
        [claims.session_id, claims.sub],
      ),
    );
    return { status: 204, body: null };
  }
}
