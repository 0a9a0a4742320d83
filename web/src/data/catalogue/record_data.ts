// What a record's `data_json` holds: one flat object whose values are all texts
// (amounts and quantities as decimal text, flags "true"/"false", business dates
// `YYYY-MM-DD`, times `HH:MM`, moments ISO-8601 UTC, lists as JSON text). A link to
// another record is that record's id under a key ending in `_id`. A missing key and an
// empty text mean the same: readers take every value as text, absent as empty.
import type { RecordData } from '../types';

/** The form-data key of the create-once token. */
export const RECOVERY_TOKEN_KEY = '_recovery_token';

/** A record's `data_json` as an object; an empty object when it is not a JSON object. */
export function parse_record_data(data_json: string | null | undefined): RecordData {
  if (typeof data_json !== 'string' || data_json === '') return {};
  try {
    const parsed: unknown = JSON.parse(data_json);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as RecordData) : {};
  } catch {
    return {};
  }
}

/** A field as text: absent and null read as empty, numbers and booleans as their text. */
export function record_text(data: Readonly<Record<string, unknown>> | null | undefined, key: string): string {
  if (!data || !Object.hasOwn(data, key)) return '';
  const value = data[key];
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

/** A flag as the text stored for it. */
export function flag_text(value: boolean): 'true' | 'false' {
  return value ? 'true' : 'false';
}

/** Whether a data key holds a link to another record. */
export function is_record_link_key(key: string): boolean {
  return key.endsWith('_id');
}

/** A business date: the local calendar date as `YYYY-MM-DD`. */
export function local_date_text(moment: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}
