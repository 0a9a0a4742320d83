// The signed-in session of the hosted backend: its shape and how an answer of the sign-in
// service becomes one.

export interface SessionUser {
  id: string;
  email: string;
  app_metadata: { company_pin_profile?: boolean; [key: string]: unknown };
  [key: string]: unknown;
}

export interface Session {
  access_token: string;
  refresh_token: string;
  token_type: string;
  /** Lifetime in seconds. */
  expires_in: number;
  /** Expiry, whole seconds since the epoch. */
  expires_at: number;
  user: SessionUser;
  /** The `type` of the e-mail link that produced the session ("recovery" for a password reset). */
  redirect_type?: string;
  [key: string]: unknown;
}

export const DEFAULT_EXPIRES_IN = 3600;
/** A session is refreshed when it expires within this many seconds. */
export const REFRESH_MARGIN_S = 60;

export const now_s = (): number => Math.floor(Date.now() / 1000);

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function positive_number(value: unknown): number | null {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) && number > 0 ? number : null;
}

/** The user object of a session or answer (an object without an id gives an empty id). */
export function session_user(value: unknown): SessionUser {
  const user = is_object(value) ? value : {};
  const app_metadata = is_object(user.app_metadata) ? user.app_metadata : {};
  return {
    ...user,
    id: typeof user.id === 'string' ? user.id : '',
    email: typeof user.email === 'string' ? user.email : '',
    app_metadata,
  };
}

/**
 * A session from an answer of the sign-in service: both tokens must be present (else there is
 * none); `token_type` defaults to "bearer", `expires_in` to 3600, and `expires_at` is counted
 * from now, so a server clock that differs from ours does not shorten or stretch it.
 */
export function normalise_session(value: unknown, now = now_s()): Session | null {
  if (!is_object(value)) return null;
  const { access_token, refresh_token } = value;
  if (
    typeof access_token !== 'string' ||
    access_token === '' ||
    typeof refresh_token !== 'string' ||
    refresh_token === ''
  )
    return null;
  const expires_in = positive_number(value.expires_in) ?? DEFAULT_EXPIRES_IN;
  return {
    ...value,
    access_token,
    refresh_token,
    token_type: typeof value.token_type === 'string' && value.token_type !== '' ? value.token_type : 'bearer',
    expires_in,
    expires_at: now + expires_in,
    user: session_user(value.user),
  };
}

/** The same signed-in session: same user, access token and refresh token. */
export function same_session(a: Session | null, b: Session | null): boolean {
  return (
    a !== null &&
    b !== null &&
    a.user.id === b.user.id &&
    a.access_token === b.access_token &&
    a.refresh_token === b.refresh_token
  );
}

export function needs_refresh(session: Session, now = now_s()): boolean {
  return (
    typeof session.expires_at !== 'number' ||
    !Number.isFinite(session.expires_at) ||
    session.expires_at <= now + REFRESH_MARGIN_S
  );
}

export function is_company_profile_session(session: Session | null): boolean {
  return session?.user.app_metadata.company_pin_profile === true;
}

/** The `sub` claim of a JWT's payload; "" when it has none. */
export function token_subject(access_token: string): string {
  const part = access_token.split('.')[1] ?? '';
  try {
    const base64 = part.replace(/-/g, '+').replace(/_/g, '/');
    const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
    const claims: unknown = JSON.parse(atob(padded));
    const sub = claims !== null && typeof claims === 'object' ? (claims as Record<string, unknown>).sub : undefined;
    return typeof sub === 'string' ? sub : '';
  } catch {
    return '';
  }
}

/** The session's user id, else the access token's subject, trimmed; "" when neither exists. */
export function session_user_id(session: Session | null | undefined): string {
  if (!session) return '';
  const id = typeof session.user?.id === 'string' ? session.user.id.trim() : '';
  return id || token_subject(typeof session.access_token === 'string' ? session.access_token : '').trim();
}
