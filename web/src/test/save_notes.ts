// The notes of saves in progress, as a desktop page test finds them in the host's database.
import type Database from 'better-sqlite3';
import { SAVE_INTENT_KEY_PREFIX } from '../workflows/save_intents';

/** The records whose save's follow-up has not finished: the notes kept for the next start. */
export function noted_records(db: Database.Database): string[] {
  return db
    .prepare('SELECT setting_value FROM workspace_settings WHERE setting_key LIKE ?')
    .pluck()
    .all(`${SAVE_INTENT_KEY_PREFIX}%`)
    .map((value) => (JSON.parse(value as string) as { record_id: string }).record_id);
}
