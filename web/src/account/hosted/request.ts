// The frame of every request to the hosted backend: its headers, JSON bodies, time-outs,
// the retry of reads refused for a token issued "in the future", and the error wording.
// Network failures (fetch rejecting) reach the caller unchanged, so that callers can tell
// an unreachable backend from a refusal.
import { hosted_backend_config, hosted_function_url } from './config';
import {
  HostedRequestError,
  HostedTimeoutError,
  NOT_CONFIGURED_MESSAGE,
  is_future_token_answer,
  rest_failure,
  text_field,
} from './errors';

/** What the frame needs of a signed-in session. */
export interface HostedSession {
  access_token: string;
  /** Expiry, whole seconds since the epoch. */
  expires_at?: number;
}

export type SessionRefresher = <S extends HostedSession>(session: S) => Promise<S>;

let refresher: SessionRefresher | null = null;

/** The sign-in module registers how a session is refreshed; table requests refresh before sending. */
export function set_hosted_session_refresher(refresh: SessionRefresher | null): void {
  refresher = refresh;
}

export interface HostedRequestOptions {
  method?: string;
  /** Sent as JSON when present. */
  body?: unknown;
  /** Win over the frame's own headers. */
  headers?: Record<string, string>;
  signal?: AbortSignal;
  /** Completed even when the page unloads (sign-out, reports). */
  keepalive?: boolean;
}

export interface HostedAnswer {
  status: number;
  ok: boolean;
  /** The parsed JSON body, or null when empty, not JSON, or the status is 204. */
  data: unknown;
  /** Whether the body was JSON (an empty body is not). */
  json: boolean;
}

const CLIENT_INFO = 'ostrabel/records-v2';
const REFRESH_MARGIN_SECONDS = 60;
const FUTURE_TOKEN_WAITS_MS = [500, 1500];

export const HOSTED_FUNCTION_TIMEOUTS_MS: Readonly<Record<string, number>> = {
  'company-pin-api': 30_000,
  'integration-api': 45_000,
  'integration-sync-api': 45_000,
};

/** `apikey`, JSON content type and, with a session, the bearer token; then the caller's headers. */
export function hosted_headers(
  session?: HostedSession | null,
  extra: Record<string, string> = {},
): Record<string, string> {
  const config = hosted_backend_config();
  const headers: Record<string, string> = { apikey: config.publishableKey, 'Content-Type': 'application/json' };
  if (session?.access_token) headers.Authorization = `Bearer ${session.access_token}`;
  return { ...headers, ...extra };
}

function wait(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

async function read_answer(response: Response): Promise<HostedAnswer> {
  const answer = { status: response.status, ok: response.ok };
  if (response.status === 204) return { ...answer, data: null, json: false };
  const text = await response.text();
  if (text.trim() === '') return { ...answer, data: null, json: false };
  try {
    return { ...answer, data: JSON.parse(text), json: true };
  } catch {
    return { ...answer, data: null, json: false };
  }
}

/**
 * One JSON request: sends the body as JSON and reads the answer. With `timeout_ms`, a request
 * without an answer in time is aborted and fails with `HostedTimeoutError(timeout_message)`.
 */
export async function hosted_json_request(
  url: string,
  options: HostedRequestOptions & { timeout_ms?: number; timeout_message?: string } = {},
): Promise<HostedAnswer> {
  const controller = new AbortController();
  let timed_out = false;
  const timer = options.timeout_ms
    ? setTimeout(() => {
        timed_out = true;
        controller.abort();
      }, options.timeout_ms)
    : undefined;
  const stop = () => controller.abort();
  // A caller that has already given up sends nothing.
  if (options.signal?.aborted) controller.abort();
  else options.signal?.addEventListener('abort', stop, { once: true });
  try {
    const response = await fetch(url, {
      method: options.method ?? 'GET',
      headers: options.headers,
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      signal: controller.signal,
      ...(options.keepalive ? { keepalive: true } : {}),
    });
    return await read_answer(response);
  } catch (error) {
    if (timed_out)
      throw new HostedTimeoutError(
        options.timeout_message ?? 'The request timed out. Check your connection and try again.',
      );
    throw error;
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', stop);
  }
}

function require_configured(): string {
  const { baseUrl, publishableKey } = hosted_backend_config();
  if (!baseUrl || !publishableKey) throw new Error(NOT_CONFIGURED_MESSAGE);
  return baseUrl;
}

async function fresh_session<S extends HostedSession>(session: S | null | undefined): Promise<S | null> {
  if (!session) return null;
  const expires_at = session.expires_at;
  const expiring = typeof expires_at !== 'number' || expires_at - Date.now() / 1000 <= REFRESH_MARGIN_SECONDS;
  return expiring && refresher ? refresher(session) : session;
}

/**
 * A request to the tables and procedures under `/rest/v1/`. Answers null for 204, else the
 * parsed JSON (or null). A read refused for a token issued "in the future" is retried after
 * 500 ms and again after 1,500 ms; other methods are never retried.
 */
export async function hosted_rest_request<T = unknown>(
  path: string,
  session: HostedSession | null | undefined,
  options: HostedRequestOptions = {},
): Promise<T | null> {
  const base = require_configured();
  const current = await fresh_session(session);
  const method = (options.method ?? 'GET').toUpperCase();
  const url = `${base}/rest/v1/${path.replace(/^\/+/, '')}`;
  const headers = hosted_headers(current, { 'X-Client-Info': CLIENT_INFO, ...options.headers });
  for (let attempt = 0; ; attempt += 1) {
    const answer = await hosted_json_request(url, { ...options, method, headers });
    if (answer.ok) return answer.data as T | null;
    const retry =
      method === 'GET' && attempt < FUTURE_TOKEN_WAITS_MS.length && is_future_token_answer(answer.status, answer.data);
    if (!retry) throw rest_failure(answer.status, answer.data);
    await wait(FUTURE_TOKEN_WAITS_MS[attempt]);
  }
}

/** Calls a remote procedure: POST to `/rest/v1/rpc/` plus its name, with a JSON object body. */
export function hosted_rpc<T = unknown>(
  name: string,
  args: Record<string, unknown>,
  session: HostedSession | null | undefined,
  options: Omit<HostedRequestOptions, 'method' | 'body'> = {},
): Promise<T | null> {
  return hosted_rest_request<T>(`rpc/${name}`, session, { ...options, method: 'POST', body: args });
}

export interface HostedFunctionOptions extends HostedRequestOptions {
  /** Appended to the function's address (e.g. "/members"). */
  path?: string;
  /** The function's own sentence for a failure whose body carries no `message`. */
  failure_message: string | ((status: number) => string);
  /** The sentence for a request that got no answer in time (default: `failure_message`). */
  timeout_message?: string;
}

/**
 * Calls a hosted function (POST unless told) with its time-out: 30 s for `company-pin-api`,
 * 45 s for the two integration functions, none for the others. A failed answer fails with the
 * body's `message`, else the function's own sentence.
 */
export async function hosted_function_request<T = unknown>(
  name: string,
  session: HostedSession | null | undefined,
  options: HostedFunctionOptions,
): Promise<T | null> {
  require_configured();
  const fallback = (status: number) =>
    typeof options.failure_message === 'function' ? options.failure_message(status) : options.failure_message;
  const answer = await hosted_json_request(`${hosted_function_url(name)}${options.path ?? ''}`, {
    ...options,
    method: options.method ?? 'POST',
    headers: hosted_headers(session, options.headers),
    timeout_ms: HOSTED_FUNCTION_TIMEOUTS_MS[name],
    timeout_message: options.timeout_message ?? fallback(0),
  });
  if (!answer.ok)
    throw new HostedRequestError(
      text_field(answer.data, 'message') || fallback(answer.status),
      answer.status,
      answer.data,
    );
  return answer.data as T | null;
}
