// Ids and timestamps of stored rows. Every id the store hands out and every moment it
// writes comes from here, so all rows share one form.

/** A prefix (`ws`, `rec`, `wf`, `run`, …), an underscore and a fresh lower-case UUID. */
export function new_prefixed_id(prefix: string): string {
  return `${prefix}_${crypto.randomUUID()}`;
}

// The two hexadecimal digits of each byte value.
const HEX = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, '0'));

/**
 * `count` ids of the same form as `new_prefixed_id`, their random UUIDs (version 4) made from one
 * draw of random bytes: many ids made at once cost far less than one call each.
 */
export function new_prefixed_ids(prefix: string, count: number): string[] {
  const ids = new Array<string>(count);
  // At most 65,536 random bytes a draw: 4,096 ids.
  const bytes = new Uint8Array(16 * Math.min(count, 4096));
  for (let i = 0; i < count; i += 1) {
    if (i % 4096 === 0) crypto.getRandomValues(bytes);
    const b = (i % 4096) * 16;
    bytes[b + 6] = (bytes[b + 6] & 0x0f) | 0x40; // version 4
    bytes[b + 8] = (bytes[b + 8] & 0x3f) | 0x80; // the variant of RFC 9562
    ids[i] =
      `${prefix}_${HEX[bytes[b]]}${HEX[bytes[b + 1]]}${HEX[bytes[b + 2]]}${HEX[bytes[b + 3]]}-` +
      `${HEX[bytes[b + 4]]}${HEX[bytes[b + 5]]}-${HEX[bytes[b + 6]]}${HEX[bytes[b + 7]]}-` +
      `${HEX[bytes[b + 8]]}${HEX[bytes[b + 9]]}-${HEX[bytes[b + 10]]}${HEX[bytes[b + 11]]}` +
      `${HEX[bytes[b + 12]]}${HEX[bytes[b + 13]]}${HEX[bytes[b + 14]]}${HEX[bytes[b + 15]]}`;
  }
  return ids;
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
