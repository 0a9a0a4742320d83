// Requests to the sign-in service: the base URL plus /auth/v1 plus a path, with the publishable
// key and JSON content type. A failed answer raises its `msg`, else `error_description`, else
// `message`, else the caller's sentence ("Authentication failed." unless told).
import { HostedRequestError, hosted_backend_config, hosted_headers, hosted_json_request, text_field } from '../hosted';

export const AUTH_FAILED_MESSAGE = 'Authentication failed.';
export const NOT_CONFIGURED_MESSAGE = 'Cloud sign-in is not configured for this build.';

export interface AuthRequestOptions {
  method?: string;
  body?: unknown;
  access_token?: string;
  keepalive?: boolean;
  fallback_message?: string;
}

export async function auth_request(path: string, options: AuthRequestOptions = {}): Promise<unknown> {
  const { baseUrl, publishableKey } = hosted_backend_config();
  if (!baseUrl || !publishableKey) throw new Error(NOT_CONFIGURED_MESSAGE);
  const answer = await hosted_json_request(`${baseUrl}/auth/v1${path}`, {
    method: options.method ?? 'POST',
    headers: hosted_headers(options.access_token ? { access_token: options.access_token } : null),
    body: options.body,
    keepalive: options.keepalive,
  });
  if (!answer.ok) {
    const body = answer.data;
    const message =
      text_field(body, 'msg') ||
      text_field(body, 'error_description') ||
      text_field(body, 'message') ||
      (options.fallback_message ?? AUTH_FAILED_MESSAGE);
    throw new HostedRequestError(message, answer.status, body);
  }
  return answer.data;
}

/** `?redirect_to=` and the public site's address, the target of the e-mail links. */
export function redirect_query(): string {
  return `?redirect_to=${encodeURIComponent(hosted_backend_config().publicSiteBaseUrl)}`;
}
