// Sign-in, sign-up, e-mail requests, new password, refresh and sign-out. Every hosted call of
// the page takes its token from `current_session`.
import { hosted_backend_config, set_hosted_session_refresher, type HostedSession } from '../hosted';
import { auth_request, redirect_query } from './auth_request';
import { session_from_link } from './link';
import { acquire_shared_window_lock } from './shared_window_lock';
import { has_device_secret, load_session, store_session } from './store';
import {
  is_company_profile_session,
  needs_refresh,
  normalise_session,
  same_session,
  session_user,
  type Session,
  type SessionUser,
} from './session';

export const ACCOUNT_CHANGED_MESSAGE = 'Your signed-in account changed. Reopen this page.';
export const REFRESH_UNUSABLE_MESSAGE = 'Could not refresh the cloud session.';
export const REFRESH_OTHER_USER_MESSAGE = 'The refreshed account could not be verified. Sign in again.';
export const SIGN_IN_UNUSABLE_MESSAGE = 'Supabase did not return a usable session.';
export const UNCONFIRMED_SENT_MESSAGE =
  'Your email is not confirmed yet. We sent a fresh confirmation link; check your inbox and spam folder.';
export const UNCONFIRMED_NOT_SENT_MESSAGE =
  'Your email is not confirmed yet. Check your inbox, or choose Resend verification email after a minute to request another link.';
export const PASSWORD_UPDATE_FAILED_MESSAGE = 'Could not update your password.';
export const INVALID_PROFILE_SESSION_MESSAGE = 'Invalid company profile session.';

/** A stored session of the same user, with both tokens, that is good for more than the margin. */
function fresh_stored(session: Session): Session | null {
  const stored = load_session();
  return stored &&
    stored.user.id === session.user.id &&
    !needs_refresh(stored) &&
    stored.access_token &&
    stored.refresh_token
    ? stored
    : null;
}

function check_unchanged(session: Session): Session | null {
  if (same_session(load_session(), session)) return null;
  const fresh = fresh_stored(session);
  if (fresh) return fresh;
  throw new Error(ACCOUNT_CHANGED_MESSAGE);
}

// Refreshes in flight, by refresh token: callers of one tab that ask at once share one request
// (a refresh token works once).
const in_flight = new Map<string, Promise<Session>>();

export function refresh_session(session: Session): Promise<Session> {
  const running = in_flight.get(session.refresh_token);
  if (running) return running;
  const refresh = (async () => {
    const adopted = check_unchanged(session);
    if (adopted) return adopted;
    const answer = await auth_request('/token?grant_type=refresh_token', {
      body: { refresh_token: session.refresh_token },
    });
    const next = normalise_session(answer);
    if (!next) throw new Error(REFRESH_UNUSABLE_MESSAGE);
    const adopted_meanwhile = check_unchanged(session);
    if (adopted_meanwhile) return adopted_meanwhile;
    if (session.user.id && next.user.id !== session.user.id) throw new Error(REFRESH_OTHER_USER_MESSAGE);
    store_session(next);
    return next;
  })();
  in_flight.set(session.refresh_token, refresh);
  const forget = () => in_flight.delete(session.refresh_token);
  refresh.then(forget, forget);
  return refresh;
}

/** The one entry point for callers: the link's session, else the stored one, refreshed when it is about to expire. */
export async function current_session(): Promise<Session | null> {
  const linked = await session_from_link();
  if (linked) {
    store_session(linked);
    return linked;
  }
  const stored = load_session();
  if (!stored) return null;
  if (!needs_refresh(stored)) return stored;
  try {
    return await refresh_session(stored);
  } catch {
    const now = load_session();
    if (now === null || same_session(now, stored)) {
      store_session(null);
      return null;
    }
    return now;
  }
}

export async function sign_in_with_password(email: string, password: string): Promise<Session> {
  if (has_device_secret()) await acquire_shared_window_lock();
  let answer: unknown;
  try {
    answer = await auth_request('/token?grant_type=password', { body: { email, password } });
  } catch (error) {
    const message = error instanceof Error ? error.message : '';
    if (!/email.*not.*confirm/is.test(message)) throw error;
    let sent = false;
    try {
      await resend_confirmation(email);
      sent = true;
    } catch {
      sent = false;
    }
    throw new Error(sent ? UNCONFIRMED_SENT_MESSAGE : UNCONFIRMED_NOT_SENT_MESSAGE);
  }
  const session = normalise_session(answer);
  if (!session) throw new Error(SIGN_IN_UNUSABLE_MESSAGE);
  store_session(session);
  return session;
}

export interface SignUpResult {
  session: Session | null;
  user: SessionUser | null;
}

/** Creates an account; stores the session when the service answers one (no confirmation needed). */
export async function sign_up(
  email: string,
  password: string,
  legal_acceptance: unknown = null,
): Promise<SignUpResult> {
  const body: Record<string, unknown> = { email, password };
  if (legal_acceptance) body.data = { legal_acceptance };
  const answer = await auth_request(`/signup${redirect_query()}`, { body });
  const session = normalise_session(answer);
  if (session) store_session(session);
  const raw = session?.user ?? (answer && typeof answer === 'object' && 'user' in answer ? answer.user : answer);
  const user = session_user(raw);
  return { session, user: user.id ? user : null };
}

export async function resend_confirmation(email: string): Promise<void> {
  await auth_request(`/resend${redirect_query()}`, { body: { email, type: 'signup' } });
}

export async function request_password_reset(email: string): Promise<void> {
  await auth_request(`/recover${redirect_query()}`, { body: { email } });
}

/** Saves a new password; answers (and stores) the session without its recovery mark. */
export async function update_password(session: Session, password: string): Promise<Session> {
  await auth_request('/user', {
    method: 'PUT',
    body: { password },
    access_token: session.access_token,
    fallback_message: PASSWORD_UPDATE_FAILED_MESSAGE,
  });
  const next: Session = { ...session };
  delete next.redirect_type;
  store_session(next);
  return next;
}

export function adopt_company_profile_session(value: unknown): Session {
  const session = normalise_session(value);
  if (!session || !session.user.id || !is_company_profile_session(session))
    throw new Error(INVALID_PROFILE_SESSION_MESSAGE);
  store_session(session);
  return session;
}

/** Clears the session, then tells the service (a keep-alive request whose failure is ignored). */
export async function sign_out_session(): Promise<void> {
  const stored = load_session();
  store_session(null);
  const { baseUrl, publishableKey } = hosted_backend_config();
  if (!stored?.access_token || !baseUrl || !publishableKey) return;
  try {
    await auth_request('/logout?scope=local', { access_token: stored.access_token, keepalive: true });
  } catch {
    // The session is gone from this browser either way.
  }
}

// Table and procedure requests refresh through here before sending.
set_hosted_session_refresher(<S extends HostedSession>(session: S) => {
  const stored = load_session();
  if (stored && stored.access_token === session.access_token) return refresh_session(stored) as unknown as Promise<S>;
  return Promise.resolve(session);
});
