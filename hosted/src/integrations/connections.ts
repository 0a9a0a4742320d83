// A business's connections as the integration functions read and change them: the caller's
// place in the business, the answer of one connection, and the rows of
// private.integration_connections.
import type pg from 'pg';
import { ApiError } from '../errors.js';
import type { AuthContext } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import { person_in } from '../company/members.js';
import { company_transaction, refused, type FunctionRequest } from '../company/request.js';
import { NO_ACCESS, type CompanyRole } from '../company/rights.js';
import { PROVIDERS, type IntegrationSettings, type Provider } from './provider_access.js';

export const SIGN_IN_FOR_CONNECTIONS = 'Sign in to connect outside business services.';
export const READ_ONLY_CONNECTIONS = 'Read only access does not show business connections. Ask an owner or admin.';
export const MANAGERS_ONLY = 'Connecting accounts requires Owner or Administrator access.';

export interface IntegrationServices {
  /** The provider service; null when this deployment has none (providers are not configured). */
  providers: IntegrationSettings | null;
  /** The address of this service as the browser reaches it. */
  public_url: string;
}

export interface ConnectionRow {
  provider: Provider;
  status: 'connected' | 'error' | 'pending';
  sync_state: string | null;
  account_label: string;
  first_synced_at: Date | null;
  last_synced_at: Date | null;
  last_sync_attempt_at: Date | null;
  last_sync_summary: { note?: string; hasMore?: boolean } | null;
  sync_needs_attention: boolean;
  waiting_records: { module: string; id: string }[];
  waiting_record_count: number;
  credential: string | null;
}

export const not_available = (message: string) => new ApiError(409, 'conflict', message);

const iso = (at: Date | null) => (at ? at.toISOString() : null);

/** One connection as the page reads it; a provider without a row has no status. */
export function connection_json(provider: Provider, row: ConnectionRow | undefined, services: IntegrationServices) {
  return {
    provider,
    configured: provider === 'website' || services.providers !== null,
    status: row?.status ?? null,
    syncState: row?.sync_state ?? null,
    accountLabel: row?.account_label ?? '',
    firstSyncedAt: iso(row?.first_synced_at ?? null),
    lastSyncedAt: iso(row?.last_synced_at ?? null),
    lastSyncAttemptAt: iso(row?.last_sync_attempt_at ?? null),
    lastSyncSummary: row?.last_sync_summary
      ? { note: row.last_sync_summary.note ?? '', hasMore: row.last_sync_summary.hasMore === true }
      : null,
    syncNeedsAttention: row?.sync_needs_attention ?? false,
    waitingRecordCount: row?.waiting_record_count ?? 0,
    waitingRecords: (row?.waiting_records ?? []).slice(0, 20),
  };
}

export async function connections_of(
  client: pg.ClientBase,
  workspace_id: string,
): Promise<Map<Provider, ConnectionRow>> {
  const found = await client.query<ConnectionRow>(
    'SELECT * FROM private.integration_connections WHERE workspace_id = $1',
    [workspace_id],
  );
  return new Map(found.rows.map((row) => [row.provider, row]));
}

export const all_connections = (rows: Map<Provider, ConnectionRow>, services: IntegrationServices) =>
  PROVIDERS.map((provider) => connection_json(provider, rows.get(provider), services));

/**
 * Runs work in one transaction for a member of the business with at least the given role;
 * answers the caller's role beside the work's result.
 */
export function as_member<T>(
  ctx: AuthContext,
  request: FunctionRequest,
  claims: AccessClaims,
  workspace_id: string,
  least: 'member' | 'admin',
  work: (client: pg.PoolClient, role: CompanyRole) => Promise<T>,
): Promise<T> {
  return company_transaction(ctx, request, claims, async (client) => {
    const place = await person_in(client, workspace_id, claims.sub);
    if (!place) throw refused(NO_ACCESS);
    if (place.role === 'viewer') throw refused(READ_ONLY_CONNECTIONS);
    if (least === 'admin' && place.role !== 'owner' && place.role !== 'admin') throw refused(MANAGERS_ONLY);
    return work(client, place.role);
  });
}
