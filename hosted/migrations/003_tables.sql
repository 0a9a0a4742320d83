-- The shared copy of the business data: the five tables of the browser copy with the same
-- columns and the same JSON types (texts, and numbers for `enabled` and `attempts`), so that
-- a row read back compares equal to the row that was sent. Plus who may use each business,
-- the rows removed by reversed imports and the operational events of the page.
CREATE SCHEMA private;
GRANT USAGE ON SCHEMA private TO ostrabel_anon, ostrabel_user, ostrabel_auth;

CREATE TABLE public.workspaces (
  id text PRIMARY KEY CHECK (id <> ''),
  name text NOT NULL,
  industry text NOT NULL,
  created_at text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  -- Who created the business; never sent by the page and never changed.
  owner_user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id)
);

CREATE TABLE public.workspace_members (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  role text NOT NULL CHECK (role IN ('owner', 'admin', 'member', 'viewer')),
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (workspace_id, user_id)
);
CREATE INDEX workspace_members_user ON public.workspace_members (user_id, workspace_id);

CREATE TABLE public.module_records (
  id text PRIMARY KEY CHECK (id <> ''),
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  module_id text NOT NULL,
  data_json text NOT NULL,
  created_at text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
);
CREATE INDEX module_records_workspace_module ON public.module_records (workspace_id, module_id, id);

CREATE TABLE public.workflows (
  id text PRIMARY KEY CHECK (id <> ''),
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL,
  trigger_module text NOT NULL,
  trigger_field text NOT NULL,
  trigger_value text NOT NULL,
  action_type text NOT NULL,
  action_config_json text NOT NULL,
  enabled integer NOT NULL DEFAULT 1,
  created_at text NOT NULL,
  updated_at text NOT NULL
);
CREATE INDEX workflows_workspace ON public.workflows (workspace_id);

CREATE TABLE public.workflow_runs (
  id text PRIMARY KEY CHECK (id <> ''),
  workflow_id text NOT NULL REFERENCES public.workflows (id) ON DELETE CASCADE,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  source_record_id text NOT NULL,
  idempotency_key text NOT NULL UNIQUE,
  status text NOT NULL,
  attempts integer NOT NULL DEFAULT 0,
  result_json text,
  error text,
  started_at text NOT NULL,
  finished_at text
);
CREATE INDEX workflow_runs_workspace ON public.workflow_runs (workspace_id);

CREATE TABLE public.workspace_settings (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  setting_key text NOT NULL,
  setting_value text NOT NULL,
  PRIMARY KEY (workspace_id, setting_key)
);

-- Ids of records that a reversed import removed; written by the import procedures.
CREATE TABLE public.import_reversal_tombstones (
  id text NOT NULL,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (id)
);
CREATE INDEX import_reversal_tombstones_workspace ON public.import_reversal_tombstones (workspace_id);

-- Failures the page reports. Write-only for users: support reads them, nobody else.
CREATE TABLE public.operational_events (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  received_at timestamptz NOT NULL DEFAULT now(),
  workspace_id text,
  user_id uuid NOT NULL DEFAULT auth.uid(),
  source text NOT NULL CHECK (source IN ('desktop', 'web')),
  event_type text NOT NULL CHECK (length(event_type) <= 120),
  feature text NOT NULL CHECK (length(feature) <= 120),
  severity text NOT NULL CHECK (severity IN ('info', 'warning', 'error', 'critical')),
  error_code text NOT NULL DEFAULT '' CHECK (length(error_code) <= 160),
  message text NOT NULL CHECK (length(message) <= 200),
  fingerprint text NOT NULL CHECK (length(fingerprint) <= 500),
  app_version text NOT NULL DEFAULT '' CHECK (length(app_version) <= 120),
  metadata jsonb NOT NULL DEFAULT '{}'::jsonb CHECK (jsonb_typeof(metadata) = 'object' AND length(metadata::text) <= 2000)
);
