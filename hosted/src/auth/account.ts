// The signed-in user: GET and PUT /auth/v1/user, and POST /auth/v1/logout.
import { json_answer, type Answer } from '../http/answer.js';
import { verify_jwt, type AccessClaims } from './jwt.js';
import {
  USER_COLUMNS,
  auth_error,
  auth_transaction,
  checked_password,
  text_field,
  user_json,
  type AuthContext,
  type AuthRequest,
  type UserRow,
} from './context.js';
import { end_sessions } from './sessions.js';

/** The claims of a bearer token, or a 401. */
export function claims_of(ctx: AuthContext, bearer: string | null): AccessClaims {
  if (!bearer) throw auth_error(401, 'no_authorization', 'This endpoint requires a signed-in user.');
  return verify_jwt(bearer, ctx.secret, ctx.clock.now_s());
}

const profile_password = () =>
  auth_error(
    403,
    'company_profile',
    'A company profile signs in with its PIN. Ask the company owner or an Admin to reset it in People & PINs.',
  );

const gone = () => auth_error(401, 'user_not_found', 'The signed-in account no longer exists.');

export async function read_user(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const claims = claims_of(ctx, request.bearer);
  return auth_transaction(
    ctx,
    request,
    async (client) => {
      const user = (await client.query<UserRow>(`SELECT ${USER_COLUMNS} FROM auth.users WHERE id = $1`, [claims.sub]))
        .rows[0];
      if (!user) throw gone();
      return json_answer(200, user_json(user));
    },
    claims,
  );
}

/**
 * A new password: it ends every other session of the user (this one goes on) and every e-mail
 * link still waiting to be followed.
 */
export async function update_user(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const claims = claims_of(ctx, request.bearer);
  const body = request.body;
  if (
    body === null ||
    typeof body !== 'object' ||
    Array.isArray(body) ||
    Object.keys(body).some((key) => key !== 'password')
  ) {
    throw auth_error(422, 'validation_failed', 'Only a new password can be saved here.');
  }
  const password_hash = await ctx.passwords.hash(checked_password(text_field(body, 'password')));
  return auth_transaction(
    ctx,
    request,
    async (client) => {
      const now = ctx.clock.now_ms();
      const account = (
        await client.query<{ app_metadata: Record<string, unknown> }>(
          'SELECT app_metadata FROM auth.users WHERE id = $1 FOR UPDATE',
          [claims.sub],
        )
      ).rows[0];
      // A password would let a company profile sign in away from the computers it is bound to.
      if (account?.app_metadata.company_pin_profile === true) throw profile_password();
      const user = (
        await client.query<UserRow>(
          `UPDATE auth.users SET password_hash = $2, updated_at = $3 WHERE id = $1 RETURNING ${USER_COLUMNS}`,
          [claims.sub, password_hash, new Date(now)],
        )
      ).rows[0];
      if (!user) throw gone();
      await end_sessions(client, user.id, now, { except: claims.session_id });
      await client.query('DELETE FROM auth.link_tokens WHERE user_id = $1 AND used_at IS NULL', [user.id]);
      return json_answer(200, user_json(user));
    },
    claims,
  );
}

/** scope=local ends this session; scope=global every session of the user. */
export async function logout(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const scope = request.params.get('scope') ?? 'local';
  if (scope !== 'local' && scope !== 'global')
    throw auth_error(400, 'validation_failed', 'Sign out this session (local) or every session (global).');
  const claims = claims_of(ctx, request.bearer);
  await auth_transaction(
    ctx,
    request,
    (client) =>
      end_sessions(client, claims.sub, ctx.clock.now_ms(), scope === 'global' ? 'all' : { only: claims.session_id }),
    // Ending every session takes a session that is still open; ending one's own always works.
    scope === 'global' ? claims : null,
  );
  return { status: 204, body: null };
}
