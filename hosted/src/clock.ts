// The gateway's clock: the machine's time plus an offset that test runs may set; a test run may
// also stop it, so that the times it reads back are exact.
export class Clock {
  private offset_ms = 0;
  private stopped_at: number | null = null;

  now_ms(): number {
    return (this.stopped_at ?? Date.now()) + this.offset_ms;
  }

  now_s(): number {
    return Math.floor(this.now_ms() / 1000);
  }

  set_offset(ms: number): void {
    this.offset_ms = ms;
  }

  offset(): number {
    return this.offset_ms;
  }

  /** Stops the clock at the machine's time now (true), or lets it run again (false). */
  set_stopped(stopped: boolean): void {
    this.stopped_at = stopped ? Date.now() : null;
  }
}
