-- Every business keeps its own ids: the rows of the synchronised tables are keyed by their id
-- within their business, and every reference between two rows names both the id and the
-- business, so that a row can only ever point at a row of its own business (a foreign key is
-- checked past row-level security, so a key of the id alone would let a business point into
-- another one). The id comes first in each key, so that keyset paging by id uses it.

-- Appointment bookings follow their record.
ALTER TABLE private.calendar_bookings DROP CONSTRAINT calendar_bookings_record_id_fkey;
ALTER TABLE private.calendar_bookings DROP CONSTRAINT calendar_bookings_pkey;
ALTER TABLE private.calendar_bookings ADD PRIMARY KEY (record_id, workspace_id);

ALTER TABLE public.module_records DROP CONSTRAINT module_records_pkey;
ALTER TABLE public.module_records ADD PRIMARY KEY (id, workspace_id);

ALTER TABLE private.calendar_bookings
  ADD CONSTRAINT calendar_bookings_record_fkey FOREIGN KEY (record_id, workspace_id)
  REFERENCES public.module_records (id, workspace_id) ON DELETE CASCADE ON UPDATE CASCADE;

CREATE OR REPLACE FUNCTION private.keep_calendar_booking() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_employee text;
  v_during tsrange;
BEGIN
  IF NEW.module_id = 'calendar' THEN
    SELECT b.employee, b.during INTO v_employee, v_during FROM private.appointment_booking(NEW.data_json) AS b;
  END IF;
  IF v_employee IS NULL OR v_during IS NULL THEN
    DELETE FROM private.calendar_bookings WHERE record_id = NEW.id AND workspace_id = NEW.workspace_id;
  ELSE
    INSERT INTO private.calendar_bookings (record_id, workspace_id, employee, during)
    VALUES (NEW.id, NEW.workspace_id, v_employee, v_during)
    ON CONFLICT (record_id, workspace_id) DO UPDATE SET employee = excluded.employee, during = excluded.during;
  END IF;
  RETURN NULL;
END
$$;

-- Workflow runs point at a workflow of their own business.
ALTER TABLE public.workflow_runs DROP CONSTRAINT workflow_runs_workflow_id_fkey;
ALTER TABLE public.workflows DROP CONSTRAINT workflows_pkey;
ALTER TABLE public.workflows ADD PRIMARY KEY (id, workspace_id);

ALTER TABLE public.workflow_runs DROP CONSTRAINT workflow_runs_pkey;
ALTER TABLE public.workflow_runs ADD PRIMARY KEY (id, workspace_id);
ALTER TABLE public.workflow_runs DROP CONSTRAINT workflow_runs_idempotency_key_key;
ALTER TABLE public.workflow_runs ADD CONSTRAINT workflow_runs_idempotency_key_key UNIQUE (workspace_id, idempotency_key);
ALTER TABLE public.workflow_runs
  ADD CONSTRAINT workflow_runs_workflow_fkey FOREIGN KEY (workflow_id, workspace_id)
  REFERENCES public.workflows (id, workspace_id) ON DELETE CASCADE;

ALTER TABLE public.import_reversal_tombstones DROP CONSTRAINT import_reversal_tombstones_pkey;
ALTER TABLE public.import_reversal_tombstones ADD PRIMARY KEY (id, workspace_id);
