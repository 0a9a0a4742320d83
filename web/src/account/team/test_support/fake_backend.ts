// A stand-in for the hosted backend of the company screens: `fetch` answered by a handler that
// sees each request's path, method, body and token; a signed-in session in the store; and Web
// Locks that grant every request (or refuse them, as another window holding the lock would).
import { vi } from 'vitest';
import { SESSION_KEY, release_shared_window_lock, type Session } from '../../session';

export const BASE = 'https://backend.example.test';
export const KEY = 'test_publishable_key_0123456789abcdefghijklmnop';

export interface SentRequest {
  path: string;
  query: URLSearchParams;
  method: string;
  body: Record<string, unknown> | undefined;
  token: string | null;
}

export type Handler = (request: SentRequest) => { status: number; body?: unknown; raw?: string } | Promise<Response>;

/** Configures the backend and answers every request with the handler; answers what was sent. */
export function fake_backend(handler: Handler): SentRequest[] {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', BASE);
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', KEY);
  const sent: SentRequest[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const parsed = new URL(url);
      const authorization = (init.headers as Record<string, string> | undefined)?.Authorization ?? '';
      const request: SentRequest = {
        path: parsed.pathname,
        query: parsed.searchParams,
        method: init.method ?? 'GET',
        body: init.body === undefined ? undefined : (JSON.parse(init.body as string) as Record<string, unknown>),
        token: authorization.startsWith('Bearer ') ? authorization.slice(7) : null,
      };
      sent.push(request);
      const reply = handler(request);
      if (reply instanceof Promise) return reply;
      const text = reply.raw ?? (reply.body === undefined ? '' : JSON.stringify(reply.body));
      return new Response(reply.status === 204 ? null : text, { status: reply.status });
    }),
  );
  return sent;
}

export function signed_in_session(id = 'user-owner', email = 'owner@example.test', profile = false): Session {
  return {
    access_token: `access-${id}`,
    refresh_token: `refresh-${id}`,
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    user: { id, email, app_metadata: { company_pin_profile: profile } },
  };
}

/** Stores a session as the signed-in one (in local storage: no shared computer). */
export function sign_in_as(session: Session): Session {
  localStorage.setItem(SESSION_KEY, JSON.stringify(session));
  return session;
}

/** Web Locks that grant each request at once (held until released), or refuse it. */
export function install_locks(available = true): () => void {
  const locks = {
    request(name: string, ...rest: unknown[]) {
      // request(name, callback) or request(name, options, callback); only the company window
      // lock is ever unavailable.
      const callback = rest.at(-1) as (lock: { name: string } | null) => unknown;
      const options = (rest.length > 1 ? rest[0] : {}) as { ifAvailable?: boolean };
      return Promise.resolve(callback(available || !options.ifAvailable ? { name } : null));
    },
  };
  Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
  return () => {
    release_shared_window_lock();
    delete (navigator as unknown as { locks?: unknown }).locks;
  };
}

/** The company-pin-api action of a request, else ''. */
export function action_of(request: SentRequest): string {
  const action = request.body?.action;
  return request.path === '/functions/v1/company-pin-api' && typeof action === 'string' ? action : '';
}
