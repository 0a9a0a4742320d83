-- Settings that only shape how the page looks for the business (the view and columns chosen
-- per module, where the setup journey stands, whether the Start Here guide is shown) are
-- changed from the page by every role, so every member writes them; the rest of the settings
-- stay with admins and the owner.
CREATE FUNCTION private.is_view_setting(p_key text) RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
  SELECT p_key ~ '^module\.[^.]+\.(view|columns)$' OR p_key IN ('onboarding.journey.v1', 'business.start-here.v1')
$$;
GRANT EXECUTE ON FUNCTION private.is_view_setting(text) TO ostrabel_user;

DROP POLICY workspace_settings_create ON public.workspace_settings;
DROP POLICY workspace_settings_change ON public.workspace_settings;
DROP POLICY workspace_settings_delete ON public.workspace_settings;
CREATE POLICY workspace_settings_create ON public.workspace_settings FOR INSERT TO ostrabel_user
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[])
              OR (private.is_view_setting(setting_key)
                  AND workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[])));
CREATE POLICY workspace_settings_change ON public.workspace_settings FOR UPDATE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[])
         OR (private.is_view_setting(setting_key)
             AND workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[])))
  WITH CHECK (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[])
              OR (private.is_view_setting(setting_key)
                  AND workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[])));
CREATE POLICY workspace_settings_delete ON public.workspace_settings FOR DELETE TO ostrabel_user
  USING (workspace_id = ANY ((SELECT private.my_workspaces('admin'))::text[])
         OR (private.is_view_setting(setting_key)
             AND workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[])));

-- An event names no business, or one the caller belongs to.
DROP POLICY operational_events_file ON public.operational_events;
CREATE POLICY operational_events_file ON public.operational_events FOR INSERT TO ostrabel_user
  WITH CHECK (user_id = (SELECT auth.uid())
              AND (workspace_id IS NULL OR workspace_id = ANY ((SELECT private.my_workspaces('viewer'))::text[])));
