// The route buttons of the board: a manual move of one stop, and the hosted optimization with
// the notices that tell the user what was and was not written.
import { current_session } from '../../account/session/operations';
import { failure_message } from '../../ui/failure_message';
import type { Appointment } from './appointments';
import { swap_route_stops } from './dispatch';
import {
  ROUTE_ORDER_NOT_SAVED,
  optimize_route,
  optimized_notice,
  ordered_stops,
  write_route_order,
} from './route_service';

export const OPTIMIZE_UNAVAILABLE = 'Google route optimization was unavailable. Your manual route order is unchanged.';
export const ROUTE_NOT_RELOADED =
  'The route could not be saved or reloaded. Reopen Scheduling and check the order before dispatching.';

/** Moves one stop and writes every stop's new place, each against its data as loaded. */
export async function run_reorder(stops: readonly Appointment[], index: number, step: 1 | -1): Promise<void> {
  const moved = swap_route_stops(stops, index, step);
  if (!moved) return;
  const by_id = new Map(stops.map((stop) => [stop.id, stop]));
  await write_route_order(moved.map((stop) => by_id.get(stop.id) as Appointment));
}

async function access_token(): Promise<string | null> {
  try {
    return (await current_session())?.access_token ?? null;
  } catch {
    return null;
  }
}

/** Optimizes and writes the day's route; answers the notice to show. */
export async function run_optimize(
  workspace_id: string,
  stops: readonly Appointment[],
  reload: () => Promise<boolean>,
): Promise<string> {
  let route;
  try {
    route = await optimize_route(workspace_id, stops, await access_token());
  } catch (failure) {
    return failure_message(failure, OPTIMIZE_UNAVAILABLE);
  }
  try {
    const ordered = ordered_stops(stops, route.orderedStopIds);
    if (!ordered) throw new Error(ROUTE_ORDER_NOT_SAVED);
    await write_route_order(ordered);
  } catch {
    return (await reload()) ? ROUTE_ORDER_NOT_SAVED : ROUTE_NOT_RELOADED;
  }
  await reload();
  return optimized_notice(stops.length, route);
}
