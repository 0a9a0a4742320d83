// The bookkeeping sheet's writes: a cell edit saved by compare-and-swap, new rows, deletions
// and the CSV import as one batch. The sheet runs no workflow after them.
import {
  create_module_record,
  delete_module_record,
  insert_module_records,
  to_json_text,
  update_module_record,
} from '../../data/store';
import { local_date_text } from '../../data/catalogue';
import type { ModuleRecord, RecordData } from '../../data/types';
import { BOOKKEEPING_MODULE, new_bookkeeping_row, normalize_bookkeeping_row } from './books_rows';
import { bookkeeping_rows_from_csv } from './books_csv';

export const ROW_SAVE_FAILED_MESSAGE = 'This row could not be saved. Your draft is still on screen.';
export const DELETE_ROW_QUESTION = 'Delete this bookkeeping row?';
export const IMPORT_FAILED_MESSAGE = 'Import failed.';
export const SALES_ROW_TOOLTIP = 'Posted by Sales & checkout';

/**
 * Writes a row's pending copy, normalised, over the text the sheet last read or wrote for it;
 * fails with the store's record-changed message when the row was changed elsewhere in between.
 * Answers the data and text now stored.
 */
export async function save_bookkeeping_row(
  id: string,
  pending: RecordData,
  stored_text: string,
): Promise<{ data: RecordData; data_json: string }> {
  const data = normalize_bookkeeping_row(pending);
  await update_module_record(id, data, stored_text);
  return { data, data_json: to_json_text(data) };
}

/** Creates a hand-typed row of the type, dated by the local day of `now`. */
export function add_bookkeeping_row(
  workspace_id: string,
  type: 'Income' | 'Expense',
  now: Date = new Date(),
): Promise<ModuleRecord> {
  return create_module_record(workspace_id, BOOKKEEPING_MODULE, new_bookkeeping_row(type, local_date_text(now)));
}

export function delete_bookkeeping_row(id: string): Promise<void> {
  return delete_module_record(id);
}

/** Creates the rows of a CSV text, all or none; answers how many. Throws the message to show. */
export async function import_bookkeeping_csv(workspace_id: string, text: string): Promise<number> {
  const rows = bookkeeping_rows_from_csv(text);
  const created = await insert_module_records(workspace_id, BOOKKEEPING_MODULE, rows);
  return created.length;
}
