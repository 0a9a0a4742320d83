// Turns a chosen file into tables: a CSV file on this thread, a workbook in a fresh worker per
// file that gets the bytes handed over (not copied) and is stopped when it answers or after
// 15 seconds, so a slow or hostile workbook never holds up the page.
import { parse_import_csv } from './parse_import_csv';
import { IMPORT_LIMITS, type ReadSheet } from './sheet_table';

export const FILE_TOO_LARGE_MESSAGE = 'Use a file no larger than 10 MB (10,000,000 bytes).';
export const NOT_A_SPREADSHEET_MESSAGE = 'Choose an Excel .xlsx or CSV file. Save older .xls files as .xlsx first.';
export const WORKBOOK_TOO_SLOW_MESSAGE = 'This workbook took too long to read. Export the needed sheet as CSV.';
export const WORKBOOK_NOT_READ_MESSAGE = 'Could not read the workbook.';
export const WORKER_FAILED_MESSAGE = 'Could not read the workbook. Save it as .xlsx or CSV and try again.';

/** The part of a worker the reader uses. */
export interface SpreadsheetWorker {
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent<unknown>) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
}

/** A new worker from the application's worker asset. */
export function start_spreadsheet_worker(): SpreadsheetWorker {
  return new Worker(new URL('./spreadsheetImport.worker.ts', import.meta.url), {
    type: 'module',
    name: 'spreadsheetImport.worker',
  });
}

export interface ReadSpreadsheetOptions {
  startWorker?: () => SpreadsheetWorker;
}

function is_read_sheet(value: unknown): value is ReadSheet {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.name === 'string' &&
    (typeof entry.error === 'string' || (typeof entry.table === 'object' && entry.table !== null))
  );
}

/** The worker's reply as sheets, or the failure it stands for. */
function sheets_of_reply(reply: unknown): ReadSheet[] {
  const fields = typeof reply === 'object' && reply !== null ? (reply as Record<string, unknown>) : {};
  if (Array.isArray(fields.sheets) && fields.sheets.every(is_read_sheet)) return fields.sheets;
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
    worker.onmessage = (event) => finish(() => sheets_of_reply(event.data));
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
  return read_in_worker(await file.arrayBuffer(), options.startWorker ?? start_spreadsheet_worker);
}
