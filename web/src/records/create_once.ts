// Record creation that a retried save can repeat without making a second record. A form
// carries a recovery token in its data from the moment it opens; the record created from
// it gets the id `rec_recovery_<token>`, so a second save finds the first record.
import { RECOVERY_TOKEN_KEY } from '../data/catalogue';
import { create_module_record, is_recovery_id, same_json_ignoring_key_order, to_json_text } from '../data/store';
import type { ModuleRecord, RecordData } from '../data/types';

const RECOVERY_ID_PREFIX = 'rec_recovery_';

export const ALREADY_SAVED_DIFFERENT_MESSAGE =
  'This record already saved and has different values. Keep this draft, close the form, and open the saved record to review it before making changes.';

/** Whether a value is a recovery token: a lower-case UUID text. */
export function is_recovery_token(value: unknown): value is string {
  return typeof value === 'string' && is_recovery_id(RECOVERY_ID_PREFIX + value);
}

/** The form data with a valid `_recovery_token` kept, or a new one set. */
export function with_recovery_token<T extends Record<string, unknown>>(data: T): T & { _recovery_token: string } {
  if (is_recovery_token(data[RECOVERY_TOKEN_KEY])) return data as T & { _recovery_token: string };
  return { ...data, [RECOVERY_TOKEN_KEY]: crypto.randomUUID() };
}

/** The id of the record created from form data with a valid recovery token; undefined without one. */
export function recovery_record_id(data: Readonly<Record<string, unknown>>): string | undefined {
  const token = data[RECOVERY_TOKEN_KEY];
  return is_recovery_token(token) ? RECOVERY_ID_PREFIX + token : undefined;
}

/**
 * Creates the record at most once per recovery token: repeating the call with the same
 * data answers the record created first. A stored record whose data differs (key order
 * aside) is refused; data without a valid token is created as a plain new record.
 */
export async function create_record_once(
  workspace_id: string,
  module_id: string,
  data: RecordData,
): Promise<ModuleRecord> {
  const token = data[RECOVERY_TOKEN_KEY];
  if (!is_recovery_token(token)) return create_module_record(workspace_id, module_id, data);
  const record = await create_module_record(workspace_id, module_id, data, RECOVERY_ID_PREFIX + token);
  if (!same_json_ignoring_key_order(record.data_json, to_json_text(data))) {
    throw new Error(ALREADY_SAVED_DIFFERENT_MESSAGE);
  }
  return record;
}
