// Sessions and errors that an e-mail link (confirmation, recovery) brings in the address
// fragment. A token from a link is adopted only once the sign-in service confirms it.
import { HostedRequestError } from '../hosted';
import { auth_request } from './auth_request';
import { now_s, session_user, type Session } from './session';

export const LINK_EXPIRED_MESSAGE =
  'This confirmation or recovery link has expired. Return to sign in and request a fresh link.';
export const LINK_INVALID_MESSAGE =
  'This confirmation or recovery link is invalid. Return to sign in and request a fresh link.';

function fragment(): URLSearchParams {
  return new URLSearchParams(window.location.hash.replace(/^#/, ''));
}

function remove_fragment(): void {
  window.history.replaceState(window.history.state, '', `${window.location.pathname}${window.location.search}`);
}

function number_of(text: string | null): number {
  const value = text === null || text.trim() === '' ? Number.NaN : Number(text);
  return Number.isFinite(value) ? value : 0;
}

/**
 * The session of an e-mail link in the address fragment, confirmed by `GET /auth/v1/user`;
 * null when the fragment holds no link. A link error, or a token the service does not confirm,
 * fails with the link sentence and leaves no fragment. A network failure keeps the fragment,
 * so that reloading the page tries again.
 */
export async function session_from_link(): Promise<Session | null> {
  const params = fragment();
  const access_token = params.get('access_token') ?? '';
  const refresh_token = params.get('refresh_token') ?? '';
  if (access_token && refresh_token) {
    let user: unknown;
    try {
      user = await auth_request('/user', { method: 'GET', access_token });
    } catch (error) {
      if (!(error instanceof HostedRequestError)) throw error;
      remove_fragment();
      throw new Error(LINK_INVALID_MESSAGE);
    }
    const confirmed = session_user(user);
    if (!confirmed.id) {
      remove_fragment();
      throw new Error(LINK_INVALID_MESSAGE);
    }
    const expires_in = number_of(params.get('expires_in')) || 3600;
    const expires_at = number_of(params.get('expires_at')) || now_s() + expires_in;
    const type = params.get('type');
    remove_fragment();
    return {
      access_token,
      refresh_token,
      token_type: params.get('token_type') || 'bearer',
      expires_in,
      expires_at,
      user: confirmed,
      ...(type ? { redirect_type: type } : {}),
    };
  }
  if (params.has('error') || params.has('error_code') || params.has('error_description')) {
    const code = params.get('error_code') ?? '';
    const description = params.get('error_description') ?? '';
    remove_fragment();
    if (/expired|otp_expired/i.test(`${code} ${description}`)) throw new Error(LINK_EXPIRED_MESSAGE);
    throw new Error(description.trim() || LINK_INVALID_MESSAGE);
  }
  return null;
}
