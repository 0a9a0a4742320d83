// The guest preview shows the demo business with cloud sync off. Whatever business data the
// browser held is set aside for the preview and put back when the visitor goes on to sign in.
import { clear_record_store, read_record_store, replace_record_store } from '../../../data/store';
import {
  COLLECTION_NAMES,
  clear_browser_snapshot,
  read_browser_snapshot,
  write_browser_snapshot,
  type DataSnapshot,
} from '../sync';
import { is_empty_snapshot } from './snapshots';
import { GATE_TEXTS } from './texts';

export const GUEST_PRESERVED_KEY = 'lindenvale.cloud.guest-preserved-snapshot';

function is_snapshot(value: unknown): value is DataSnapshot {
  return (
    value !== null &&
    typeof value === 'object' &&
    COLLECTION_NAMES.every((name) => Array.isArray((value as Record<string, unknown>)[name]))
  );
}

/** Sets the browser copy aside (unless a copy is set aside already) and empties it for the preview. */
export async function set_aside_browser_copy(): Promise<void> {
  const kept = await read_record_store<unknown>(GUEST_PRESERVED_KEY);
  if (kept.length === 0) {
    const snapshot = await read_browser_snapshot();
    if (is_empty_snapshot(snapshot)) return;
    await replace_record_store([snapshot], null, GUEST_PRESERVED_KEY);
  }
  await clear_browser_snapshot();
}

/** Puts a set-aside copy back in place of the preview's data; answers whether there was one. */
export async function restore_browser_copy(): Promise<boolean> {
  let kept: unknown[];
  try {
    kept = await read_record_store<unknown>(GUEST_PRESERVED_KEY);
  } catch {
    throw new Error(GATE_TEXTS.guestUnreadable);
  }
  if (kept.length === 0) return false;
  if (!is_snapshot(kept[0])) throw new Error(GATE_TEXTS.guestUnreadable);
  await write_browser_snapshot(kept[0], null);
  await clear_record_store(GUEST_PRESERVED_KEY);
  return true;
}
