// The hosted route service: asks for the best order of a day's stops, then writes that
// order into the stops one by one, each against its data as loaded.
import { hosted_backend_config, hosted_function_url, hosted_json_request, text_field } from '../../account/hosted';
import { update_module_record, to_json_text } from '../../data/store';
import { type Appointment, field } from './appointments';

export const ROUTE_NOT_CONFIGURED = 'Google route optimization is not configured for this build.';
export const ROUTE_TOO_FEW_STOPS = 'Add at least two addressed stops before optimizing.';
export const ROUTE_NEEDS_SIGN_IN = 'Sign in to optimize a route with Google.';
export const ROUTE_ORDER_NOT_SAVED =
  'The optimized route could not be fully saved. Check the current stop order before dispatching, then retry.';

export interface RouteServiceConfig {
  url: string;
  key: string;
}

export interface OptimizedRoute {
  orderedStopIds: unknown;
  distanceMeters: number;
  durationMinutes: number;
}

/** The route service of this build: empty when the hosted backend is not configured. */
export function route_service_config(): RouteServiceConfig {
  const config = hosted_backend_config();
  return {
    url: config.baseUrl === '' ? '' : hosted_function_url('route-planning-api', config),
    key: config.publishableKey,
  };
}

export function is_route_service_configured(config = route_service_config()): boolean {
  return config.url !== '' && config.key !== '';
}

/** Asks the route service for the best order of the stops. */
export async function optimize_route(
  workspace_id: string,
  stops: readonly Appointment[],
  access_token: string | null,
  config = route_service_config(),
): Promise<OptimizedRoute> {
  if (!is_route_service_configured(config)) throw new Error(ROUTE_NOT_CONFIGURED);
  if (stops.length < 2) throw new Error(ROUTE_TOO_FEW_STOPS);
  if (!access_token) throw new Error(ROUTE_NEEDS_SIGN_IN);
  const answer = await hosted_json_request(`${config.url}/v1/routes/optimize`, {
    method: 'POST',
    headers: { apikey: config.key, Authorization: `Bearer ${access_token}`, 'Content-Type': 'application/json' },
    body: {
      workspaceId: workspace_id,
      stops: stops.map((stop) => ({ id: stop.id, address: field(stop.data, 'address').trim() })),
    },
  });
  const data = (answer.json && answer.data && typeof answer.data === 'object' ? answer.data : {}) as Record<
    string,
    unknown
  >;
  if (!answer.ok)
    throw new Error(text_field(data, 'message') || `Google route optimization failed (${answer.status}).`);
  return {
    orderedStopIds: data.orderedStopIds,
    distanceMeters: Number(data.distanceMeters) || 0,
    durationMinutes: Number(data.durationMinutes) || 0,
  };
}

/** The ids as the stops in a new order, or null unless they are exactly the stops once each. */
export function ordered_stops(stops: readonly Appointment[], ordered_ids: unknown): Appointment[] | null {
  if (!Array.isArray(ordered_ids) || ordered_ids.length !== stops.length) return null;
  const by_id = new Map(stops.map((stop) => [stop.id, stop]));
  const seen = new Set<string>();
  const out: Appointment[] = [];
  for (const id of ordered_ids) {
    if (typeof id !== 'string' || seen.has(id) || !by_id.has(id)) return null;
    seen.add(id);
    out.push(by_id.get(id) as Appointment);
  }
  return out;
}

/** Writes each stop's place in the route ("1" upward), in turn, against its data as loaded. */
export async function write_route_order(stops: readonly Appointment[]): Promise<void> {
  for (const [position, stop] of stops.entries()) {
    await update_module_record(stop.id, { ...stop.data, route_order: String(position + 1) }, to_json_text(stop.data));
  }
}

/** Writes the order the service answered; an answer that is not the stops once each writes nothing. */
export async function save_route_order(stops: readonly Appointment[], ordered_ids: unknown): Promise<void> {
  const ordered = ordered_stops(stops, ordered_ids);
  if (!ordered) throw new Error(ROUTE_ORDER_NOT_SAVED);
  await write_route_order(ordered);
}

/** "Google optimized <n> stops · <miles> mi · <minutes> min." */
export function optimized_notice(count: number, route: OptimizedRoute): string {
  return `Google optimized ${count} stops · ${Math.round(route.distanceMeters / 1609.344)} mi · ${route.durationMinutes} min.`;
}
