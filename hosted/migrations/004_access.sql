-- Who may do what: roles per business and the row-level security of every exposed table.
--   viewer  reads the business's rows
--   member  also writes records and workflow runs (daily operations)
--   admin   also changes the business itself, its workflows and its settings
--   owner   also deletes the business
-- Memberships are written by the backend alone (the creator of a business becomes its owner).

CREATE FUNCTION private.role_rank(p_role text) RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
  SELECT CASE p_role WHEN 'owner' THEN 4 WHEN 'admin' THEN 3 WHEN 'member' THEN 2 WHEN 'viewer' THEN 1 ELSE 0 END
$$;

-- The businesses in which the caller holds at least the given role. Policies call it once per
-- statement (as `(SELECT private.my_workspaces(...))`), not once per row.
CREATE FUNCTION private.my_workspaces(p_min_role text) RETURNS text[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT coalesce(array_agg(m.workspace_id), '{}')
  FROM public.workspace_members m
  WHERE m.user_id = auth.uid() AND private.role_rank(m.role) >= private.role_rank(p_min_role)
$$;
GRANT EXECUTE ON FUNCTION private.role_rank(text), private.my_workspaces(text) TO ostrabel_user;

-- The creator of a business is its owner.
CREATE FUNCTION private.add_owner_membership() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
  INSERT INTO public.workspace_members (workspace_id, user_id, role)
  VALUES (NEW.id, NEW.owner_user_id, 'owner')
  ON CONFLICT (workspace_id, user_id) DO UPDATE SET role = 'owner';
  RETURN NEW;
END
$$;
CREATE TRIGGER workspaces_owner_membership AFTER INSERT ON public.workspaces
FOR EACH ROW EXECUTE FUNCTION private.add_owner_membership();

-- Appointments of one employee may not overlap. The booking of a `calendar` record is kept
-- beside it (so that reads of the record show exactly its own columns); the exclusion
-- constraint is checked at commit, so one upload may move several appointments at once.
CREATE FUNCTION private.minutes_of(p_time text) RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
  SELECT CASE WHEN m IS NULL OR m[1]::integer > 23 OR m[2]::integer > 59 THEN NULL
              ELSE m[1]::integer * 60 + m[2]::integer END
  FROM (SELECT regexp_match(coalesce(p_time, ''), '^\s*(\d{1,2}):(\d{2})\s*$') AS m) AS parsed
$$;

CREATE TABLE private.calendar_bookings (
  record_id text PRIMARY KEY REFERENCES public.module_records (id) ON DELETE CASCADE,
  workspace_id text NOT NULL,
  employee text NOT NULL,
  during tsrange NOT NULL,
  CONSTRAINT calendar_employee_no_overlap
    EXCLUDE USING gist (workspace_id WITH =, employee WITH =, during WITH &&) DEFERRABLE INITIALLY DEFERRED
);

-- The employee and time range an appointment books, or nothing (unassigned, cancelled, needs
-- rescheduling, no valid date or start). An end not after the start means one hour.
CREATE FUNCTION private.appointment_booking(p_data_json text, OUT employee text, OUT during tsrange)
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  data jsonb;
  day date;
  start_minutes integer;
  end_minutes integer;
  status text;
BEGIN
  BEGIN
    data := p_data_json::jsonb;
  EXCEPTION WHEN others THEN
    RETURN;
  END;
  IF jsonb_typeof(data) <> 'object' THEN RETURN; END IF;
  status := lower(btrim(coalesce(data ->> 'status', '')));
  IF status IN ('cancelled', 'canceled', 'needs rescheduling') THEN RETURN; END IF;
  IF btrim(coalesce(data ->> 'assigned_user_id', '')) <> '' THEN
    employee := 'user:' || btrim(data ->> 'assigned_user_id');
  ELSIF lower(btrim(coalesce(nullif(btrim(data ->> 'crew'), ''), data ->> 'owner', ''))) <> '' THEN
    employee := 'crew:' || lower(btrim(coalesce(nullif(btrim(data ->> 'crew'), ''), data ->> 'owner')));
  ELSE
    RETURN;
  END IF;
  IF coalesce(data ->> 'date', '') !~ '^\d{4}-\d{2}-\d{2}$' THEN employee := NULL; RETURN; END IF;
  BEGIN
    day := make_date(substr(data ->> 'date', 1, 4)::integer, substr(data ->> 'date', 6, 2)::integer,
                     substr(data ->> 'date', 9, 2)::integer);
  EXCEPTION WHEN others THEN
    employee := NULL;
    RETURN;
  END;
  start_minutes := private.minutes_of(coalesce(nullif(btrim(data ->> 'start_time'), ''), data ->> 'time'));
  IF start_minutes IS NULL THEN employee := NULL; RETURN; END IF;
  end_minutes := private.minutes_of(data ->> 'end_time');
  IF end_minutes IS NULL OR end_minutes <= start_minutes THEN end_minutes := start_minutes + 60; END IF;
  during := tsrange(day + make_interval(mins => start_minutes), day + make_interval(mins => end_minutes), '[)');
END
$$;

CREATE FUNCTION private.keep_calendar_booking() RETURNS trigger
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
    DELETE FROM private.calendar_bookings WHERE record_id = NEW.id;
  ELSE
    INSERT INTO private.calendar_bookings (record_id, workspace_id, employee, during)
    VALUES (NEW.id, NEW.workspace_id, v_employee, v_during)
    ON CONFLICT (record_id) DO UPDATE
      SET workspace_id = excluded.workspace_id, employee = excluded.employee, during = excluded.during;
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER module_records_calendar_insert AFTER INSERT ON public.module_records
FOR EACH ROW WHEN (NEW.module_id = 'calendar') EXECUTE FUNCTION private.keep_calendar_booking();
CREATE TRIGGER module_records_calendar_update AFTER UPDATE ON public.module_records
FOR EACH ROW WHEN (NEW.module_id = 'calendar' OR OLD.module_id = 'calendar')
EXECUTE FUNCTION private.keep_calendar_booking();

-- Row-level security.
ALTER TABLE public.workspaces ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workspace_members ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.module_records ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workflows ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workflow_runs ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.workspace_settings ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.import_reversal_tombstones ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.operational_events ENABLE ROW LEVEL SECURITY;

-- Businesses: every signed-in user may create one (and owns it); members read it; admins
-- rename it; only the owner deletes it.
CREATE POLICY workspaces_read ON public.workspaces FOR SELECT TO ostrabel_user
  USING (owner_user_id = (SELECT auth.uid()) OR id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
CREATE POLICY workspaces_create ON public.workspaces FOR INSERT TO ostrabel_user
  WITH CHECK (owner_user_id = (SELECT auth.uid()));
CREATE POLICY workspaces_change ON public.workspaces FOR UPDATE TO ostrabel_user
  USING (id = ANY ((SELECT private.my_workspaces('admin'))::text[]))
  WITH CHECK (id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
CREATE POLICY workspaces_delete ON public.workspaces FOR DELETE TO ostrabel_user
  USING (id = ANY ((SELECT private.my_workspaces('owner'))::text[]));
GRANT SELECT, DELETE ON public.workspaces TO ostrabel_user;
GRANT INSERT (id, name, industry, created_at) ON public.workspaces TO ostrabel_user;
GRANT UPDATE (name, industry, created_at) ON public.workspaces TO ostrabel_user;

-- Members of a business see each other's membership rows; nobody writes them directly.
CREATE POLICY workspace_members_read ON public.workspace_members FOR SELECT TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
GRANT SELECT ON public.workspace_members TO ostrabel_user;

-- Records and workflow runs: read by every member, written by members, admins and the owner.
CREATE POLICY module_records_read ON public.module_records FOR SELECT TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
CREATE POLICY module_records_create ON public.module_records FOR INSERT TO ostrabel_user
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]));
CREATE POLICY module_records_change ON public.module_records FOR UPDATE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]));
CREATE POLICY module_records_delete ON public.module_records FOR DELETE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]));
GRANT SELECT, INSERT, UPDATE, DELETE ON public.module_records TO ostrabel_user;

CREATE POLICY workflow_runs_read ON public.workflow_runs FOR SELECT TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
CREATE POLICY workflow_runs_create ON public.workflow_runs FOR INSERT TO ostrabel_user
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]));
CREATE POLICY workflow_runs_change ON public.workflow_runs FOR UPDATE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]));
CREATE POLICY workflow_runs_delete ON public.workflow_runs FOR DELETE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('member'))::text[]));
GRANT SELECT, INSERT, UPDATE, DELETE ON public.workflow_runs TO ostrabel_user;

-- Workflows and settings are the business's setup: read by every member, written by admins
-- and the owner.
CREATE POLICY workflows_read ON public.workflows FOR SELECT TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
CREATE POLICY workflows_create ON public.workflows FOR INSERT TO ostrabel_user
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
CREATE POLICY workflows_change ON public.workflows FOR UPDATE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
CREATE POLICY workflows_delete ON public.workflows FOR DELETE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
GRANT SELECT, INSERT, UPDATE, DELETE ON public.workflows TO ostrabel_user;

CREATE POLICY workspace_settings_read ON public.workspace_settings FOR SELECT TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
CREATE POLICY workspace_settings_create ON public.workspace_settings FOR INSERT TO ostrabel_user
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
CREATE POLICY workspace_settings_change ON public.workspace_settings FOR UPDATE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
CREATE POLICY workspace_settings_delete ON public.workspace_settings FOR DELETE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[]));
GRANT SELECT, INSERT, UPDATE, DELETE ON public.workspace_settings TO ostrabel_user;

-- Tombstones are read by every member; the import procedures write them.
CREATE POLICY import_reversal_tombstones_read ON public.import_reversal_tombstones FOR SELECT TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[]));
GRANT SELECT ON public.import_reversal_tombstones TO ostrabel_user;

-- A signed-in user may file an event in their own name; nobody reads events through the gateway.
CREATE POLICY operational_events_file ON public.operational_events FOR INSERT TO ostrabel_user
  WITH CHECK (user_id = (SELECT auth.uid()));
GRANT INSERT (workspace_id, user_id, source, event_type, feature, severity, error_code, message, fingerprint,
              app_version, metadata) ON public.operational_events TO ostrabel_user;
