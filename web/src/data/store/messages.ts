// The sentences the data store shows the user.
export const RECORD_CHANGED_MESSAGE =
  'This record changed or is no longer available. Your changes were not saved. Keep your draft and reopen the record before retrying.';
export const UPDATE_PREPARING_MESSAGE =
  'Ostrabel is preparing an update. Wait for it to finish before saving more work.';
export const UPDATES_DESKTOP_ONLY_MESSAGE = 'Desktop updates are only available in the desktop app.';
export const UPDATE_IN_PROGRESS_MESSAGE = 'An update is already in progress.';
export const DRAIN_FAILED_MESSAGE =
  'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.';
export const INVALID_RECOVERY_MESSAGE = 'Invalid recovery reference.';
export const RECOVERY_NOT_VERIFIED_MESSAGE = 'Recovery reference could not be verified.';
export const RECOVERY_OTHER_RECORD_MESSAGE = 'Recovery reference belongs to another record.';
export const RECORD_ID_TAKEN_MESSAGE =
  'The new record was not saved because its reference is already in use. Save it again.';
export const RECORD_DATA_INVALID_MESSAGE = 'The record was not saved because its fields are not a set of named values.';
export const MOVEMENT_MISMATCH_MESSAGE = 'The inventory movement does not match the selected item.';
export const MOVEMENT_DIFFERENT_MESSAGE =
  'This inventory operation was already recorded with different details. Review its movement history before retrying.';
export const SAVED_DATA_UNREADABLE_MESSAGE =
  'Saved business data could not be read. Keep browser data and contact support before saving or restoring anything.';
export const RECORDS_UNREADABLE_MESSAGE = 'Local records could not be read. Keep browser data and contact support.';
export const OLDER_TAB_MESSAGE =
  'An older Ostrabel tab changed local records. Close older tabs, keep browser data, and contact support to reconcile the saved copies.';
export const RECORDS_NOT_A_LIST_MESSAGE = 'Local records were not saved because the new data is not a list of records.';
export const CLOSE_OTHER_TABS_MESSAGE = 'Close other Ostrabel tabs and retry saving.';
export const READ_ONLY_BUSINESS_MESSAGE =
  'You have read-only access to this business. Ask the company owner for edit access.';
export const RECORDS_CHANGED_WHILE_SYNCING_MESSAGE =
  'Your local records changed while syncing. Retry sync to keep the newer changes.';

/** How the desktop host begins the sentence that says `lindenvale.db` is damaged; the cause follows. */
export const DAMAGED_DATABASE_PREFIX = 'The local business database is damaged: ';

/** Whether a failure's text says the local business database is damaged (restoring a backup mends it). */
export function is_damaged_database_failure(text: string): boolean {
  return text.startsWith(DAMAGED_DATABASE_PREFIX);
}

export class RecordChangedError extends Error {
  constructor() {
    super(RECORD_CHANGED_MESSAGE);
    this.name = 'RecordChangedError';
  }
}

/** The text of a failure: host commands and the SQL service reject with plain strings. */
export function error_text(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error !== null && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  try {
    return String(error);
  } catch {
    return 'Unknown error';
  }
}

/** The failure as an `Error` whose message is its text (plain-string rejections included). */
export function as_error(error: unknown): Error {
  return error instanceof Error ? error : new Error(error_text(error));
}
