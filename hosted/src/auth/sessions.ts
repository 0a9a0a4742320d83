// Sign-in sessions: issued at sign-in, carried on by refresh tokens that work once each, and
// ended by sign-out, by a password change elsewhere, by going unused for the idle lifetime or by
// reaching their absolute lifetime. Refresh tokens are kept only as SHA-256 hashes.
import { createHash, randomBytes } from 'node:crypto';
import type pg from 'pg';
import { sign_jwt } from './jwt.js';
import { USER_COLUMNS, grant_error, user_json, type AuthContext, type UserRow } from './context.js';

export const hash_token = (token: string) => createHash('sha256').update(token).digest('hex');
export const new_token = () => randomBytes(32).toString('base64url');

interface SessionRow {
  id: string;
  not_after: Date;
}

/** How a new session is opened: on an authorised computer, and no longer than a moment. */
export interface SessionOpening {
  /** The shared computer of a PIN sign-in: revoking it ends the session. */
  computer_id?: string;
  /** The session ends at this moment if that is before its own lifetime ends. */
  not_after_ms?: number;
}

/** The session answer of the token endpoint: new tokens for a new or a continuing session. */
export async function issue_session(
  ctx: AuthContext,
  client: pg.ClientBase,
  user: UserRow,
  continuing?: SessionRow,
  opening: SessionOpening = {},
) {
  const now_ms = ctx.clock.now_ms();
  const not_after_ms = Math.min(now_ms + ctx.settings.session_lifetime_s * 1000, opening.not_after_ms ?? Infinity);
  const session =
    continuing ??
    (
      await client.query<SessionRow>(
        `INSERT INTO auth.sessions (user_id, created_at, refreshed_at, not_after, computer_id)
         VALUES ($1, $2, $2, $3, $4) RETURNING id, not_after`,
        [user.id, new Date(now_ms), new Date(not_after_ms), opening.computer_id ?? null],
      )
    ).rows[0];
  const refresh_token = new_token();
  await client.query(
    'INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id, created_at) VALUES ($1, $2, $3, $4)',
    [hash_token(refresh_token), session.id, user.id, new Date(now_ms)],
  );
  const now = Math.floor(now_ms / 1000);
  // An access token never outlives its session.
  const expires_in = Math.max(
    1,
    Math.min(ctx.settings.expires_in, Math.floor(session.not_after.getTime() / 1000) - now),
  );
  const json = user_json(user);
  const access_token = sign_jwt(
    {
      sub: user.id,
      email: user.email,
      role: 'authenticated',
      aud: 'authenticated',
      session_id: session.id,
      iat: now,
      exp: now + expires_in,
      app_metadata: json.app_metadata,
      user_metadata: json.user_metadata,
    },
    ctx.secret,
  );
  return { access_token, token_type: 'bearer', expires_in, expires_at: now + expires_in, refresh_token, user: json };
}

export const invalid_refresh = () => grant_error(400, 'invalid_grant', 'Invalid Refresh Token');

export type Issued = Awaited<ReturnType<typeof issue_session>>;

/**
 * The refresh grant: the next tokens of the token's session, or null when the token is refused.
 * A token works once; one sent again after the grace time (a copy in other hands) ends the whole
 * session (a change that is kept: the caller answers the refusal without undoing it).
 */
export async function refresh_session(ctx: AuthContext, client: pg.ClientBase, token: string): Promise<Issued | null> {
  const now_ms = ctx.clock.now_ms();
  const found = await client.query<{
    session_id: string;
    user_id: string;
    used_at: Date | null;
    revoked_at: Date | null;
    refreshed_at: Date;
    not_after: Date;
  }>(
    `SELECT r.session_id, r.user_id, r.used_at, s.revoked_at, s.refreshed_at, s.not_after
     FROM auth.refresh_tokens r JOIN auth.sessions s ON s.id = r.session_id
     WHERE r.token_hash = $1 FOR UPDATE OF r, s`,
    [hash_token(token)],
  );
  const row = found.rows[0];
  if (!row || row.revoked_at) return null;
  if (row.used_at) {
    if (now_ms - row.used_at.getTime() > ctx.settings.refresh_reuse_grace_s * 1000) {
      await end_sessions(client, row.user_id, now_ms, { only: row.session_id });
    }
    return null;
  }
  const idle_until = row.refreshed_at.getTime() + ctx.settings.refresh_idle_s * 1000;
  if (now_ms >= idle_until || now_ms >= row.not_after.getTime()) return null;
  await client.query('UPDATE auth.refresh_tokens SET used_at = $2 WHERE token_hash = $1', [
    hash_token(token),
    new Date(now_ms),
  ]);
  await client.query('UPDATE auth.sessions SET refreshed_at = $2 WHERE id = $1', [row.session_id, new Date(now_ms)]);
  const user = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE id = $1`, [row.user_id]))
    .rows[0];
  if (!user) return null;
  return issue_session(ctx, client, user, { id: row.session_id, not_after: row.not_after });
}

/** Ends sessions of a user: one, all, or all but one. Their tokens stop working at once. */
export async function end_sessions(
  client: pg.ClientBase,
  user_id: string,
  now_ms: number,
  which: { only: string } | { except: string } | 'all',
): Promise<void> {
  const at = new Date(now_ms);
  if (which === 'all') {
    await client.query('UPDATE auth.sessions SET revoked_at = $2 WHERE user_id = $1 AND revoked_at IS NULL', [
      user_id,
      at,
    ]);
  } else if ('only' in which) {
    await client.query(
      'UPDATE auth.sessions SET revoked_at = $3 WHERE id = $2 AND user_id = $1 AND revoked_at IS NULL',
      [user_id, which.only, at],
    );
  } else {
    await client.query(
      'UPDATE auth.sessions SET revoked_at = $3 WHERE user_id = $1 AND id <> $2 AND revoked_at IS NULL',
      [user_id, which.except, at],
    );
  }
}
