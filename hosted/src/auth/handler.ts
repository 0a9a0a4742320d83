// /auth/v1: grants, sign-up, resend, recover, the e-mail links, the signed-in user and sign-out.
import type { Answer } from '../http/answer.js';
import { logout, read_user, update_user } from './account.js';
import { auth_error, type AuthContext, type AuthRequest } from './context.js';
import { token } from './sign_in.js';
import { recover, resend, signup, verify } from './sign_up.js';

const ROUTES = new Map<string, (ctx: AuthContext, request: AuthRequest) => Promise<Answer>>([
  ['POST token', token],
  ['POST signup', signup],
  ['POST resend', resend],
  ['POST recover', recover],
  ['GET verify', verify],
  ['GET user', read_user],
  ['PUT user', update_user],
  ['POST logout', logout],
]);

export function handle_auth(ctx: AuthContext, request: AuthRequest): Promise<Answer> {
  const route = ROUTES.get(`${request.method} ${request.path}`);
  if (!route) throw auth_error(404, 'not_found', 'Unknown sign-in request.');
  return route(ctx, request);
}
