// Splits the rows to import into batches of at most 200 rows and 120,000 bytes, the size of a
// batch being that of its JSON text as sent (`id` and `rows`, indented by one space).
import { utf8_length } from '../spreadsheet/parse_import_csv';
import type { RowData } from './row_check';

export interface ImportRow {
  id: string;
  data: RowData;
}

export interface ImportBatch {
  id: string;
  rows: ImportRow[];
}

export const BATCH_ROWS = 200;
export const BATCH_BYTES = 120_000;
export const BATCH_ROW_COUNT_MESSAGE = 'Choose between 1 and 10,000 distinct rows.';
export const ROW_TOO_LARGE_MESSAGE = 'One mapped row is too large to import. Shorten its fields and review again.';

/** The bytes a row adds inside a batch's `rows` list: its own text, every line indented by two more spaces. */
function row_bytes(row: ImportRow): number {
  const text = JSON.stringify({ id: row.id, data: row.data }, null, 1);
  let lines = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lines += 1;
  return utf8_length(text) + 2 * lines;
}

/** The bytes of a batch's text with no rows but the list's brackets and line ends around them. */
function frame_bytes(id: string): number {
  // {\n "id": "<id>",\n "rows": [\n<rows>\n ]\n}
  return utf8_length(JSON.stringify(id)) + '{\n "id": ,\n "rows": [\n\n ]\n}'.length;
}

export function split_import_batches(
  rows: readonly ImportRow[],
  new_id: () => string = () => crypto.randomUUID(),
): ImportBatch[] {
  if (rows.length < 1 || rows.length > 10_000 || new Set(rows.map((row) => row.id)).size !== rows.length) {
    throw new Error(BATCH_ROW_COUNT_MESSAGE);
  }
  const batches: ImportBatch[] = [];
  let current: ImportBatch | null = null;
  let size = 0;
  for (const row of rows) {
    const bytes = row_bytes(row);
    // Rows after the first are preceded by ",\n".
    if (current && (current.rows.length + 1 > BATCH_ROWS || size + 2 + bytes > BATCH_BYTES)) current = null;
    if (!current) {
      current = { id: new_id(), rows: [] };
      batches.push(current);
      size = frame_bytes(current.id) - 2;
    }
    current.rows.push(row);
    size += 2 + bytes;
    if (current.rows.length === 1 && size > BATCH_BYTES) throw new Error(ROW_TOO_LARGE_MESSAGE);
  }
  return batches;
}

/** The UTF-8 size of a batch's text as sent. */
export function batch_bytes(batch: ImportBatch): number {
  return utf8_length(JSON.stringify({ id: batch.id, rows: batch.rows }, null, 1));
}
