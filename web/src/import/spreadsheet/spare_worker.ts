// One import worker started ahead of the file: while the import dialog waits for a file to be
// chosen, a worker loads and runs its script, so that reading the chosen workbook does not wait
// for that start. Each worker still reads one file and is stopped after it; another is started
// ahead when the user goes to choose again, and a spare left unused is stopped once nothing holds
// it (the dialog moved on or closed).

/** The part of a worker the reader uses. */
export interface SpreadsheetWorker {
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent<unknown>) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
}

export class SpareWorker {
  private spare: SpreadsheetWorker | null = null;
  // The spare failed before it was taken (its script did not load or run).
  private spare_failed = false;
  private holds = 0;

  constructor(private readonly start: () => SpreadsheetWorker) {}

  /** Keeps a worker started ahead until the answer is called (more calls do nothing). */
  hold(): () => void {
    this.holds += 1;
    this.ready_spare();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holds -= 1;
      if (this.holds === 0) this.drop();
    };
  }

  /** Starts a worker ahead, while something holds one and none is waiting. */
  ready_spare(): void {
    if (this.holds === 0 || this.spare !== null) return;
    let worker: SpreadsheetWorker;
    try {
      worker = this.start();
    } catch {
      return; // the reading starts its own, and answers the failure
    }
    this.spare = worker;
    this.spare_failed = false;
    // Until it is taken the spare's messages (its ready note) are not needed; a failure is kept, so
    // that the reading never waits on a worker that already failed.
    worker.onmessage = null;
    worker.onmessageerror = null;
    worker.onerror = (event) => {
      event.preventDefault();
      if (this.spare === worker) this.spare_failed = true;
    };
  }

  /** The worker started ahead (one that failed is replaced), or a new one; throws as the start does. */
  take(): SpreadsheetWorker {
    const worker = this.spare;
    const failed = this.spare_failed;
    this.spare = null;
    this.spare_failed = false;
    if (worker === null) return this.start();
    worker.onerror = null;
    if (!failed) return worker;
    worker.terminate();
    return this.start();
  }

  private drop(): void {
    const worker = this.spare;
    this.spare = null;
    this.spare_failed = false;
    if (worker === null) return;
    worker.onerror = null;
    worker.terminate();
  }
}
