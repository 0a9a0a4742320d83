// Sign-up, the e-mail links (confirmation and recovery) and what following one does.
//
// A confirmation link carries the password chosen in the sign-up that sent it, and following it
// makes that password the account's: a later sign-up for the same unconfirmed address replaces the
// earlier one (its links stop working), so a password that the owner of the address did not
// confirm never becomes usable. Sign-up, resend and recovery answer alike whether or not the
// address has an account, and do the same password work; each address gets at most one e-mail of
// a kind per interval.
import { randomUUID } from 'node:crypto';
import type pg from 'pg';
import { json_answer, type Answer } from '../http/answer.js';
import { attempts } from './attempts.js';
import {
  USER_COLUMNS,
  auth_error,
  auth_transaction,
  checked_email,
  checked_password,
  retry_after,
  text_field,
  user_json,
  type AuthContext,
  type AuthRequest,
  type UserRow,
} from './context.js';
import { hash_token, issue_session, new_token } from './sessions.js';

export type LinkKind = 'signup' | 'recovery';

/** redirect_to when it leads to one of the site's origins, else the default site address. */
export function redirect_target(ctx: AuthContext, params: URLSearchParams): string {
  const wanted = params.get('redirect_to') ?? '';
  try {
    const url = new URL(wanted);
    if (ctx.site_urls.some((site) => new URL(site).origin === url.origin)) {
      url.hash = '';
      return url.toString();
    }
  } catch {
    // falls through to the default
  }
  return ctx.site_urls[0];
}

/** Seconds until another e-mail of this kind may go to this address (0: now), counting this one. */
function mail_wait(ctx: AuthContext, client: pg.ClientBase, kind: LinkKind, email: string): Promise<number> {
  const interval = ctx.settings.mail_interval_s;
  return attempts.count(
    client,
    { kind: `mail:${kind}`, key: email, policy: { max: 1, window_s: interval, lockout_s: interval } },
    ctx.clock.now_ms(),
  );
}

function mail_too_soon(wait_s: number) {
  return auth_error(
    429,
    'over_email_send_rate_limit',
    `For security purposes, you can only request this after ${wait_s} seconds.`,
    retry_after(wait_s),
  );
}

/**
 * A new one-time link of the user (kept as a hash), valid for `lifetime_s`: following it lands on
 * `redirect` signed in (a recovery link then asks for a new password).
 */
export async function make_link(
  ctx: AuthContext,
  client: pg.ClientBase,
  user_id: string,
  kind: LinkKind,
  redirect: string,
  lifetime_s: number,
  carried: { password_hash?: string | null; acceptance?: string | null } = {},
): Promise<string> {
  const now = ctx.clock.now_ms();
  const token = new_token();
  await client.query(
    `INSERT INTO auth.link_tokens (token_hash, user_id, kind, created_at, expires_at, password_hash, acceptance)
     VALUES ($1, $2, $3, $4, $5, $6, $7::jsonb)`,
    [
      hash_token(token),
      user_id,
      kind,
      new Date(now),
      new Date(now + lifetime_s * 1000),
      carried.password_hash ?? null,
      carried.acceptance ?? null,
    ],
  );
  const link = new URL(`${ctx.public_url}/auth/v1/verify`);
  link.searchParams.set('token', token);
  link.searchParams.set('type', kind);
  link.searchParams.set('redirect_to', redirect);
  return link.toString();
}

async function send_link(
  ctx: AuthContext,
  client: pg.ClientBase,
  user: { id: string; email: string },
  kind: LinkKind,
  redirect: string,
  carried: { password_hash?: string | null; acceptance?: string | null } = {},
): Promise<void> {
  const link = await make_link(ctx, client, user.id, kind, redirect, ctx.settings.link_lifetime_s, carried);
  ctx.outbox.send(user.email, kind, link, new Date(ctx.clock.now_ms()));
}

/** The answer of a sign-up that waits for its confirmation: the same fields for every address. */
function pending_answer(id: string, email: string, now_ms: number) {
  const now = new Date(now_ms);
  return {
    ...user_json({
      id,
      email,
      email_confirmed_at: null,
      created_at: now,
      updated_at: now,
      last_sign_in_at: null,
      app_metadata: {},
      user_metadata: {},
    }),
    confirmation_sent_at: now.toISOString(),
  };
}

export async function signup(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const email = checked_email(request.body);
  const password = checked_password(text_field(request.body, 'password'));
  const data = (request.body as Record<string, unknown>).data;
  const acceptance = data && typeof data === 'object' ? (data as Record<string, unknown>).legal_acceptance : undefined;
  const acceptance_json = acceptance === undefined || acceptance === null ? null : JSON.stringify(acceptance);
  const redirect = redirect_target(ctx, request.params);
  // Every sign-up hashes its password, whatever the address.
  const password_hash = await ctx.passwords.hash(password);
  return auth_transaction(ctx, request, async (client) => {
    if (acceptance_json !== null) {
      try {
        await client.query('SELECT private.current_acceptance($1::jsonb)', [acceptance_json]);
      } catch (error) {
        throw auth_error(422, 'validation_failed', (error as Error).message);
      }
    }
    const wait = await mail_wait(ctx, client, 'signup', email);
    if (wait) throw mail_too_soon(wait);
    const now = ctx.clock.now_ms();
    const existing = (
      await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE email = $1 FOR UPDATE`, [email])
    ).rows[0];
    if (!existing) {
      const confirmed = ctx.settings.autoconfirm ? new Date(now) : null;
      const user = (
        await client.query<UserRow>(
          `INSERT INTO auth.users (email, password_hash, email_confirmed_at, created_at, updated_at)
           VALUES ($1, $2, $3, $4, $4) RETURNING ${USER_COLUMNS}`,
          [email, password_hash, confirmed, new Date(now)],
        )
      ).rows[0];
      if (confirmed) {
        if (acceptance_json !== null)
          await client.query('SELECT private.record_acceptance($1, $2::jsonb)', [user.id, acceptance_json]);
        return json_answer(200, await issue_session(ctx, client, user));
      }
      await send_link(ctx, client, user, 'signup', redirect, { password_hash, acceptance: acceptance_json });
      return json_answer(200, pending_answer(user.id, email, now));
    }
    if (existing.email_confirmed_at) {
      ctx.outbox.send(email, 'already_registered', null, new Date(now));
    } else {
      // This sign-up replaces any earlier one of the address: its links stop working.
      await client.query('UPDATE auth.users SET password_hash = $2, updated_at = $3 WHERE id = $1', [
        existing.id,
        password_hash,
        new Date(now),
      ]);
      await client.query("DELETE FROM auth.link_tokens WHERE user_id = $1 AND kind = 'signup' AND used_at IS NULL", [
        existing.id,
      ]);
      await send_link(ctx, client, existing, 'signup', redirect, { password_hash, acceptance: acceptance_json });
    }
    return json_answer(200, pending_answer(randomUUID(), email, now));
  });
}

export async function resend(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const email = checked_email(request.body);
  if (text_field(request.body, 'type') !== 'signup')
    throw auth_error(400, 'validation_failed', 'Only sign-up confirmations can be resent.');
  const redirect = redirect_target(ctx, request.params);
  return auth_transaction(ctx, request, async (client) => {
    const wait = await mail_wait(ctx, client, 'signup', email);
    if (wait) throw mail_too_soon(wait);
    const user = (
      await client.query<UserRow & { password_hash: string }>(
        `SELECT ${USER_COLUMNS}, password_hash FROM auth.users WHERE email = $1 FOR UPDATE`,
        [email],
      )
    ).rows[0];
    if (user && !user.email_confirmed_at) {
      // The new link carries the password (and acceptance) of the latest sign-up.
      const latest = await client.query<{ acceptance: unknown }>(
        `SELECT acceptance FROM auth.link_tokens WHERE user_id = $1 AND kind = 'signup' AND acceptance IS NOT NULL
         ORDER BY created_at DESC LIMIT 1`,
        [user.id],
      );
      const acceptance = latest.rows[0] ? JSON.stringify(latest.rows[0].acceptance) : null;
      await send_link(ctx, client, user, 'signup', redirect, { password_hash: user.password_hash, acceptance });
    }
    return json_answer(200, {});
  });
}

export async function recover(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const email = checked_email(request.body);
  const redirect = redirect_target(ctx, request.params);
  return auth_transaction(ctx, request, async (client) => {
    // A request within the interval sends nothing and answers alike.
    if (await mail_wait(ctx, client, 'recovery', email)) return json_answer(200, {});
    const user = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE email = $1`, [email]))
      .rows[0];
    // A company profile signs in with its PIN on an authorised computer, never by a link.
    if (user && user.app_metadata.company_pin_profile !== true)
      await send_link(ctx, client, user, 'recovery', redirect);
    return json_answer(200, {});
  });
}

const LINK_REFUSED = {
  error: 'access_denied',
  error_code: 'otp_expired',
  error_description: 'Email link is invalid or has expired',
};

/** GET /auth/v1/verify: the browser follows an e-mail link and lands on the site, signed in. */
export async function verify(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const redirect = redirect_target(ctx, request.params);
  const type = request.params.get('type');
  const token = request.params.get('token') ?? '';
  const fragment = await auth_transaction(ctx, request, async (client) => {
    const now = new Date(ctx.clock.now_ms());
    const found = await client.query<{
      user_id: string;
      kind: string;
      expires_at: Date;
      used_at: Date | null;
      password_hash: string | null;
      acceptance: unknown;
    }>(
      `SELECT user_id, kind, expires_at, used_at, password_hash, acceptance FROM auth.link_tokens
       WHERE token_hash = $1 FOR UPDATE`,
      [hash_token(token)],
    );
    const link = found.rows[0];
    if (!link || link.kind !== type || link.used_at || link.expires_at.getTime() <= now.getTime()) {
      return new URLSearchParams(LINK_REFUSED);
    }
    await client.query('UPDATE auth.link_tokens SET used_at = $2 WHERE token_hash = $1', [hash_token(token), now]);
    const before = (
      await client.query<{ email_confirmed_at: Date | null }>(
        'SELECT email_confirmed_at FROM auth.users WHERE id = $1 FOR UPDATE',
        [link.user_id],
      )
    ).rows[0];
    if (!before) return new URLSearchParams(LINK_REFUSED);
    const confirming = before.email_confirmed_at === null;
    // Confirming an address activates the password of the sign-up that sent this link; a
    // recovery link confirms it too, with no password until the owner chooses one.
    const password = confirming ? (link.kind === 'signup' ? (link.password_hash ?? '') : '') : null;
    const user = (
      await client.query<UserRow>(
        `UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, $2), last_sign_in_at = $2,
           password_hash = coalesce($3, password_hash)
         WHERE id = $1 RETURNING ${USER_COLUMNS}`,
        [link.user_id, now, password],
      )
    ).rows[0];
    if (confirming) {
      await client.query("DELETE FROM auth.link_tokens WHERE user_id = $1 AND kind = 'signup' AND used_at IS NULL", [
        user.id,
      ]);
      if (link.kind === 'signup' && link.acceptance !== null) {
        await client.query('SELECT private.record_acceptance($1, $2::jsonb)', [
          user.id,
          JSON.stringify(link.acceptance),
        ]);
      }
    }
    const session = await issue_session(ctx, client, user);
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
