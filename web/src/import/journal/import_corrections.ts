// Offline corrections: local edits that synchronisation could not apply because they touch the
// records of an import an owner has reversed. They are kept in the import journal, one key per
// user and business, until the user downloads them and enters the changes again.
import { read_import_session, write_import_session } from './import_journal';
import { assert_same_signed_in_user } from './signed_in_user';

export const IMPORT_CONFLICTS_SAVED_EVENT = 'ostrabel:import-conflicts-saved';
export const CORRECTIONS_UNREADABLE_MESSAGE =
  'Saved offline corrections could not be read. Keep this browser data and contact support.';
export const CORRECTIONS_OTHER_BUSINESS_MESSAGE =
  'Saved corrections did not match this business. Keep this browser data and contact support.';
export const SIGN_IN_TO_KEEP_MESSAGE = 'Sign in again to preserve offline changes to the reversed import.';
export const NO_BUSINESS_REFERENCE_MESSAGE =
  'The offline correction has no business reference. Keep this browser data and contact support.';

export interface OfflineCorrection {
  key: string;
  collection: string;
  local: Record<string, unknown>;
  saved_at: string;
}

/** What the synchronisation engine hands over of one conflict. */
export interface ReversedImportConflict {
  reason?: string;
  key: string;
  collection: string;
  local: unknown;
}

export function import_corrections_key(user_id: string, workspace_id: string): string {
  return `ostrabel.import-reversal-conflicts.${user_id}.${workspace_id}`;
}

const is_object = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function parse_corrections(text: string | null, workspace_id: string): OfflineCorrection[] {
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(CORRECTIONS_UNREADABLE_MESSAGE);
  }
  const valid =
    Array.isArray(parsed) &&
    parsed.every(
      (entry) =>
        is_object(entry) &&
        typeof entry.key === 'string' &&
        typeof entry.collection === 'string' &&
        typeof entry.saved_at === 'string' &&
        is_object(entry.local),
    );
  if (!valid) throw new Error(CORRECTIONS_UNREADABLE_MESSAGE);
  const entries = parsed as OfflineCorrection[];
  if (entries.some((entry) => entry.local.workspace_id !== workspace_id)) {
    throw new Error(CORRECTIONS_OTHER_BUSINESS_MESSAGE);
  }
  return entries;
}

/** The entries and the stored text they came from (for a compare-and-swap write). */
async function read_with_text(
  user_id: string,
  workspace_id: string,
): Promise<{ text: string | null; entries: OfflineCorrection[] }> {
  await assert_same_signed_in_user(user_id);
  const text = await read_import_session(import_corrections_key(user_id, workspace_id));
  const entries = parse_corrections(text, workspace_id);
  await assert_same_signed_in_user(user_id);
  return { text, entries };
}

export async function read_import_corrections(user_id: string, workspace_id: string): Promise<OfflineCorrection[]> {
  return (await read_with_text(user_id, workspace_id)).entries;
}

/**
 * Keeps the reversed-import conflicts of one synchronisation run that carry a local row, under
 * the key of the user and of the business each row names; a conflict kept before is not added
 * again.
 */
export async function save_reversed_import_conflicts(
  conflicts: readonly ReversedImportConflict[],
  user_id: string,
  now: () => Date = () => new Date(),
): Promise<void> {
  const kept = conflicts.filter((conflict) => conflict.reason === 'reversed-import' && is_object(conflict.local));
  if (kept.length === 0) return;
  if (!user_id) throw new Error(SIGN_IN_TO_KEEP_MESSAGE);
  await assert_same_signed_in_user(user_id);
  const by_business = new Map<string, ReversedImportConflict[]>();
  for (const conflict of kept) {
    const workspace_id = (conflict.local as Record<string, unknown>).workspace_id;
    if (typeof workspace_id !== 'string' || workspace_id === '') throw new Error(NO_BUSINESS_REFERENCE_MESSAGE);
    by_business.set(workspace_id, [...(by_business.get(workspace_id) ?? []), conflict]);
  }
  for (const [workspace_id, group] of by_business) {
    const { text, entries } = await read_with_text(user_id, workspace_id);
    const seen = new Set(entries.map((entry) => identity(entry.key, entry.collection, entry.local)));
    const saved_at = now().toISOString();
    const next = [...entries];
    for (const conflict of group) {
      const local = conflict.local as Record<string, unknown>;
      const id = identity(conflict.key, conflict.collection, local);
      if (seen.has(id)) continue;
      seen.add(id);
      next.push({ key: conflict.key, collection: conflict.collection, local, saved_at });
    }
    await assert_same_signed_in_user(user_id);
    await write_import_session(import_corrections_key(user_id, workspace_id), text, JSON.stringify(next));
    await assert_same_signed_in_user(user_id);
  }
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(IMPORT_CONFLICTS_SAVED_EVENT));
}

const identity = (key: string, collection: string, local: unknown) => JSON.stringify([key, collection, local]);
