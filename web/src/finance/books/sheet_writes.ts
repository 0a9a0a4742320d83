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

/**
 * The sheet's cell writes, one row at a time: a write waits for the row's write before it, and
 * compares with the row's text as this page last wrote it, as long as the sheet lists the row
 * with a text of this page's own writes (the one before them, or one it wrote); a row the sheet
 * read afresh with another text is compared with that. So leaving a second cell of a row while
 * the first cell's save is being written saves it after the first, instead of being refused as
 * a change made elsewhere.
 */
export class BookkeepingRowWrites {
  private readonly written = new Map<string, { texts: Set<string>; last: string }>();
  private readonly queues = new Map<string, Promise<unknown>>();

  /**
   * Writes the row's pending copy as `pending()` reads it once the writes before have ended
   * (nothing when there is none then). Answers the data and text now stored, or null.
   */
  write(
    id: string,
    listed_text: string,
    pending: () => RecordData | undefined,
  ): Promise<{ data: RecordData; data_json: string } | null> {
    const run = async () => {
      const copy = pending();
      if (!copy) return null;
      const own = this.written.get(id);
      const known = own?.texts.has(listed_text) ? own : { texts: new Set([listed_text]), last: listed_text };
      const saved = await save_bookkeeping_row(id, copy, known.last);
      known.texts.add(saved.data_json);
      this.written.set(id, { texts: known.texts, last: saved.data_json });
      return saved;
    };
    const before = this.queues.get(id) ?? Promise.resolve();
    const result = before.then(run, run);
    const settled = result.catch(() => undefined);
    this.queues.set(id, settled);
    void settled.then(() => {
      if (this.queues.get(id) === settled) this.queues.delete(id);
    });
    return result;
  }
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
