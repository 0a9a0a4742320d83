// A session read back from storage: it keeps its own expiry (unlike a fresh answer of the
// sign-in service, whose expiry is counted from now).
import { session_user, type Session } from './session';

export function normalise_stored(value: unknown): Session | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (
    typeof v.access_token !== 'string' ||
    v.access_token === '' ||
    typeof v.refresh_token !== 'string' ||
    v.refresh_token === ''
  )
    return null;
  return {
    ...v,
    access_token: v.access_token,
    refresh_token: v.refresh_token,
    token_type: typeof v.token_type === 'string' ? v.token_type : 'bearer',
    expires_in: typeof v.expires_in === 'number' ? v.expires_in : 3600,
    expires_at: typeof v.expires_at === 'number' ? v.expires_at : Number.NaN,
    user: session_user(v.user),
  };
}
