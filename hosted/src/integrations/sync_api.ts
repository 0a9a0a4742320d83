// /functions/v1/integration-sync-api/…: transfers of a connected account, owners and admins only.
//   POST v1/integrations/sync        {workspaceId, provider} -> {summary: {note, hasMore}}: the
//                                    provider's snapshot applied as records of the business
//   POST v1/integrations/disconnect  {workspaceId, provider} -> {}: the account forgotten; the
//                                    records it brought stay
// A sync is marked running while the provider is asked (outside any transaction), then either
// applied with its summary or left waiting for a retry; records confirmed earlier stay.
import type { AuthContext } from '../auth/context.js';
import { json_answer, type Answer } from '../http/answer.js';
import {
  bad_request,
  body_fields,
  not_found,
  signed_in,
  text_in,
  workspace_id,
  type FunctionRequest,
} from '../company/request.js';
import { SIGN_IN_FOR_CONNECTIONS, as_member, not_available, type IntegrationServices } from './connections.js';
import { is_oauth_provider, provider_post, ProviderError, unseal, type OAuthProvider } from './provider_access.js';
import { records_of_snapshot } from './snapshot_records.js';
import { ApiError } from '../errors.js';

export const CONNECT_FIRST = 'Connect this account before syncing.';
export const NO_RECORD_ACCESS =
  'This account takes card payments but was not authorized to share its records. Disconnect it and connect it again to sync.';
export const SYNC_FAILED = 'The provider did not confirm this sync. Records confirmed earlier remain; retry the sync.';
export const RECONNECT = 'Provider access expired or was revoked. Disconnect this account, then connect it again.';

function target(request: FunctionRequest): { business: string; provider: OAuthProvider } {
  const fields = body_fields(request);
  const provider = fields.provider;
  if (!is_oauth_provider(provider)) throw bad_request('Choose a connected provider.');
  return { business: workspace_id(text_in(fields, 'workspaceId')), provider };
}

async function sync(ctx: AuthContext, request: FunctionRequest, services: IntegrationServices): Promise<Answer> {
  const claims = signed_in(request, SIGN_IN_FOR_CONNECTIONS);
  const { business, provider } = target(request);
  const settings = services.providers;
  const credential = await as_member(ctx, request, claims, business, 'admin', async (client) => {
    const found = await client.query<{ credential: string | null }>(
      `UPDATE private.integration_connections SET sync_state = 'running', last_sync_attempt_at = $3, updated_at = now()
       WHERE workspace_id = $1 AND provider = $2 AND status = 'connected' AND credential IS NOT NULL
       RETURNING credential`,
      [business, provider, new Date(request.now_ms)],
    );
    if (found.rowCount === 1) return found.rows[0].credential;
    // An account connected for card payments alone (no provider access to read records with).
    const payments_only = await client.query(
      "SELECT 1 FROM private.integration_connections WHERE workspace_id = $1 AND provider = $2 AND status = 'connected'",
      [business, provider],
    );
    throw not_available(payments_only.rowCount === 1 ? NO_RECORD_ACCESS : CONNECT_FIRST);
  });
  const token = settings && credential ? unseal(settings, credential) : null;
  let outcome: { state: 'retry_wait' | 'reconnect_required'; message: string } | null = null;
  let snapshot: unknown = null;
  if (!settings || token === null) {
    outcome = { state: 'reconnect_required', message: RECONNECT };
  } else {
    try {
      snapshot = await provider_post(settings, '/snapshot', { provider, access_token: token });
    } catch (error) {
      const revoked = error instanceof ProviderError && (error.status === 401 || error.status === 403);
      outcome = revoked
        ? { state: 'reconnect_required', message: RECONNECT }
        : { state: 'retry_wait', message: SYNC_FAILED };
    }
  }
  const applied = outcome ? null : records_of_snapshot(provider, snapshot);
  if (!outcome && !applied) outcome = { state: 'retry_wait', message: SYNC_FAILED };
  const summary = await as_member(ctx, request, claims, business, 'admin', async (client) => {
    if (outcome || !applied) {
      await client.query(
        `UPDATE private.integration_connections SET sync_state = $3, last_sync_summary = $4, updated_at = now()
         WHERE workspace_id = $1 AND provider = $2`,
        [business, provider, outcome?.state ?? 'retry_wait', { note: outcome?.message ?? SYNC_FAILED, hasMore: false }],
      );
      return null;
    }
    await client.query('SELECT private.integration_write_records($1, $2::jsonb)', [
      business,
      JSON.stringify(applied.records),
    ]);
    const confirmed = { note: applied.note, hasMore: applied.has_more };
    const updated = await client.query(
      `UPDATE private.integration_connections
       SET sync_state = CASE WHEN $4 THEN 'needs_review' ELSE NULL END, last_sync_summary = $3,
           last_synced_at = $5, first_synced_at = coalesce(first_synced_at, $5), sync_needs_attention = false,
           waiting_records = '[]'::jsonb, waiting_record_count = 0, updated_at = now()
       WHERE workspace_id = $1 AND provider = $2 AND status = 'connected'`,
      [business, provider, confirmed, applied.has_more, new Date(ctx.clock.now_ms())],
    );
    // Disconnected while the provider was asked: nothing is applied.
    if (updated.rowCount !== 1) throw not_available(CONNECT_FIRST);
    return confirmed;
  });
  if (!summary) throw new ApiError(502, 'sync_failed', outcome?.message ?? SYNC_FAILED);
  return json_answer(200, { summary });
}

async function disconnect(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const claims = signed_in(request, SIGN_IN_FOR_CONNECTIONS);
  const { business, provider } = target(request);
  return as_member(ctx, request, claims, business, 'admin', async (client) => {
    await client.query('DELETE FROM private.integration_connections WHERE workspace_id = $1 AND provider = $2', [
      business,
      provider,
    ]);
    return json_answer(200, {});
  });
}

export async function integration_sync_api(
  ctx: AuthContext,
  request: FunctionRequest,
  own_path: string,
  services: IntegrationServices,
): Promise<Answer> {
  const route = `${request.method} ${own_path}`;
  if (route === 'POST v1/integrations/sync') return sync(ctx, request, services);
  if (route === 'POST v1/integrations/disconnect') return disconnect(ctx, request);
  throw not_found('This integration route is not available.');
}
