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

export interface HostCommands {
  'sql.load': { args: { url: string }; reply: string };
  'sql.execute': { args: SqlStatementArgs; reply: { rowsAffected: number; lastInsertId: number | null } };
  'sql.select': { args: SqlStatementArgs; reply: Record<string, unknown>[] };
  'sql.close': { args: { db?: string }; reply: boolean };
  insert_desktop_records_batch: { args: { workspaceId: string; records: HostRecordRow[] }; reply: null };
  commit_inventory_adjustment: {
    args: { before: HostRecordRow; nextData: string; movement: HostRecordRow };
    reply: boolean;
  };
  /** Answers the backup bundle, checked by the page before it is trusted. */
  export_desktop_backup: { args: Record<string, never>; reply: unknown };
  restore_desktop_backup: { args: { bundle: unknown }; reply: null };
}

export type HostCommand = keyof HostCommands;
export type HostArgs<C extends HostCommand> = HostCommands[C]['args'];
export type HostReply<C extends HostCommand> = HostCommands[C]['reply'];
