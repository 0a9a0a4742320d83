// The import worker: receives one message holding a workbook's bytes and posts exactly one
// reply, the visible worksheets as tables or the sentence that refused the workbook.
import { WORKBOOK_UNREADABLE_MESSAGE, workbook_read_result } from './xlsx/read_workbook';
import type { WorkbookReadResult } from './sheet_table';

interface WorkerScope {
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  postMessage(message: WorkbookReadResult): void;
}

const scope = self as unknown as WorkerScope;

function bytes_of(data: unknown): Uint8Array | null {
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (data instanceof Uint8Array) return data;
  return null;
}

scope.onmessage = (event) => {
  const bytes = bytes_of(event.data);
  const reading = bytes
    ? workbook_read_result(bytes)
    : Promise.resolve<WorkbookReadResult>({ error: WORKBOOK_UNREADABLE_MESSAGE });
  void reading
    .catch((error: unknown): WorkbookReadResult => ({
      error: error instanceof Error && error.message ? error.message : WORKBOOK_UNREADABLE_MESSAGE,
    }))
    .then(
      (result) => scope.postMessage(result),
      () => undefined,
    );
};
