// A table in the form the import worker hands it to the page: every cell text joined into one
// text, with the lengths, lines and cell counts in number arrays whose buffers are handed over, so
// that the reply is copied as a few large values instead of a value for every cell and row.
import { new_prefixed_ids } from '../../data/ids';
import type { SheetRow, SheetTable } from './sheet_table';

export interface PackedTable {
  headers: string[];
  /** Every row's cell texts, one after another. */
  text: string;
  /** The length of each cell text, in the order of `text`. */
  lengths: Uint32Array;
  /** For each row, its line and the number of its cells. */
  rows: Uint32Array;
}

/** The worker's reply: the visible worksheets, each a packed table or the sentence that refused it. */
export type WorkbookReply =
  { sheets: ({ name: string; packed: PackedTable } | { name: string; error: string })[] } | { error: string };

/**
 * What the worker posts once its script has run, before any workbook: it is ready to read one. A
 * page may start the worker ahead of the file and needs nothing of this; it only tells that the
 * start is over.
 */
export interface WorkerReady {
  ready: true;
}

export const WORKER_READY: WorkerReady = { ready: true };

/** Whether a message from the worker is its ready note rather than a reply. */
export function is_worker_ready(data: unknown): boolean {
  return typeof data === 'object' && data !== null && (data as Record<string, unknown>).ready === true;
}

/** The table packed, with the buffers to hand over with it. */
export function pack_table(table: SheetTable): { packed: PackedTable; transfer: ArrayBuffer[] } {
  const table_rows = table.rows;
  let count = 0;
  for (let r = 0; r < table_rows.length; r += 1) count += table_rows[r].values.length;
  const lengths = new Uint32Array(count);
  const rows = new Uint32Array(table_rows.length * 2);
  // Each row's texts joined, then the rows: the engine copies the texts natively, and a table of
  // one-byte texts stays a one-byte text, half the size to hand over.
  const row_texts = new Array<string>(table_rows.length);
  let k = 0;
  for (let r = 0; r < table_rows.length; r += 1) {
    const { line, values } = table_rows[r];
    rows[r * 2] = line;
    rows[r * 2 + 1] = values.length;
    for (let c = 0; c < values.length; c += 1) {
      lengths[k] = values[c].length;
      k += 1;
    }
    row_texts[r] = values.join('');
  }
  return {
    packed: { headers: table.headers, text: row_texts.join(''), lengths, rows },
    transfer: [lengths.buffer, rows.buffer],
  };
}

/** Whether a value has the form of a packed table (its texts are checked as it is unpacked). */
export function is_packed_table(value: unknown): value is PackedTable {
  if (typeof value !== 'object' || value === null) return false;
  const fields = value as Record<string, unknown>;
  return (
    Array.isArray(fields.headers) &&
    fields.headers.every((header) => typeof header === 'string') &&
    typeof fields.text === 'string' &&
    fields.lengths instanceof Uint32Array &&
    fields.rows instanceof Uint32Array &&
    fields.rows.length % 2 === 0
  );
}

/** The table of a packed one, each row with a new id; throws when the numbers do not fit the text. */
export function unpack_table(packed: PackedTable): SheetTable {
  const { text, lengths, rows: counts } = packed;
  const rows = new Array<SheetRow>(counts.length / 2);
  const ids = new_prefixed_ids('rec', rows.length);
  let at = 0;
  let k = 0;
  for (let r = 0; r < rows.length; r += 1) {
    const count = counts[r * 2 + 1];
    if (k + count > lengths.length) throw new Error('The packed table has more cells than lengths.');
    const values = new Array<string>(count);
    for (let c = 0; c < count; c += 1) {
      const end = at + lengths[k];
      values[c] = text.slice(at, end);
      at = end;
      k += 1;
    }
    rows[r] = { line: counts[r * 2], values, id: ids[r] };
  }
  if (k !== lengths.length || at !== text.length) throw new Error('The packed table does not match its text.');
  return { headers: packed.headers, rows };
}
