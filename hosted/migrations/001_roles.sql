-- Roles of the hosted backend (cluster-wide, so created only when missing).
-- The gateway logs in as ostrabel_gateway, which inherits nothing: for each request it takes one
-- of the request roles with SET LOCAL ROLE, so row-level security always applies to the caller.
--   ostrabel_anon  a request without a signed-in user
--   ostrabel_user  a signed-in user (auth.uid() names them)
--   ostrabel_auth  the sign-in service: reads and writes the auth schema, nothing else
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ostrabel_anon') THEN
    CREATE ROLE ostrabel_anon NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ostrabel_user') THEN
    CREATE ROLE ostrabel_user NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ostrabel_auth') THEN
    CREATE ROLE ostrabel_auth NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ostrabel_gateway') THEN
    CREATE ROLE ostrabel_gateway LOGIN NOINHERIT;
  END IF;
END
$$;

GRANT ostrabel_anon, ostrabel_user, ostrabel_auth TO ostrabel_gateway;

-- Nothing is callable by everyone: each function below says who may call it.
ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO ostrabel_anon, ostrabel_user, ostrabel_auth;

CREATE SCHEMA extensions;
GRANT USAGE ON SCHEMA extensions TO ostrabel_anon, ostrabel_user, ostrabel_auth;
CREATE EXTENSION pgcrypto WITH SCHEMA extensions;
CREATE EXTENSION btree_gist WITH SCHEMA extensions;
