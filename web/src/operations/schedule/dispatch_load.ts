// What the dispatch board reads: the business's appointments, work orders and jobs, together.
import { parse_record_data } from '../../data/catalogue';
import { list_module_records } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import type { Appointment } from './appointments';
import { crew_choices, ready_work_orders, type WorkOrderRecord } from './dispatch';
import { find_crew_overlaps, type CrewOverlap } from './appointments';

export interface DispatchData {
  appointments: Appointment[];
  records: ReadonlyMap<string, ModuleRecord>;
  workOrders: WorkOrderRecord[];
  jobs: WorkOrderRecord[];
  overlaps: CrewOverlap[];
  conflicted: ReadonlySet<string>;
  crews: string[];
  ready: WorkOrderRecord[];
}

const parsed = (records: readonly ModuleRecord[]) =>
  records.map((record) => ({ id: record.id, data: parse_record_data(record.data_json) }));

/** The board's data with what is worked out once per load: overlaps, crews, ready work. */
export function dispatch_data(
  calendar: readonly ModuleRecord[],
  work_orders: readonly ModuleRecord[],
  jobs: readonly ModuleRecord[],
): DispatchData {
  const appointments = parsed(calendar);
  const orders = parsed(work_orders);
  const overlaps = find_crew_overlaps(appointments);
  const conflicted = new Set(overlaps.flatMap((pair) => [pair.first_id, pair.second_id]));
  return {
    appointments,
    records: new Map(calendar.map((record) => [record.id, record])),
    workOrders: orders,
    jobs: parsed(jobs),
    overlaps,
    conflicted,
    crews: crew_choices(appointments),
    ready: ready_work_orders(appointments, orders),
  };
}

export async function load_dispatch_data(workspace_id: string): Promise<DispatchData> {
  const [calendar, work_orders, jobs] = await Promise.all([
    list_module_records(workspace_id, 'calendar'),
    list_module_records(workspace_id, 'work-orders'),
    list_module_records(workspace_id, 'jobs'),
  ]);
  return dispatch_data(calendar, work_orders, jobs);
}
