-- The local database: five tables and ten indexes, created when the store opens.
-- Every statement is idempotent and ends with a semicolon.

CREATE TABLE IF NOT EXISTS workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  industry TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS module_records (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  module_id TEXT NOT NULL,
  data_json TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY(workspace_id) REFERENCES workspaces(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS workflows (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  name TEXT NOT NULL,
  trigger_module TEXT NOT NULL,
  trigger_field TEXT NOT NULL,
  trigger_value TEXT NOT NULL,
  action_type TEXT NOT NULL,
  action_config_json TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY(workspace_id) REFERENCES workspaces(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS workflow_runs (
  id TEXT PRIMARY KEY,
  workflow_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  source_record_id TEXT NOT NULL,
  idempotency_key TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  result_json TEXT,
  error TEXT,
  started_at TEXT NOT NULL,
  finished_at TEXT,
  FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE,
  FOREIGN KEY(workspace_id) REFERENCES workspaces(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS workspace_settings (
  workspace_id TEXT NOT NULL,
  setting_key TEXT NOT NULL,
  setting_value TEXT NOT NULL,
  PRIMARY KEY(workspace_id, setting_key),
  FOREIGN KEY(workspace_id) REFERENCES workspaces(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_records_workspace_module ON module_records(workspace_id, module_id);

-- A module's records in the order lists show them (most recently updated first), so that a page
-- reads its first rows without sorting the whole module.
CREATE INDEX IF NOT EXISTS idx_records_module_updated ON module_records(workspace_id, module_id, updated_at);

-- A module's records by their moment of creation, so that the owner's figures of the last days
-- read only the records created in them.
CREATE INDEX IF NOT EXISTS idx_records_module_created ON module_records(workspace_id, module_id, created_at);

CREATE INDEX IF NOT EXISTS idx_workflows_workspace ON workflows(workspace_id);

CREATE INDEX IF NOT EXISTS idx_runs_workspace ON workflow_runs(workspace_id);

-- Stock movements by their operation's source id, so that recording a movement finds an earlier
-- one of the same operation without reading the business's whole movement history. Only
-- movement rows are indexed; data that is not valid JSON indexes as NULL instead of failing.
CREATE INDEX IF NOT EXISTS idx_movements_source ON module_records(workspace_id, (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.source_id') END)) WHERE module_id = 'stock-movements';

-- Appointments by their day, so that the schedule reads the days it shows (and the booking check
-- the day it books) without reading the whole calendar. Only appointment rows are indexed; data
-- that is not valid JSON indexes as NULL instead of failing.
CREATE INDEX IF NOT EXISTS idx_appointments_date ON module_records(workspace_id, (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.date') END)) WHERE module_id = 'calendar';

-- What the dispatch board shows of the whole calendar without reading it: the appointments that
-- link a work order (by the work order's id), those of a status (those that need rescheduling),
-- and the crews. An appointment's crew is its crew, else its owner: the first of the two that is
-- text with more than white space in it (the white space the page trims), else NULL. Only
-- appointment rows are indexed; data that is not valid JSON indexes as NULL instead of failing.
CREATE INDEX IF NOT EXISTS idx_appointments_work_order ON module_records(workspace_id, (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.work_order_id') END)) WHERE module_id = 'calendar';

CREATE INDEX IF NOT EXISTS idx_appointments_status ON module_records(workspace_id, (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.status') END)) WHERE module_id = 'calendar';

CREATE INDEX IF NOT EXISTS idx_appointments_crew ON module_records(workspace_id, (CASE WHEN json_valid(data_json) THEN CASE WHEN json_type(data_json, '$.crew') = 'text' AND trim(json_extract(data_json, '$.crew'), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) <> '' THEN json_extract(data_json, '$.crew') WHEN json_type(data_json, '$.owner') = 'text' AND trim(json_extract(data_json, '$.owner'), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) <> '' THEN json_extract(data_json, '$.owner') END END)) WHERE module_id = 'calendar';

-- Quotes and invoices by document number, so that an import finds the numbers it would repeat
-- without reading every stored document. The key is the number trimmed and lower-cased when it
-- is text of ASCII characters only; a number holding any other character is filed under '' (the
-- page folds those letters itself), and a blank number or one that is not text as NULL. Data that
-- is not valid JSON indexes as NULL instead of failing.
CREATE INDEX IF NOT EXISTS idx_document_numbers ON module_records(workspace_id, module_id, (CASE WHEN json_valid(data_json) THEN CASE WHEN json_type(data_json, '$.number') = 'text' THEN CASE WHEN length(CAST(json_extract(data_json, '$.number') AS BLOB)) = length(json_extract(data_json, '$.number')) THEN nullif(lower(trim(json_extract(data_json, '$.number'), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279))), '') ELSE '' END END END)) WHERE module_id = 'quotes' OR module_id = 'invoices';

-- The fields of every invoice that the owner's figures add up (status, stage, customer, number,
-- due date, total, amount, subtotal, paid, balance), as the JSON list of their stored values, so
-- that the dashboard, the reports and the collections read them without parsing a single
-- invoice. Only invoice rows are indexed; data that is not valid JSON indexes as NULL.
CREATE INDEX IF NOT EXISTS idx_invoice_figures ON module_records(workspace_id, (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.status', '$.stage', '$.customer', '$.number', '$.due_date', '$.total', '$.amount', '$.subtotal', '$.paid', '$.balance') END)) WHERE module_id = 'invoices';
