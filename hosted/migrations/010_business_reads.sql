-- Reads of a member's rows go through the member's businesses one by one, in the order asked for
-- (the id for most): an index of the business and the id serves each, so that no page ever walks
-- past the rows of other businesses.
CREATE INDEX module_records_workspace_id ON public.module_records (workspace_id, id);
DROP INDEX public.workflows_workspace;
CREATE INDEX workflows_workspace ON public.workflows (workspace_id, id);
DROP INDEX public.workflow_runs_workspace;
CREATE INDEX workflow_runs_workspace ON public.workflow_runs (workspace_id, id);
DROP INDEX public.import_reversal_tombstones_workspace;
CREATE INDEX import_reversal_tombstones_workspace ON public.import_reversal_tombstones (workspace_id, id);
