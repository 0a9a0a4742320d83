// The gateway's clock: the machine's time plus an offset that test runs may set.
export class Clock {
  private offset_ms = 0;

  now_ms(): number {
    return Date.now() + this.offset_ms;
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
}
