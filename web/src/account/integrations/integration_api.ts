// The hosted functions that connect a business to outside services. Each call needs the
// hosted backend and a signed-in session; a build without the backend (the desktop program)
// refuses every call with one sentence, which the panels show.
import { hosted_backend_config, hosted_function_url, hosted_headers, hosted_json_request } from '../hosted';
import { is_cloud_enabled } from '../hosted/config';
import { current_session } from '../session';

export const CONNECTIONS_NOT_CONFIGURED = 'Business connections are not configured for this build.';
export const SIGN_IN_TO_CONNECT = 'Sign in to connect outside business services.';
export const ACCOUNT_CHANGED = 'Your signed-in account changed. Reopen setup before continuing.';
export const ROLE_NOT_VERIFIED =
  'Your connection permissions could not be verified. Refresh this page. If this continues, contact support to check the deployed integration service.';

const TIMEOUT_MS = 45_000;

export interface IntegrationCallOptions {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

function message_of(data: unknown): string {
  if (typeof data === 'object' && data !== null && typeof (data as { message?: unknown }).message === 'string') {
    return (data as { message: string }).message;
  }
  return '';
}

/** One call of an integration function; the parsed JSON answer (an empty object when not JSON). */
export async function call_integration_api(
  name: 'integration-api' | 'integration-sync-api',
  path: string,
  options: IntegrationCallOptions = {},
): Promise<Record<string, unknown>> {
  const config = hosted_backend_config();
  if (!is_cloud_enabled() || !config.baseUrl || !config.publishableKey) throw new Error(CONNECTIONS_NOT_CONFIGURED);
  const session = await current_session();
  if (!session?.access_token) throw new Error(SIGN_IN_TO_CONNECT);
  const answer = await hosted_json_request(`${hosted_function_url(name, config)}${path}`, {
    method: options.method ?? 'GET',
    body: options.body,
    headers: hosted_headers(session, options.headers),
    signal: options.signal,
    ...(options.signal ? {} : { timeout_ms: TIMEOUT_MS }),
  });
  if (!answer.ok) throw new Error(message_of(answer.data) || `Integration request failed (${answer.status}).`);
  const after = await current_session();
  if ((after?.user.id ?? '') !== session.user.id) throw new Error(ACCOUNT_CHANGED);
  return typeof answer.data === 'object' && answer.data !== null && !Array.isArray(answer.data)
    ? (answer.data as Record<string, unknown>)
    : {};
}

const query = (workspace_id: string) => `?workspaceId=${encodeURIComponent(workspace_id)}`;

export interface IntegrationList {
  currentRole: 'owner' | 'admin' | 'member';
  connections: Record<string, unknown>[];
}

export async function list_integrations(workspace_id: string): Promise<IntegrationList> {
  const answer = await call_integration_api('integration-api', `/v1/integrations${query(workspace_id)}`);
  const role = answer.currentRole;
  if ((role !== 'owner' && role !== 'admin' && role !== 'member') || !Array.isArray(answer.connections)) {
    throw new Error(ROLE_NOT_VERIFIED);
  }
  return { currentRole: role, connections: answer.connections as Record<string, unknown>[] };
}

export function create_website_form_key(workspace_id: string) {
  return call_integration_api('integration-api', '/v1/integrations/website/key', {
    method: 'POST',
    body: { workspaceId: workspace_id },
  });
}

export function delete_website_form_key(workspace_id: string) {
  return call_integration_api('integration-api', '/v1/integrations/website/key', {
    method: 'DELETE',
    body: { workspaceId: workspace_id },
  });
}

export function start_integration_oauth(workspace_id: string, provider: string) {
  return call_integration_api('integration-api', '/v1/integrations/oauth/start', {
    method: 'POST',
    body: { workspaceId: workspace_id, provider },
  });
}

export interface OnboardingStatus {
  customers: number;
  products: number;
  firstTask?: { label: string; savedAt: string; page: string };
}

const text_of = (value: unknown): string => (typeof value === 'string' ? value : '');

export async function read_onboarding_status(workspace_id: string): Promise<OnboardingStatus> {
  const answer = await call_integration_api('integration-api', `/v1/onboarding${query(workspace_id)}`);
  const task = answer.firstTask as Record<string, unknown> | undefined;
  return {
    customers: Number(answer.customers) || 0,
    products: Number(answer.products) || 0,
    ...(task && typeof task.label === 'string'
      ? { firstTask: { label: task.label, savedAt: text_of(task.savedAt), page: text_of(task.page) } }
      : {}),
  };
}

export function sync_integration(workspace_id: string, provider: string) {
  return call_integration_api('integration-sync-api', '/v1/integrations/sync', {
    method: 'POST',
    body: { workspaceId: workspace_id, provider },
  });
}

export function disconnect_integration(workspace_id: string, provider: string) {
  return call_integration_api('integration-sync-api', '/v1/integrations/disconnect', {
    method: 'POST',
    body: { workspaceId: workspace_id, provider },
  });
}
