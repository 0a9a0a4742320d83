// POST /auth/v1/token: the password grant and the refresh-token grant.
//
// A password sign-in is limited per account address (counted before the password is checked, so
// that guesses sent at once cannot pass the limit together) and per client address (counted when
// a password fails). Both are kept in the database, so every gateway shares them. The password is
// checked outside any transaction, with the same work for an address that has no account.
import type pg from 'pg';
import { json_answer, type Answer } from '../http/answer.js';
import { attempts, type Subject } from './attempts.js';
import {
  USER_COLUMNS,
  auth_transaction,
  grant_error,
  minutes_text,
  normal_email,
  retry_after,
  text_field,
  type AuthContext,
  type AuthRequest,
  type UserRow,
} from './context.js';
import { invalid_refresh, issue_session, refresh_session, type Issued } from './sessions.js';

function too_many_attempts(wait_s: number) {
  return grant_error(
    429,
    'over_request_rate_limit',
    `Too many sign-in attempts. Try again in ${minutes_text(wait_s)}.`,
    retry_after(wait_s),
  );
}

export function sign_in_subjects(ctx: AuthContext, email: string, client: string): { account: Subject; from: Subject } {
  return {
    account: { kind: 'account', key: email, policy: ctx.settings.account_attempts },
    from: { kind: 'client', key: client, policy: ctx.settings.client_attempts },
  };
}

type StoredUser = UserRow & { password_hash: string };

/**
 * The first step of a password sign-in, in its own transaction: the limits, the account's count,
 * then the stored hash. Answers the seconds to wait (0: go on) and the account, if any.
 */
export async function look_up_sign_in(
  ctx: AuthContext,
  client: pg.ClientBase,
  email: string,
  from_address: string,
): Promise<{ wait: number; user: StoredUser | null }> {
  const { account, from } = sign_in_subjects(ctx, email, from_address);
  const now = ctx.clock.now_ms();
  const wait = (await attempts.locked(client, [account, from], now)) || (await attempts.count(client, account, now));
  if (wait) return { wait, user: null };
  const user = (
    await client.query<StoredUser>(`SELECT ${USER_COLUMNS}, password_hash FROM auth.users WHERE email = $1`, [email])
  ).rows[0];
  return { wait: 0, user: user ?? null };
}

/**
 * The last step, in its own transaction, once the password was checked: a failure counts against
 * the client; a match clears the account's count and opens a session.
 */
export async function finish_sign_in(
  ctx: AuthContext,
  client: pg.ClientBase,
  email: string,
  from_address: string,
  user: StoredUser | null,
  matches: boolean,
  rehashed: string | null,
): Promise<'invalid' | 'unconfirmed' | Issued> {
  const { account, from } = sign_in_subjects(ctx, email, from_address);
  const now = ctx.clock.now_ms();
  if (!user || !matches) {
    await attempts.count(client, from, now);
    return 'invalid';
  }
  await attempts.forgive(client, account);
  if (!user.email_confirmed_at) return 'unconfirmed';
  const signed = (
    await client.query<UserRow>(
      `UPDATE auth.users SET last_sign_in_at = $2, password_hash = coalesce($4, password_hash)
       WHERE id = $1 AND password_hash = $3 RETURNING ${USER_COLUMNS}`,
      [user.id, new Date(now), user.password_hash, rehashed],
    )
  ).rows[0];
  // The password changed between the check and now: the one given is no longer it.
  if (!signed) return 'invalid';
  return issue_session(ctx, client, signed);
}

async function password_grant(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const email = normal_email(text_field(request.body, 'email'));
  const password = text_field(request.body, 'password') ?? '';
  const found = await auth_transaction(ctx, request, (client) => look_up_sign_in(ctx, client, email, request.client));
  if (found.wait) throw too_many_attempts(found.wait);
  const user = found.user;
  const matches = await ctx.passwords.matches(password, user?.password_hash);
  const rehashed =
    user && matches && ctx.passwords.outdated(user.password_hash) ? await ctx.passwords.hash(password) : null;
  const outcome = await auth_transaction(ctx, request, (client) =>
    finish_sign_in(ctx, client, email, request.client, user, matches, rehashed),
  );
  if (outcome === 'invalid') throw grant_error(400, 'invalid_grant', 'Invalid login credentials');
  if (outcome === 'unconfirmed') throw grant_error(400, 'email_not_confirmed', 'Email not confirmed');
  return json_answer(200, outcome);
}

async function refresh_grant(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const token = text_field(request.body, 'refresh_token') ?? '';
  const issued = await auth_transaction(ctx, request, (client) => refresh_session(ctx, client, token));
  if (!issued) throw invalid_refresh();
  return json_answer(200, issued);
}

export function token(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const grant = request.params.get('grant_type');
  if (grant === 'password') return password_grant(ctx, request);
  if (grant === 'refresh_token') return refresh_grant(ctx, request);
  throw grant_error(400, 'unsupported_grant_type', 'Unsupported grant type.');
}
