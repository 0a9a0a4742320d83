// The host commands the page calls, with the arguments each takes and the value it answers.
// A failed command rejects with the host's plain message string instead.

/** A `module_records` row as host commands take it: six texts. */
export interface HostRecordRow {
  id: string;
  workspace_id: string;
  module_id: string;
  data_json: string;
  created_at: string;
  updated_at: string;
}

export interface SqlStatementArgs {
  db: string;
  query: string;
  values?: unknown[];
}

/**
 * A statement's rows column-wise (`sql.select_columns`): the column names once, then for each
 * slice of rows one text per column, the JSON list of its values in that slice.
 */
export interface ColumnSlices {
  names: string[];
  slices: string[][];
}

export interface ProtectedBackupFile {
  name: string;
  path: string;
  /** The file's last write time in milliseconds since 1970. */
  modified_ms: number;
  size: number;
}

export interface ProtectedBackupContents extends ProtectedBackupFile {
  /** The envelope text. */
  contents: string;
}

export interface ProtectedBackupWriteResult {
  path: string;
  removed: number;
  saved_at: string;
  kept_recent: number;
  kept_daily: number;
  kept_weekly: number;
  kept_total: number;
  /** Why an old snapshot could not be removed after the new one was saved; "" when none. */
  prune_error: string;
}

/** A protected backup file the host decrypted and checked without changing anything. */
export interface ProtectedBackupTest extends ProtectedBackupFile {
  /** Rows of the bundle it holds. */
  workspaces: number;
  records: number;
  workflows: number;
  /** The host check's sentence when the bundle is not sound; null when it is. */
  refusal: string | null;
}

/** A backup file the host wrote into the download folder. */
export interface SavedBackupFile {
  name: string;
  path: string;
}

export interface BackupDirectorySuggestion {
  path: string;
  provider: string;
  cloud_detected: boolean;
}

/** A backup file chosen in the host's file chooser: the page holds only its handle. */
export interface HostChosenBackup {
  /** Good for this page only, until the restore. */
  handle: string;
  /** The file's name, without its folder. */
  name: string;
}

/** What the host read in a chosen backup file, changing nothing. */
export interface ChosenBackupSummary {
  name: string;
  /** Chosen as a protected backup: whether the file is one (false, and no counts, when not). */
  protected: boolean;
  /** Rows of the bundle it holds. */
  workspaces: number;
  records: number;
  workflows: number;
}

export interface HostCommands {
  'sql.load': { args: { url: string }; reply: string };
  'sql.execute': { args: SqlStatementArgs; reply: { rowsAffected: number; lastInsertId: number | null } };
  'sql.select': { args: SqlStatementArgs; reply: Record<string, unknown>[] };
  'sql.select_columns': { args: SqlStatementArgs & { slice_rows?: number }; reply: ColumnSlices };
  /**
   * Runs the statements in one transaction, all or none; answers each one's counts, and the rows
   * of a statement with result columns (a read, or a change with RETURNING).
   */
  'sql.transaction': {
    args: { db: string; statements: { query: string; values: unknown[] }[] };
    reply: { rowsAffected: number; lastInsertId: number | null; rows?: Record<string, unknown>[] }[];
  };
  'sql.close': { args: { db?: string }; reply: boolean };
  insert_desktop_records_batch: { args: { workspaceId: string; records: HostRecordRow[] }; reply: null };
  commit_inventory_adjustment: {
    args: { before: HostRecordRow; nextData: string; movement: HostRecordRow };
    reply: boolean;
  };
  /** Answers the backup bundle, its rows checked by the host as it wrote them. */
  export_desktop_backup: { args: Record<string, never>; reply: unknown };
  /** `bundle`: the bundle, or the text of a backup file holding it (the host checks every row). */
  restore_desktop_backup: { args: { bundle: unknown }; reply: null };
  /** Writes a backup file of all data into the download folder (JSON indented by two spaces). */
  save_desktop_backup_file: { args: { file_name: string }; reply: SavedBackupFile };
  suggest_backup_directory: { args: Record<string, never>; reply: BackupDirectorySuggestion };
  list_protected_backups: { args: { directory: string }; reply: ProtectedBackupFile[] };
  write_protected_backup: {
    args: { directory: string; contents: string; retention: number };
    reply: ProtectedBackupWriteResult;
  };
  read_protected_backup: { args: { directory: string; name: string }; reply: ProtectedBackupContents };
  read_latest_protected_backup: { args: { directory: string }; reply: ProtectedBackupContents };
  /** Writes a protected backup of all data, encrypted by the host with the recovery key. */
  write_protected_snapshot: {
    args: { directory: string; recovery_key: string; retention: number };
    reply: ProtectedBackupWriteResult;
  };
  /** Decrypts and checks a file of the folder (`name` "" for the newest), changing nothing. */
  test_protected_backup: {
    args: { directory: string; name: string; recovery_key: string };
    reply: ProtectedBackupTest;
  };
  /** Replaces all data with a file of the folder (`name` "" for the newest), decrypted by the host. */
  restore_protected_backup: { args: { directory: string; name: string; recovery_key: string }; reply: null };
  /** Shows the host's file chooser; null when the user cancelled. */
  choose_backup_file: { args: { kind: 'backup' | 'protected' }; reply: HostChosenBackup | null };
  /**
   * Reads and checks a chosen file (decrypted with the key when chosen as a protected backup),
   * changing nothing; refuses with the check's sentence.
   */
  open_chosen_backup: { args: { handle: string; recovery_key: string }; reply: ChosenBackupSummary };
  /** Replaces all data with a chosen file; the handle is used up. */
  restore_chosen_backup: { args: { handle: string; recovery_key: string }; reply: null };
  /** Lets go of a chosen file that will not be restored. */
  forget_chosen_backup: { args: { handle: string }; reply: null };
  /** Answers the check's result object, read by the page before it is trusted. */
  check_for_desktop_update: { args: Record<string, never>; reply: unknown };
  install_desktop_update: { args: { version: string; userConfirmed: boolean }; reply: unknown };
  /** The line the host left after its last unrecoverable failure (at most 4,000 characters), or null. */
  read_pending_crash_report: { args: Record<string, never>; reply: string | null };
  clear_pending_crash_report: { args: Record<string, never>; reply: null };
  /** Opens (or shows) the company sign-in window on the public web site. */
  open_company_sign_in: { args: { recovery: boolean }; reply: null };
}

export type HostCommand = keyof HostCommands;
export type HostArgs<C extends HostCommand> = HostCommands[C]['args'];
export type HostReply<C extends HostCommand> = HostCommands[C]['reply'];
