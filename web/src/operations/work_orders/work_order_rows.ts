// The rows of the work-orders table: each work order with its data parsed once and its search
// text, and the search over them.
import { parse_record_data } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { matches_work_order_search, work_order_search_text } from './work_order_rules';

export interface WorkOrderRow {
  record: ModuleRecord;
  data: RecordData;
  search_text: string;
}

export function to_work_order_row(record: ModuleRecord): WorkOrderRow {
  const data = parse_record_data(record.data_json);
  return { record, data, search_text: work_order_search_text(data) };
}

export function filter_work_order_rows(rows: readonly WorkOrderRow[], query: string): readonly WorkOrderRow[] {
  if (query.trim() === '') return rows;
  return rows.filter((row) => matches_work_order_search(row.search_text, query));
}

/** The list with the stored record in place of its row (first when new), or without it when gone. */
export function with_work_order(
  rows: readonly WorkOrderRow[],
  id: string,
  stored: ModuleRecord | null,
): readonly WorkOrderRow[] {
  const at = rows.findIndex((row) => row.record.id === id);
  if (!stored) return at < 0 ? rows : [...rows.slice(0, at), ...rows.slice(at + 1)];
  const row = to_work_order_row(stored);
  if (at < 0) return [row, ...rows];
  const next = rows.slice();
  next[at] = row;
  return next;
}
