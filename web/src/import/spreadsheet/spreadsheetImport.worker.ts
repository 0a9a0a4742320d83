// The import worker: says it is ready once its script has run, then receives one message holding
// a workbook's bytes and posts exactly one reply, the visible worksheets as packed tables or the
// sentence that refused the workbook.
import { WORKER_READY, type WorkbookReply, type WorkerReady } from './packed_table';
import { WORKBOOK_UNREADABLE_MESSAGE, workbook_reply } from './xlsx/read_workbook';

interface WorkerScope {
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  postMessage(message: WorkbookReply | WorkerReady, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

function bytes_of(data: unknown): Uint8Array | null {
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (data instanceof Uint8Array) return data;
  return null;
}

scope.onmessage = (event) => {
  const bytes = bytes_of(event.data);
  const refusal = (message: string) => ({ reply: { error: message }, transfer: [] });
  const reading = bytes ? workbook_reply(bytes) : Promise.resolve(refusal(WORKBOOK_UNREADABLE_MESSAGE));
  void reading
    .catch((error: unknown) =>
      refusal(error instanceof Error && error.message ? error.message : WORKBOOK_UNREADABLE_MESSAGE),
    )
    .then(
      ({ reply, transfer }) => scope.postMessage(reply, transfer),
      () => undefined,
    );
};

scope.postMessage(WORKER_READY, []);
