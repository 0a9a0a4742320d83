// The day's dispatch board: its view per business, the appointments and stops of a day, the
// work orders still to place, and the links that open directions in the map service.
import type { RecordData } from '../../data/types';
import { local_date_text } from '../local_date';
import {
  type Appointment,
  crew_key,
  crew_text,
  field,
  folded_status,
  is_calendar_date,
  is_excluded_status,
  sort_by_route_order,
} from './appointments';

export const MAX_ROUTE_STOPS = 10;
export const DISPATCH_VIEW_PREFIX = 'ostrabel.dispatchView.';
const MAPS_DIRECTIONS = 'https://www.google.com/maps/dir/';
const MAPS_SEARCH = 'https://www.google.com/maps/search/';

export interface DispatchView {
  date: string;
  crewFilter: string;
}

/** The board's stored day and crew; a day that is not a real date opens today. */
export function read_dispatch_view(storage: Storage, workspace_id: string, today = new Date()): DispatchView {
  let stored: unknown = null;
  try {
    stored = JSON.parse(storage.getItem(DISPATCH_VIEW_PREFIX + workspace_id) ?? 'null');
  } catch {
    stored = null;
  }
  const view = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
  const date = typeof view.date === 'string' && is_calendar_date(view.date) ? view.date : local_date_text(today);
  return { date, crewFilter: typeof view.crewFilter === 'string' ? view.crewFilter : '' };
}

export function write_dispatch_view(storage: Storage, workspace_id: string, view: DispatchView): void {
  try {
    storage.setItem(DISPATCH_VIEW_PREFIX + workspace_id, JSON.stringify(view));
  } catch {
    // The board still works; it opens on today next time.
  }
}

/** The appointments of a day (of one crew, matched exactly, when given) in route order. */
export function day_board(appointments: readonly Appointment[], date: string, crew: string): Appointment[] {
  return sort_by_route_order(
    appointments.filter((item) => field(item.data, 'date') === date && (crew === '' || crew_text(item.data) === crew)),
  );
}

/** What some rules read of an appointment: its data alone. */
export interface AppointmentFields {
  readonly data: RecordData;
}

/** The distinct crews of all appointments, sorted. */
export function crew_choices(appointments: readonly AppointmentFields[]): string[] {
  return sorted_crews(appointments.map((item) => crew_text(item.data)));
}

/** Crews once each, without the empty one, in the order of the crew filter. */
export function sorted_crews(crews: readonly string[]): string[] {
  return [...new Set(crews)].filter((crew) => crew !== '').sort((a, b) => a.localeCompare(b));
}

/** The addressed, active appointments of a day in route order (of one crew when given). */
export function day_route_stops(appointments: readonly Appointment[], date: string, crew: string): Appointment[] {
  const wanted = crew.trim().toLowerCase();
  return sort_by_route_order(
    appointments.filter(
      (item) =>
        field(item.data, 'date') === date &&
        field(item.data, 'address').trim() !== '' &&
        !is_excluded_status(item.data) &&
        (wanted === '' || crew_key(item.data) === wanted),
    ),
  );
}

/** The stops with one moved a place up (-1) or down (+1) and all renumbered; null at the ends. */
export function swap_route_stops(stops: readonly Appointment[], index: number, step: 1 | -1): Appointment[] | null {
  const other = index + step;
  if (index < 0 || other < 0 || index >= stops.length || other >= stops.length) return null;
  const next = [...stops];
  [next[index], next[other]] = [next[other], next[index]];
  return next.map((stop, position) => ({ id: stop.id, data: { ...stop.data, route_order: String(position + 1) } }));
}

function query(values: readonly [string, string][]): string {
  return values.map(([key, value]) => `${key}=${encodeURIComponent(value)}`).join('&');
}

/** Directions through the first ten addresses; null without any. */
export function directions_link(stops: readonly Appointment[]): string | null {
  const addresses = stops
    .map((stop) => field(stop.data, 'address').trim())
    .filter((address) => address !== '')
    .slice(0, MAX_ROUTE_STOPS);
  if (addresses.length === 0) return null;
  const values: [string, string][] = [['api', '1']];
  if (addresses.length > 1) values.push(['origin', addresses[0]]);
  values.push(['destination', addresses[addresses.length - 1]]);
  if (addresses.length > 2) values.push(['waypoints', addresses.slice(1, -1).join('|')]);
  values.push(['travelmode', 'driving']);
  return `${MAPS_DIRECTIONS}?${query(values)}`;
}

/** A map search for one address. */
export function map_search_link(address: string): string {
  return `${MAPS_SEARCH}?${query([
    ['api', '1'],
    ['query', address],
  ])}`;
}

export interface WorkOrderRecord {
  readonly id: string;
  readonly data: RecordData;
}

/** The statuses (trimmed, lower-case) of work orders that are no longer open. */
export const CLOSED_WORK_ORDER_STATUSES: ReadonlySet<string> = new Set([
  'completed',
  'closed',
  'cancelled',
  'canceled',
]);

/** The work orders that are still open. */
export function open_work_orders(work_orders: readonly WorkOrderRecord[]): WorkOrderRecord[] {
  return work_orders.filter((order) => !CLOSED_WORK_ORDER_STATUSES.has(folded_status(order.data)));
}

/** The open work orders whose id is not among `booked`. */
export function unbooked_work_orders(
  booked: ReadonlySet<string>,
  work_orders: readonly WorkOrderRecord[],
): WorkOrderRecord[] {
  return open_work_orders(work_orders).filter((order) => !booked.has(order.id));
}

/** Work orders that no appointment links and that are still open. */
export function ready_work_orders(
  appointments: readonly AppointmentFields[],
  work_orders: readonly WorkOrderRecord[],
): WorkOrderRecord[] {
  const linked = new Set(appointments.map((item) => field(item.data, 'work_order_id')).filter((id) => id !== ''));
  return unbooked_work_orders(linked, work_orders);
}

function first_filled(...values: string[]): string {
  return values.find((value) => value.trim() !== '') ?? '';
}

/** The job of a work order: by its linked id, else by its job number. */
export function job_of_work_order(order: RecordData, jobs: readonly WorkOrderRecord[]): WorkOrderRecord | null {
  const id = first_filled(field(order, 'source_job_id'), field(order, 'job_id'));
  const number = field(order, 'job');
  return (
    (id !== '' ? jobs.find((job) => job.id === id) : undefined) ??
    (number !== '' ? jobs.find((job) => field(job.data, 'number') === number) : undefined) ??
    null
  );
}

/** What an appointment takes from the work order it is booked for. */
export function work_order_defaults(order: WorkOrderRecord, jobs: readonly WorkOrderRecord[]): RecordData {
  const data = order.data;
  const job = job_of_work_order(data, jobs);
  const job_data = job?.data ?? {};
  const title = [field(data, 'number'), field(data, 'customer')].filter((part) => part.trim() !== '').join(' · ');
  return {
    event: title || 'Service visit',
    related_to: first_filled(field(data, 'job'), field(data, 'customer')),
    customer: first_filled(field(data, 'customer'), field(job_data, 'customer')),
    address: first_filled(field(data, 'address'), field(job_data, 'location')),
    crew: first_filled(field(data, 'technician'), field(job_data, 'crew')),
    work_order_id: order.id,
    job_id: first_filled(field(data, 'source_job_id'), field(data, 'job_id'), job?.id ?? ''),
    notes: field(data, 'notes'),
  };
}

/** "<number, else Work order> · <customer, else job, else No customer>". */
export function work_order_label(data: RecordData): string {
  return `${field(data, 'number') || 'Work order'} · ${first_filled(field(data, 'customer'), field(data, 'job')) || 'No customer'}`;
}
