// The rows of the five collections of business data, as the SQL service and browser
// storage hand them over (keys are column names).

export interface Workspace {
  id: string;
  name: string;
  industry: string;
  created_at: string;
}

export interface ModuleRecord {
  id: string;
  workspace_id: string;
  module_id: string;
  data_json: string;
  created_at: string;
  updated_at: string;
}

/** A record's fields: every value is a text (lists are JSON text again). */
export type RecordData = Record<string, string>;

export interface Workflow {
  id: string;
  workspace_id: string;
  name: string;
  trigger_module: string;
  trigger_field: string;
  trigger_value: string;
  action_type: string;
  action_config_json: string;
  enabled: number;
  created_at: string;
  updated_at: string;
}

export type WorkflowRunStatus = 'running' | 'success' | 'failed';

export interface WorkflowRun {
  id: string;
  workflow_id: string;
  workspace_id: string;
  source_record_id: string;
  idempotency_key: string;
  status: WorkflowRunStatus;
  attempts: number;
  result_json: string | null;
  error: string | null;
  started_at: string;
  finished_at: string | null;
}

export interface WorkspaceSetting {
  workspace_id: string;
  setting_key: string;
  setting_value: string;
}

/** What a screen hands to the workflow engine after it saved a record. */
export interface RecordEvent {
  workspaceId: string;
  moduleId: string;
  recordId: string;
  before?: RecordData;
  after: RecordData;
}
