// What the dispatch board reads for one day: that day's appointments, the open work orders, and
// of the rest of the schedule only what the board shows of it (the crews, the appointments that
// need rescheduling, which open work orders are booked), each asked of the store on its own.
import { parse_record_data } from '../../data/catalogue';
import {
  find_appointments_between,
  find_appointments_with_status,
  find_linked_work_orders,
  find_module_records,
  list_appointment_crews,
  list_records_not_in_status,
} from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { NEEDS_RESCHEDULING, field, find_crew_overlaps, type Appointment, type CrewOverlap } from './appointments';
import {
  CLOSED_WORK_ORDER_STATUSES,
  open_work_orders,
  sorted_crews,
  unbooked_work_orders,
  work_order_defaults,
  type WorkOrderRecord,
} from './dispatch';

export interface DispatchData {
  /** The day read. */
  date: string;
  /** The appointments of that day. */
  appointments: Appointment[];
  records: ReadonlyMap<string, ModuleRecord>;
  /** The open work orders, in the order of their list. */
  workOrders: WorkOrderRecord[];
  /** The crew overlaps of that day. */
  overlaps: CrewOverlap[];
  conflicted: ReadonlySet<string>;
  /** The crews of all appointments, on any day. */
  crews: string[];
  /** The appointments of any day that need rescheduling. */
  waiting: Appointment[];
  /** The open work orders that no appointment links. */
  ready: WorkOrderRecord[];
}

export const parsed_records = (records: readonly ModuleRecord[]): Appointment[] =>
  records.map((record) => ({ id: record.id, data: parse_record_data(record.data_json) }));

/** The board's data of one day with what is worked out once per load. */
export function dispatch_data(
  date: string,
  calendar: readonly ModuleRecord[],
  work_orders: readonly ModuleRecord[],
  crews: readonly string[],
  booked: ReadonlySet<string>,
  waiting: readonly ModuleRecord[],
): DispatchData {
  const appointments = parsed_records(calendar).filter((item) => field(item.data, 'date') === date);
  const orders = open_work_orders(parsed_records(work_orders));
  const overlaps = find_crew_overlaps(appointments);
  const conflicted = new Set(overlaps.flatMap((pair) => [pair.first_id, pair.second_id]));
  return {
    date,
    appointments,
    records: new Map(calendar.map((record) => [record.id, record])),
    workOrders: orders,
    overlaps,
    conflicted,
    crews: sorted_crews(crews),
    waiting: parsed_records(waiting),
    ready: unbooked_work_orders(booked, orders),
  };
}

export async function load_dispatch_data(workspace_id: string, date: string): Promise<DispatchData> {
  const read_orders = list_records_not_in_status(workspace_id, 'work-orders', [...CLOSED_WORK_ORDER_STATUSES]);
  const [calendar, work_orders, crews, booked, waiting] = await Promise.all([
    find_appointments_between(workspace_id, date, date),
    read_orders,
    list_appointment_crews(workspace_id),
    read_orders.then((orders) =>
      find_linked_work_orders(
        workspace_id,
        orders.map((order) => order.id),
      ),
    ),
    find_appointments_with_status(workspace_id, NEEDS_RESCHEDULING),
  ]);
  return dispatch_data(date, calendar, work_orders, crews, booked, waiting);
}

/** What an appointment takes from a work order, with the job it names read from the store. */
export async function load_work_order_defaults(workspace_id: string, order: WorkOrderRecord): Promise<RecordData> {
  const id = [field(order.data, 'source_job_id'), field(order.data, 'job_id')].find((text) => text.trim() !== '');
  const number = field(order.data, 'job');
  const wanted: Record<string, string>[] = [];
  if (id !== undefined) wanted.push({ id });
  if (number !== '') wanted.push({ number });
  const jobs = wanted.length > 0 ? parsed_records(await find_module_records(workspace_id, 'jobs', wanted)) : [];
  return work_order_defaults(order, jobs);
}
