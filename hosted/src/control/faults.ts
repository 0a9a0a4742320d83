// Faults a test run injects into the gateway's answers. Each rule matches a method and a path
// prefix and applies a number of times (times < 0: until cleared).
export type FaultKind =
  | 'drop_after_commit' // handle and commit, then close the connection without an answer
  | 'status' // answer this status and body before the database is reached
  | 'delay' // hold the request this long, then handle it
  | 'future_token' // answer 401 PGRST303 "JWT issued at future"
  | 'rewrite'; // handle it, then answer this status and/or body instead

export interface FaultRule {
  kind: FaultKind;
  method?: string;
  path: string;
  times?: number;
  status?: number;
  body?: unknown;
  delay_ms?: number;
}

export class Faults {
  private rules: (FaultRule & { left: number })[] = [];

  add(rules: FaultRule[]): void {
    for (const rule of rules) {
      if (typeof rule.path !== 'string' || !rule.path.startsWith('/'))
        throw new Error('A fault needs a path starting with "/".');
      this.rules.push({ ...rule, left: rule.times ?? 1 });
    }
  }

  clear(): void {
    this.rules = [];
  }

  /** The first rule that matches, used up once. */
  take(method: string, path: string): FaultRule | null {
    const rule = this.rules.find(
      (r) => r.left !== 0 && path.startsWith(r.path) && (r.method === undefined || r.method.toUpperCase() === method),
    );
    if (!rule) return null;
    if (rule.left > 0) rule.left -= 1;
    return rule;
  }
}

export interface LoggedRequest {
  seq: number;
  at: string;
  method: string;
  path: string;
  query: string;
  status: number | 'dropped';
  user_id: string | null;
  fault: FaultKind | null;
}

export class RequestLog {
  private entries: LoggedRequest[] = [];
  private seq = 0;

  add(entry: Omit<LoggedRequest, 'seq'>): void {
    this.entries.push({ ...entry, seq: ++this.seq });
    if (this.entries.length > 5000) this.entries.shift();
  }

  list(): LoggedRequest[] {
    return [...this.entries];
  }

  clear(): void {
    this.entries = [];
  }
}
