// What the owner dashboard's figures are computed from: for each module, the records that can
// count in them. Read from the store, a module may come narrowed to the records that can count
// (open tasks, unsettled invoices, invoices and quotes of the last weeks...) and records alike
// in every field read may come counted as one group; the rules of the figures are applied to
// whatever comes, so a whole module gives the same figures as its narrowed read.
import type { ModuleRecord } from '../../data/types';
import { read_records, type ReadRecord } from './readings';

export type RecordsByModule = Partial<Record<string, readonly ModuleRecord[]>>;

export interface DashboardInput {
  /** Tasks that may be open (grouped). */
  tasks: ReadRecord[];
  /** Invoices that may be unsettled. */
  invoices: ReadRecord[];
  /** Invoices that may have been created in the last 7 days. */
  recent_invoices: ReadRecord[];
  leads: ReadRecord[];
  /** Quotes that may have been created in the last 30 days. */
  quotes: ReadRecord[];
  pipeline: ReadRecord[];
  /** Appointments (grouped by day). */
  calendar: ReadRecord[];
  inventory: ReadRecord[];
  /** Work orders that may be open. */
  work_orders: ReadRecord[];
  /** Whether the business has any work order at all. */
  has_work_orders: boolean;
  /** Purchase orders that may be open. */
  purchase_orders: ReadRecord[];
}

/** The input of whole modules' records. */
export function input_of_records(records: RecordsByModule): DashboardInput {
  const invoices = read_records(records.invoices);
  return {
    tasks: read_records(records.tasks),
    invoices,
    recent_invoices: invoices,
    leads: read_records(records.leads),
    quotes: read_records(records.quotes),
    pipeline: read_records(records.pipeline),
    calendar: read_records(records.calendar),
    inventory: read_records(records.inventory),
    work_orders: read_records(records['work-orders']),
    has_work_orders: (records['work-orders'] ?? []).length > 0,
    purchase_orders: read_records(records['purchase-orders']),
  };
}
