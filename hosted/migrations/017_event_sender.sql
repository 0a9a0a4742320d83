-- An operational event is filed in the name of the signed-in caller, whatever user id its body
-- names, and keeps its business only when the caller belongs to it (a report from a business
-- kept only in the caller's browser is filed without one).
CREATE FUNCTION private.file_operational_event() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
  NEW.user_id := auth.uid();
  IF NEW.workspace_id IS NOT NULL AND NOT (NEW.workspace_id = ANY (private.my_workspaces('viewer'))) THEN
    NEW.workspace_id := NULL;
  END IF;
  RETURN NEW;
END
$$;
CREATE TRIGGER operational_events_sender BEFORE INSERT ON public.operational_events
FOR EACH ROW EXECUTE FUNCTION private.file_operational_event();
