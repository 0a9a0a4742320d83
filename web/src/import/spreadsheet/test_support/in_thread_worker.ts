// A stand-in for the import worker in tests: the reading behind the worker protocol, run in this
// thread, each worker started kept with what was handed to it and whether it was stopped.
import type { SpreadsheetWorker } from '../spare_worker';

export class InThreadWorker implements SpreadsheetWorker {
  static started: InThreadWorker[] = [];
  onmessage: SpreadsheetWorker['onmessage'] = null;
  onerror: SpreadsheetWorker['onerror'] = null;
  onmessageerror: SpreadsheetWorker['onmessageerror'] = null;
  transferred: Transferable[] = [];
  terminated = false;
  /** `reply` answers a message with the reply to post, or null to post none. */
  constructor(private readonly reply: (data: unknown) => Promise<unknown> | null) {
    InThreadWorker.started.push(this);
  }
  postMessage(message: unknown, transfer: Transferable[]): void {
    this.transferred = transfer;
    const reply = this.reply(message);
    void reply?.then((data) => this.onmessage?.(new MessageEvent('message', { data })));
  }
  terminate(): void {
    this.terminated = true;
  }
}
