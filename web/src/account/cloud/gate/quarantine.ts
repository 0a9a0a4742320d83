// Browser data that belongs to another (or no) account is never uploaded: it is set aside in the
// record store (the three newest copies are kept), offered as a downloaded recovery copy, and the
// browser copy is emptied.
import { mutate_record_store } from '../../../data/store';
import { clear_browser_snapshot, read_browser_snapshot, type DataSnapshot } from '../sync';
import { cache_owner_user_id, clear_cache_owner } from './cache_owner';
import { download_recovery_copy } from './recovery_copy';
import { is_empty_snapshot } from './snapshots';
import { GATE_TEXTS } from './texts';

export const QUARANTINE_KEY = 'lindenvale.cloud.quarantined-snapshots';
export const QUARANTINE_KEPT = 3;

export interface QuarantinedSnapshot {
  saved_at: string;
  previous_owner_user_id: string | null;
  snapshot: DataSnapshot;
}

/** Answers whether anything was set aside. */
export async function quarantine_browser_snapshot(now: Date = new Date()): Promise<boolean> {
  const snapshot = await read_browser_snapshot();
  if (is_empty_snapshot(snapshot)) {
    clear_cache_owner();
    return false;
  }
  const entry: QuarantinedSnapshot = {
    saved_at: now.toISOString(),
    previous_owner_user_id: cache_owner_user_id() || null,
    snapshot,
  };
  try {
    await mutate_record_store<QuarantinedSnapshot>(
      (kept) => [entry, ...kept].slice(0, QUARANTINE_KEPT),
      QUARANTINE_KEY,
    );
  } catch {
    throw new Error(GATE_TEXTS.quarantineFailed);
  }
  try {
    download_recovery_copy('isolated-browser-data', entry, now);
  } catch {
    // The copy in the record store stands on its own.
  }
  await clear_browser_snapshot();
  clear_cache_owner();
  return true;
}
