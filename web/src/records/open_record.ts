// The open-record hand-off: one screen sends the user to another with a record to open.
// It lives in this window's sessionStorage for five minutes, until the target screen takes it.

export const OPEN_RECORD_KEY = 'ostrabel.open-record';
export const OPEN_RECORD_MAX_AGE_MS = 5 * 60 * 1000;

interface OpenRecordHandoff {
  workspaceId: string;
  moduleId: string;
  recordId: string;
  savedAt: number;
}

function forget(): void {
  try {
    sessionStorage.removeItem(OPEN_RECORD_KEY);
  } catch {
    // Unreadable storage holds no hand-off.
  }
}

/** Asks the screen of the module to open the record when it opens next. */
export function set_open_record_handoff(workspace_id: string, module_id: string, record_id: string): void {
  const handoff: OpenRecordHandoff = { workspaceId: workspace_id, moduleId: module_id, recordId: record_id, savedAt: Date.now() };
  try {
    sessionStorage.setItem(OPEN_RECORD_KEY, JSON.stringify(handoff));
  } catch {
    // Without storage the target screen simply opens on its list.
  }
}

/**
 * The record id handed to this screen, or null. A hand-off for another screen stays for
 * it; a broken or expired one is removed.
 */
export function take_open_record_handoff(workspace_id: string, module_id: string): string | null {
  let text: string | null;
  try {
    text = sessionStorage.getItem(OPEN_RECORD_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  let entry: Partial<OpenRecordHandoff> | null;
  try {
    entry = JSON.parse(text) as Partial<OpenRecordHandoff> | null;
  } catch {
    forget();
    return null;
  }
  if (
    entry === null || typeof entry !== 'object' || !entry.recordId
    || typeof entry.savedAt !== 'number' || !Number.isFinite(entry.savedAt)
    || Date.now() - entry.savedAt > OPEN_RECORD_MAX_AGE_MS
  ) {
    forget();
    return null;
  }
  if (entry.workspaceId !== workspace_id || entry.moduleId !== module_id) return null;
  forget();
  return String(entry.recordId);
}
