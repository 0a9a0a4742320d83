// Ids and timestamps of stored rows. Every id the store hands out and every moment it
// writes comes from here, so all rows share one form.

/** A prefix (`ws`, `rec`, `wf`, `run`, …), an underscore and a fresh lower-case UUID. */
export function new_prefixed_id(prefix: string): string {
  return `${prefix}_${crypto.randomUUID()}`;
}

/** The current moment as ISO-8601 UTC text with milliseconds and a trailing `Z`. */
export function now_iso(): string {
  return new Date().toISOString();
}

const RECOVERY_ID = /^rec_recovery_[a-f0-9-]{36}$/;

/** Whether a text is a create-once record id (`rec_recovery_` plus 36 lower-case hex/hyphen characters). */
export function is_recovery_id(value: unknown): value is string {
  return typeof value === 'string' && RECOVERY_ID.test(value);
}
