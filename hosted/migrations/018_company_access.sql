-- Company access: profiles that sign in by name and PIN on a shared computer the owner has
-- authorised, those computers, and the role that serves the company-access functions
-- (company profiles, computers, invitations and roles).
--   ostrabel_team  the company-access functions: read and write memberships, profile accounts,
--                  computers and the sign-in sessions they open; they check every right
--                  themselves before they write.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ostrabel_team') THEN
    CREATE ROLE ostrabel_team NOLOGIN;
  END IF;
END
$$;
GRANT ostrabel_team TO ostrabel_gateway;
GRANT USAGE ON SCHEMA public, auth, private, extensions TO ostrabel_team;

-- A computer authorised for PIN sign-in. Its secret is kept only as a SHA-256 hash; it works
-- until it is revoked or expires.
CREATE TABLE private.shared_computers (
  id uuid PRIMARY KEY DEFAULT extensions.gen_random_uuid(),
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL CHECK (btrim(name) <> '' AND length(name) <= 80),
  secret_hash text NOT NULL CHECK (secret_hash ~ '^[0-9a-f]{64}$'),
  authorized_by uuid REFERENCES auth.users (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL,
  expires_at timestamptz NOT NULL,
  revoked_at timestamptz
);
CREATE UNIQUE INDEX shared_computers_secret ON private.shared_computers (secret_hash);
CREATE INDEX shared_computers_workspace ON private.shared_computers (workspace_id, created_at);

-- A company profile: an account of its own (with a synthetic address and no usable password)
-- that belongs to one business, with its PIN kept as a bcrypt hash. A disabled profile keeps
-- its row (and its name in the list) but no membership.
CREATE TABLE private.company_profiles (
  user_id uuid PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL CHECK (btrim(name) <> '' AND length(name) <= 80),
  role text NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
  pin_hash text NOT NULL,
  must_change_pin boolean NOT NULL DEFAULT true,
  created_at timestamptz NOT NULL,
  disabled_at timestamptz
);
CREATE INDEX company_profiles_workspace ON private.company_profiles (workspace_id, lower(name));
-- One enabled Owner profile per business, and no two enabled profiles of one name.
CREATE UNIQUE INDEX company_profiles_one_owner ON private.company_profiles (workspace_id)
  WHERE role = 'owner' AND disabled_at IS NULL;
CREATE UNIQUE INDEX company_profiles_name ON private.company_profiles (workspace_id, lower(btrim(name)))
  WHERE disabled_at IS NULL;

-- The account of a profile goes with it (a business deleted takes its profiles along).
CREATE FUNCTION private.drop_profile_account() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
  DELETE FROM auth.users WHERE id = OLD.user_id;
  RETURN NULL;
END
$$;
CREATE TRIGGER company_profiles_account AFTER DELETE ON private.company_profiles
FOR EACH ROW EXECUTE FUNCTION private.drop_profile_account();

-- A PIN sign-in's session names the computer it was opened on, so that revoking the computer
-- ends it.
ALTER TABLE auth.sessions ADD COLUMN computer_id uuid REFERENCES private.shared_computers (id) ON DELETE CASCADE;
CREATE INDEX sessions_computer ON auth.sessions (computer_id) WHERE computer_id IS NOT NULL;

GRANT SELECT, INSERT, UPDATE ON private.shared_computers, private.company_profiles TO ostrabel_team;
GRANT SELECT, INSERT, UPDATE ON auth.users, auth.sessions TO ostrabel_team;
GRANT INSERT ON auth.refresh_tokens, auth.link_tokens TO ostrabel_team;
GRANT SELECT, INSERT, UPDATE, DELETE ON auth.attempts TO ostrabel_team;
GRANT EXECUTE ON FUNCTION auth.count_attempt(text, timestamptz, integer, integer, integer) TO ostrabel_team;
GRANT EXECUTE ON FUNCTION auth.session_is_live(uuid, timestamptz), auth.uid() TO ostrabel_team;
GRANT EXECUTE ON FUNCTION private.role_rank(text), extensions.gen_random_uuid() TO ostrabel_team;

-- Businesses and memberships: the functions see them all and check rights themselves.
GRANT SELECT ON public.workspaces TO ostrabel_team;
GRANT SELECT, INSERT, UPDATE, DELETE ON public.workspace_members TO ostrabel_team;
CREATE POLICY workspaces_team ON public.workspaces FOR SELECT TO ostrabel_team USING (true);
CREATE POLICY workspace_members_team ON public.workspace_members FOR ALL TO ostrabel_team
  USING (true) WITH CHECK (true);
