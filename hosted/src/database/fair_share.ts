// Shares the gateway's database connections among companies. At most `capacity` requests hold
// a connection at once, and at most `per_key` of them for one key (a company, or a caller that
// names none), so one company's large uploads leave room for everyone else. When connections
// are short, waiting keys are served in turn, one request each, in the order they first waited.
export class BusyError extends Error {
  constructor() {
    super('No database connection came free in time.');
  }
}

interface Waiter {
  grant: () => void;
  timer: NodeJS.Timeout | null;
}

export interface ShareSettings {
  /** Connections in all. */
  capacity: number;
  /** Connections one key may hold at once. */
  per_key: number;
  /** How long a request may wait for its turn before it is refused (0: no limit). */
  wait_limit_ms: number;
}

export type Release = () => void;

export class FairShare {
  private in_use = 0;
  private held = new Map<string, number>();
  /** Keys with waiting requests, in turn order; each with its requests in arrival order. */
  private waiting = new Map<string, Waiter[]>();

  constructor(private readonly settings: ShareSettings) {
    if (settings.capacity < 1 || settings.per_key < 1) throw new Error('A share needs at least one connection.');
  }

  /** Connections held now, in all and by one key. */
  holding(key?: string): number {
    return key === undefined ? this.in_use : (this.held.get(key) ?? 0);
  }

  /** Requests waiting for a connection. */
  queued(): number {
    let n = 0;
    for (const list of this.waiting.values()) n += list.length;
    return n;
  }

  /** Resolves with the function that gives the connection back, once `key` may hold one more. */
  acquire(key: string): Promise<Release> {
    if (!this.waiting.has(key) && this.may_take(key)) return Promise.resolve(this.take(key));
    return new Promise<Release>((done, fail) => {
      const waiter: Waiter = { grant: () => done(this.take(key)), timer: null };
      if (this.settings.wait_limit_ms > 0) {
        waiter.timer = setTimeout(() => {
          this.forget(key, waiter);
          fail(new BusyError());
        }, this.settings.wait_limit_ms);
        waiter.timer.unref();
      }
      const list = this.waiting.get(key);
      if (list) list.push(waiter);
      else this.waiting.set(key, [waiter]);
    });
  }

  private may_take(key: string): boolean {
    return this.in_use < this.settings.capacity && (this.held.get(key) ?? 0) < this.settings.per_key;
  }

  private take(key: string): Release {
    this.in_use += 1;
    this.held.set(key, (this.held.get(key) ?? 0) + 1);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.in_use -= 1;
      const left = (this.held.get(key) ?? 1) - 1;
      if (left === 0) this.held.delete(key);
      else this.held.set(key, left);
      this.dispatch();
    };
  }

  private forget(key: string, waiter: Waiter): void {
    const list = this.waiting.get(key);
    if (!list) return;
    const at = list.indexOf(waiter);
    if (at >= 0) list.splice(at, 1);
    if (list.length === 0) this.waiting.delete(key);
  }

  /** Grants free connections to waiting keys in turn: one each, the served key going to the back. */
  private dispatch(): void {
    let progress = true;
    while (progress && this.in_use < this.settings.capacity) {
      progress = false;
      for (const [key, list] of this.waiting) {
        if (!this.may_take(key)) continue;
        const waiter = list.shift()!;
        this.waiting.delete(key);
        if (list.length > 0) this.waiting.set(key, list);
        if (waiter.timer) clearTimeout(waiter.timer);
        waiter.grant();
        progress = true;
        break;
      }
    }
  }
}
