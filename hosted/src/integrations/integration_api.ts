// /functions/v1/integration-api/…: a business's outside connections.
//   GET    v1/integrations?workspaceId=      {currentRole, connections} (members)
//   POST   v1/integrations/website/key       {workspaceId} -> {endpoint, formKey}: a new lead-form key
//                                            (the old one stops working); owners and admins
//   DELETE v1/integrations/website/key       {workspaceId} -> {}: the lead form disconnected
//   POST   v1/integrations/oauth/start       {workspaceId, provider} -> {authorizationUrl}
//   GET    v1/onboarding?workspaceId=        {customers, products, firstTask?} (members)
//   GET    v1/integrations/oauth/callback    where the provider sends the browser back (no sign-in:
//                                            the signed, single-use state names who asked)
import { randomBytes } from 'node:crypto';
import type { AuthContext } from '../auth/context.js';
import { ApiError } from '../errors.js';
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
import {
  SIGN_IN_FOR_CONNECTIONS,
  all_connections,
  as_member,
  connections_of,
  not_available,
  type IntegrationServices,
} from './connections.js';
import {
  is_oauth_provider,
  provider_post,
  read_state,
  seal,
  sha256_hex,
  sign_state,
  type OAuthProvider,
} from './provider_access.js';

export const LEAD_FORM_PATH = '/functions/v1/lead-form';
export const OAUTH_CALLBACK_PATH = '/functions/v1/integration-api/v1/integrations/oauth/callback';
export const STATE_REFUSED = 'This authorization is not valid or was already used. Start the connection again.';
export const NOT_CONFIGURED = 'This connection is not available yet.';
const STATE_LIFETIME_MS = 15 * 60 * 1000;

function provider_in(fields: Record<string, unknown>): OAuthProvider {
  const provider = fields.provider;
  if (!is_oauth_provider(provider)) throw bad_request('Choose a provider to connect.');
  return provider;
}

async function list(ctx: AuthContext, request: FunctionRequest, services: IntegrationServices): Promise<Answer> {
  const claims = signed_in(request, SIGN_IN_FOR_CONNECTIONS);
  const business = workspace_id(request.params.get('workspaceId'));
  return as_member(ctx, request, claims, business, 'member', async (client, role) =>
    json_answer(200, {
      currentRole: role,
      connections: all_connections(await connections_of(client, business), services),
    }),
  );
}

async function onboarding(ctx: AuthContext, request: FunctionRequest): Promise<Answer> {
  const claims = signed_in(request, SIGN_IN_FOR_CONNECTIONS);
  const business = workspace_id(request.params.get('workspaceId'));
  return as_member(ctx, request, claims, business, 'member', async (client) => {
    const found = await client.query<{ status: unknown }>('SELECT private.onboarding_status($1) AS status', [business]);
    return json_answer(200, found.rows[0].status);
  });
}

async function website_key(ctx: AuthContext, request: FunctionRequest, services: IntegrationServices): Promise<Answer> {
  const claims = signed_in(request, SIGN_IN_FOR_CONNECTIONS);
  const business = workspace_id(text_in(body_fields(request), 'workspaceId'));
  return as_member(ctx, request, claims, business, 'admin', async (client) => {
    if (request.method === 'DELETE') {
      await client.query(
        "DELETE FROM private.integration_connections WHERE workspace_id = $1 AND provider = 'website'",
        [business],
      );
      return json_answer(200, {});
    }
    const form_key = `olf_${randomBytes(24).toString('base64url')}`;
    await client.query(
      `INSERT INTO private.integration_connections (workspace_id, provider, status, account_label, credential_hash)
       VALUES ($1, 'website', 'connected', 'Website lead form', $2)
       ON CONFLICT (workspace_id, provider) DO UPDATE
       SET status = 'connected', credential_hash = EXCLUDED.credential_hash, updated_at = now()`,
      [business, sha256_hex(form_key)],
    );
    return json_answer(200, { endpoint: `${services.public_url}${LEAD_FORM_PATH}`, formKey: form_key });
  });
}

async function oauth_start(ctx: AuthContext, request: FunctionRequest, services: IntegrationServices): Promise<Answer> {
  const claims = signed_in(request, SIGN_IN_FOR_CONNECTIONS);
  const fields = body_fields(request);
  const business = workspace_id(text_in(fields, 'workspaceId'));
  const provider = provider_in(fields);
  return as_member(ctx, request, claims, business, 'admin', async (client) => {
    const settings = services.providers;
    if (!settings) throw not_available(NOT_CONFIGURED);
    const nonce = randomBytes(24).toString('base64url');
    await client.query(
      `INSERT INTO private.integration_oauth_states (nonce_hash, workspace_id, provider, user_id, expires_at)
       VALUES ($1, $2, $3, $4, $5)`,
      [sha256_hex(nonce), business, provider, claims.sub, new Date(request.now_ms + STATE_LIFETIME_MS)],
    );
    // A connection being authorised shows as such; one that exists keeps its state until the
    // provider answers.
    await client.query(
      `INSERT INTO private.integration_connections (workspace_id, provider, status) VALUES ($1, $2, 'pending')
       ON CONFLICT (workspace_id, provider) DO NOTHING`,
      [business, provider],
    );
    const url = new URL('/authorize', settings.url);
    url.searchParams.set('provider', provider);
    url.searchParams.set(
      'state',
      sign_state(settings, { nonce, user_id: claims.sub, workspace_id: business, provider }),
    );
    url.searchParams.set('redirect_uri', `${services.public_url}${OAUTH_CALLBACK_PATH}`);
    return json_answer(200, { authorizationUrl: url.toString() });
  });
}

/**
 * The provider's answer to an authorisation, brought by the browser: the state must be one this
 * service signed, not expired and not used before. An approval is exchanged for the account's
 * token (stored sealed); the browser goes back to the business's connections either way.
 */
export async function oauth_callback(
  ctx: AuthContext,
  services: IntegrationServices,
  params: URLSearchParams,
  tenant: string,
): Promise<Answer> {
  const settings = services.providers;
  if (!settings) throw not_available(NOT_CONFIGURED);
  const state = read_state(settings, params.get('state') ?? '');
  if (!state) throw new ApiError(400, 'validation_failed', STATE_REFUSED);
  const now_ms = ctx.clock.now_ms();
  const spec = { role: 'ostrabel_team' as const, claims: null, tenant, now_ms };
  const taken = await ctx.db.transaction(spec, (client) =>
    client.query(
      `UPDATE private.integration_oauth_states SET used_at = $5
       WHERE nonce_hash = $1 AND user_id = $2 AND workspace_id = $3 AND provider = $4 AND used_at IS NULL
         AND expires_at > $5
       RETURNING 1`,
      [sha256_hex(state.nonce), state.user_id, state.workspace_id, state.provider, new Date(now_ms)],
    ),
  );
  if (taken.rowCount !== 1) throw new ApiError(400, 'validation_failed', STATE_REFUSED);
  const site = ctx.site_urls[0] ?? `${services.public_url}/`;
  const back = (outcome: string) => {
    const url = new URL(site);
    url.searchParams.set('view', 'businesses');
    url.searchParams.set('connection', state.provider);
    url.searchParams.set('outcome', outcome);
    return { status: 303, headers: { Location: url.toString() }, body: null };
  };
  const code = params.get('code');
  if (!code) {
    await ctx.db.transaction(spec, (client) =>
      client.query(
        "DELETE FROM private.integration_connections WHERE workspace_id = $1 AND provider = $2 AND status = 'pending'",
        [state.workspace_id, state.provider],
      ),
    );
    return back('denied');
  }
  let grant: { access_token?: unknown; account_label?: unknown; test_mode?: unknown };
  try {
    grant = await provider_post(settings, '/token', { provider: state.provider, code });
  } catch {
    return back('failed');
  }
  if (typeof grant.access_token !== 'string' || grant.access_token === '') return back('failed');
  const label = typeof grant.account_label === 'string' ? grant.account_label.slice(0, 200) : '';
  await ctx.db.transaction(spec, (client) =>
    client.query(
      `INSERT INTO private.integration_connections (workspace_id, provider, status, account_label, credential, test_mode)
       VALUES ($1, $2, 'connected', $3, $4, $5)
       ON CONFLICT (workspace_id, provider) DO UPDATE
       SET status = 'connected', sync_state = NULL, account_label = EXCLUDED.account_label,
           credential = EXCLUDED.credential, test_mode = EXCLUDED.test_mode, sync_needs_attention = false,
           updated_at = now()`,
      [
        state.workspace_id,
        state.provider,
        label,
        seal(settings, grant.access_token as string),
        grant.test_mode === true,
      ],
    ),
  );
  return back('connected');
}

export async function integration_api(
  ctx: AuthContext,
  request: FunctionRequest,
  own_path: string,
  services: IntegrationServices,
): Promise<Answer> {
  const route = `${request.method} ${own_path}`;
  if (route === 'GET v1/integrations') return list(ctx, request, services);
  if (route === 'GET v1/onboarding') return onboarding(ctx, request);
  if (route === 'POST v1/integrations/website/key' || route === 'DELETE v1/integrations/website/key')
    return website_key(ctx, request, services);
  if (route === 'POST v1/integrations/oauth/start') return oauth_start(ctx, request, services);
  throw not_found('This integration route is not available.');
}
