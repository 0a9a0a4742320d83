// Operational error reports to the hosted backend's `operational_events`: one fixed sentence and
// redacted, cut fields, sent only while a hosted session exists, and the same failure at most
// once every 30 seconds per page load.
import { build_value } from '../build_config';
import { is_desktop_runtime } from '../host/runtime';
import { hosted_backend_config, hosted_headers, hosted_json_request } from '../account/hosted';
import { current_session, session_user_id, type Session } from '../account/session';
import { redact_text } from './redact';

export type OperationalSeverity = 'info' | 'warning' | 'error' | 'critical';

export interface OperationalEvent {
  eventType?: string;
  feature?: string;
  severity?: OperationalSeverity;
  errorCode?: string;
  workspaceId?: string | null;
  /** Never sent. */
  message?: string;
  /** Never sent. */
  stack?: string;
}

export const OPERATIONAL_MESSAGE = 'Client-side operational error reported.';
export const RATE_WINDOW_MS = 30_000;
const RATE_FORGET_MS = 120_000;

/** When each fingerprint was last reported, for this page load. */
const last_reported = new Map<string, number>();

function hash_params(): URLSearchParams {
  return new URLSearchParams(window.location.hash.replace(/^#/, ''));
}

export interface OperationalRow {
  workspace_id: string | null;
  user_id: string;
  source: 'desktop' | 'web';
  event_type: string;
  feature: string;
  severity: OperationalSeverity;
  error_code: string;
  message: string;
  fingerprint: string;
  app_version: string;
  metadata: { online: boolean | null };
}

/** The row that reports the event for this user, in the order the backend's table has its columns. */
export function operational_row(event: OperationalEvent, user_id: string): OperationalRow {
  const hash = hash_params();
  const source = is_desktop_runtime() ? 'desktop' : 'web';
  const feature = redact_text(event.feature || hash.get('page') || 'unknown', 120);
  const error_code = redact_text(event.errorCode ?? '', 160);
  const online = typeof navigator.onLine === 'boolean' ? navigator.onLine : null;
  return {
    workspace_id: event.workspaceId || hash.get('workspace') || null,
    user_id,
    source,
    event_type: redact_text(event.eventType || 'runtime_error', 120),
    feature,
    severity: event.severity ?? 'error',
    error_code,
    message: OPERATIONAL_MESSAGE,
    fingerprint: redact_text([source, event.eventType ?? '', feature, error_code].join('|'), 500),
    app_version: redact_text(build_value('VITE_APP_VERSION_LABEL'), 120),
    metadata: { online },
  };
}

// Takes the fingerprint's turn when its last report is 30 s old or more (read and written in one step).
function take_turn(fingerprint: string, now: number): boolean {
  const last = last_reported.get(fingerprint);
  if (last !== undefined && now - last < RATE_WINDOW_MS) return false;
  last_reported.set(fingerprint, now);
  for (const [key, at] of last_reported) if (now - at > RATE_FORGET_MS) last_reported.delete(key);
  return true;
}

/** Reports an operational failure; answers whether the backend accepted it. Never fails. */
export async function report_operational_event(event: OperationalEvent): Promise<boolean> {
  try {
    const { baseUrl, publishableKey } = hosted_backend_config();
    if (!baseUrl || !publishableKey) return false;
    let session: Session | null = null;
    try {
      session = await current_session();
    } catch {
      session = null;
    }
    if (!session?.access_token) return false;
    const user_id = session_user_id(session);
    if (!user_id) return false;
    const row = operational_row(event, user_id);
    if (!take_turn(row.fingerprint, Date.now())) return false;
    const answer = await hosted_json_request(`${baseUrl}/rest/v1/operational_events`, {
      method: 'POST',
      headers: hosted_headers(session, { Prefer: 'return=minimal' }),
      body: [row],
      keepalive: true,
    });
    return answer.status >= 200 && answer.status <= 299;
  } catch {
    return false;
  }
}
