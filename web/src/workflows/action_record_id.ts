// The id of a record that an automatic step creates: derived from the business and a
// key, so that a repeated or retried step finds the record it created before.
import { sha256_text_hex } from '../data/sha256';

/**
 * "rec_recovery_" and the first 32 hex digits of the SHA-256 of the JSON text of
 * [workspace id, key], grouped 8-4-4-4-12.
 */
export function action_record_id(workspace_id: string, key: string): string {
  const digest = sha256_text_hex(JSON.stringify([workspace_id, key])).slice(0, 32);
  const groups = [
    digest.slice(0, 8),
    digest.slice(8, 12),
    digest.slice(12, 16),
    digest.slice(16, 20),
    digest.slice(20, 32),
  ];
  return `rec_recovery_${groups.join('-')}`;
}
