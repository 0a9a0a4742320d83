// Limits on repeated attempts, counted in PostgreSQL so that every gateway in front of the same
// database shares them: failed sign-ins per account and per client address, e-mails asked for
// per address, and any other guessable secret (a company PIN) by its own subject. A subject that
// reaches its limit is locked for a while; after that it gets one attempt at a time until it
// has been left alone for its window. Subjects are stored only as hashes.
import { createHash } from 'node:crypto';
import type pg from 'pg';

export interface AttemptPolicy {
  /** Attempts within the window that lock the subject (the last of them still goes ahead). */
  max: number;
  /** Quiet time after which the count starts again, seconds. */
  window_s: number;
  /** How long a locked subject is refused, seconds. */
  lockout_s: number;
}

export interface Subject {
  /** What is counted: "account", "client", "mail:signup", "pin" … */
  kind: string;
  /** Which one: an address, a client address, a profile id. */
  key: string;
  policy: AttemptPolicy;
}

const subject_hash = (subject: Pick<Subject, 'kind' | 'key'>) =>
  createHash('sha256').update(`${subject.kind}\u0000${subject.key}`).digest('hex');

/** Whole seconds from now until a moment (at least 1). */
function seconds_until(until: Date, now_ms: number): number {
  return Math.max(1, Math.ceil((until.getTime() - now_ms) / 1000));
}

/**
 * Each function works inside the caller's transaction (run as the sign-in service's role) and
 * answers how many seconds the caller must wait, or 0 when the attempt may go ahead.
 */
export const attempts = {
  /** Refuses when any of the subjects is locked now; counts nothing. */
  async locked(client: pg.ClientBase, subjects: Subject[], now_ms: number): Promise<number> {
    if (subjects.length === 0) return 0;
    const found = await client.query<{ until: Date | null }>(
      'SELECT max(locked_until) AS until FROM auth.attempts WHERE subject = ANY($1::text[]) AND locked_until > $2',
      [subjects.map(subject_hash), new Date(now_ms)],
    );
    const until = found.rows[0]?.until;
    return until ? seconds_until(until, now_ms) : 0;
  },

  /** Counts one attempt of the subject; refuses (without counting) while it is locked. */
  async count(client: pg.ClientBase, subject: Subject, now_ms: number): Promise<number> {
    const { policy } = subject;
    const found = await client.query<{ until: Date | null }>('SELECT auth.count_attempt($1, $2, $3, $4, $5) AS until', [
      subject_hash(subject),
      new Date(now_ms),
      policy.max,
      policy.window_s,
      policy.lockout_s,
    ]);
    const until = found.rows[0]?.until;
    return until ? seconds_until(until, now_ms) : 0;
  },

  /** Forgets the subject's count (a sign-in that succeeded). */
  async forgive(client: pg.ClientBase, subject: Pick<Subject, 'kind' | 'key'>): Promise<void> {
    await client.query('DELETE FROM auth.attempts WHERE subject = $1', [subject_hash(subject)]);
  },
};
