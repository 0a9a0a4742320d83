// Turns a chosen file into tables: a CSV file on this thread, a workbook in a fresh worker per
// file that gets the bytes handed over (not copied) and is stopped when it answers or after
// 15 seconds, so a slow or hostile workbook never holds up the page. The import dialog may have
// the worker started ahead, while the user chooses the file (see `hold_spreadsheet_worker`).
import { parse_import_csv } from './parse_import_csv';
import { is_packed_table, is_worker_ready, unpack_table } from './packed_table';
import { IMPORT_LIMITS, type ReadSheet, type SheetTable } from './sheet_table';
import { SpareWorker, type SpreadsheetWorker } from './spare_worker';

export type { SpreadsheetWorker } from './spare_worker';

export const FILE_TOO_LARGE_MESSAGE = 'Use a file no larger than 10 MB (10,000,000 bytes).';
export const NOT_A_SPREADSHEET_MESSAGE = 'Choose an Excel .xlsx or CSV file. Save older .xls files as .xlsx first.';
export const WORKBOOK_TOO_SLOW_MESSAGE = 'This workbook took too long to read. Export the needed sheet as CSV.';
export const WORKBOOK_NOT_READ_MESSAGE = 'Could not read the workbook.';
export const WORKER_FAILED_MESSAGE = 'Could not read the workbook. Save it as .xlsx or CSV and try again.';

/** A new worker from the application's worker asset. */
export function start_spreadsheet_worker(): SpreadsheetWorker {
  return new Worker(new URL('./spreadsheetImport.worker.ts', import.meta.url), {
    type: 'module',
    name: 'spreadsheetImport.worker',
  });
}

const spare = new SpareWorker(start_spreadsheet_worker);

/**
 * Has a worker started ahead for the next workbook, until the answer is called: for a dialog
 * that waits for a file. Does nothing where the platform has no workers.
 */
export function hold_spreadsheet_worker(): () => void {
  if (typeof Worker !== 'function') return () => undefined;
  return spare.hold();
}

/** Starts a worker ahead again, while one is held and none waits: the user goes to choose another file. */
export function ready_spreadsheet_worker(): void {
  spare.ready_spare();
}

export interface ReadSpreadsheetOptions {
  startWorker?: () => SpreadsheetWorker;
}

/** A sheet of the worker's reply as a read sheet; null when it has neither form. */
function read_sheet_of(value: unknown): ReadSheet | null {
  if (typeof value !== 'object' || value === null) return null;
  const entry = value as Record<string, unknown>;
  if (typeof entry.name !== 'string') return null;
  if (typeof entry.error === 'string') return { name: entry.name, error: entry.error };
  if (is_packed_table(entry.packed)) {
    try {
      return { name: entry.name, table: unpack_table(entry.packed) };
    } catch {
      return null; // numbers that do not fit the text
    }
  }
  if (typeof entry.table === 'object' && entry.table !== null)
    return { name: entry.name, table: entry.table as SheetTable };
  return null;
}

/** The worker's reply as sheets (packed tables unpacked), or the failure it stands for. */
function sheets_of_reply(reply: unknown): ReadSheet[] {
  const fields = typeof reply === 'object' && reply !== null ? (reply as Record<string, unknown>) : {};
  const sheets = Array.isArray(fields.sheets) ? fields.sheets.map(read_sheet_of) : null;
  if (sheets?.every((sheet): sheet is ReadSheet => sheet !== null)) return sheets;
  throw new Error(typeof fields.error === 'string' && fields.error !== '' ? fields.error : WORKBOOK_NOT_READ_MESSAGE);
}

function read_in_worker(buffer: ArrayBuffer, start: () => SpreadsheetWorker): Promise<ReadSheet[]> {
  return new Promise((resolve, reject) => {
    let worker: SpreadsheetWorker;
    try {
      worker = start();
    } catch {
      reject(new Error(WORKER_FAILED_MESSAGE));
      return;
    }
    const finish = (outcome: () => ReadSheet[]) => {
      clearTimeout(timer);
      worker.onmessage = worker.onerror = worker.onmessageerror = null;
      worker.terminate();
      try {
        resolve(outcome());
      } catch (error) {
        reject(error instanceof Error ? error : new Error(WORKBOOK_NOT_READ_MESSAGE));
      }
    };
    const fail = (message: string) =>
      finish(() => {
        throw new Error(message);
      });
    const timer = setTimeout(() => fail(WORKBOOK_TOO_SLOW_MESSAGE), IMPORT_LIMITS.workerReplyMs);
    worker.onmessage = (event) => {
      if (!is_worker_ready(event.data)) finish(() => sheets_of_reply(event.data));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fail(WORKER_FAILED_MESSAGE);
    };
    worker.onmessageerror = () => fail(WORKER_FAILED_MESSAGE);
    try {
      worker.postMessage(buffer, [buffer]);
    } catch {
      fail(WORKER_FAILED_MESSAGE);
    }
  });
}

/** The worksheets of a CSV or .xlsx file: each a name with its table or the sentence that refused it. */
export async function read_spreadsheet_file(file: File, options: ReadSpreadsheetOptions = {}): Promise<ReadSheet[]> {
  if (file.size > IMPORT_LIMITS.fileBytes) throw new Error(FILE_TOO_LARGE_MESSAGE);
  const name = file.name.toLowerCase();
  if (name.endsWith('.csv')) return [{ name: 'CSV', table: parse_import_csv(await file.text()) }];
  if (!name.endsWith('.xlsx')) throw new Error(NOT_A_SPREADSHEET_MESSAGE);
  return read_in_worker(await file.arrayBuffer(), options.startWorker ?? (() => spare.take()));
}
