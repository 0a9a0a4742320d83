// The open-record hand-off: one screen sends the user to another with a record to open.
// It lives in this window's sessionStorage for five minutes, until the target screen takes it.
import { forget_handoff, leave_handoff, read_handoff } from './window_handoff';

export const OPEN_RECORD_KEY = 'ostrabel.open-record';
export const OPEN_RECORD_MAX_AGE_MS = 5 * 60 * 1000;

interface OpenRecordHandoff {
  workspaceId: string;
  moduleId: string;
  recordId: string;
  savedAt: number;
}

/** Asks the screen of the module to open the record when it opens next. */
export function set_open_record_handoff(workspace_id: string, module_id: string, record_id: string): void {
  const handoff: OpenRecordHandoff = {
    workspaceId: workspace_id,
    moduleId: module_id,
    recordId: record_id,
    savedAt: Date.now(),
  };
  leave_handoff(OPEN_RECORD_KEY, handoff);
}

/**
 * The record id handed to this screen, or null. A hand-off for another screen stays for
 * it; a broken or expired one is removed.
 */
export function take_open_record_handoff(workspace_id: string, module_id: string): string | null {
  const entry = read_handoff(OPEN_RECORD_KEY) as Partial<OpenRecordHandoff> | null | undefined;
  if (entry === undefined) return null;
  if (
    entry === null ||
    typeof entry !== 'object' ||
    !entry.recordId ||
    typeof entry.savedAt !== 'number' ||
    !Number.isFinite(entry.savedAt) ||
    Date.now() - entry.savedAt > OPEN_RECORD_MAX_AGE_MS
  ) {
    forget_handoff(OPEN_RECORD_KEY);
    return null;
  }
  if (entry.workspaceId !== workspace_id || entry.moduleId !== module_id) return null;
  forget_handoff(OPEN_RECORD_KEY);
  return String(entry.recordId);
}
