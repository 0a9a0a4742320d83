-- Accounts, sign-in sessions, refresh tokens and the one-time tokens of e-mail links.
-- Passwords are kept as bcrypt hashes; refresh and link tokens only as SHA-256 hashes.
CREATE SCHEMA auth;
GRANT USAGE ON SCHEMA auth TO ostrabel_anon, ostrabel_user, ostrabel_auth;

CREATE TABLE auth.users (
  id uuid PRIMARY KEY DEFAULT extensions.gen_random_uuid(),
  email text NOT NULL CHECK (email = lower(btrim(email)) AND email <> ''),
  password_hash text NOT NULL,
  email_confirmed_at timestamptz,
  app_metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
  user_metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  last_sign_in_at timestamptz
);
CREATE UNIQUE INDEX users_email_key ON auth.users (email);

CREATE TABLE auth.sessions (
  id uuid PRIMARY KEY DEFAULT extensions.gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  revoked_at timestamptz
);
CREATE INDEX sessions_user ON auth.sessions (user_id);

-- A refresh token can be used once: its use issues the next one of the same session.
CREATE TABLE auth.refresh_tokens (
  token_hash text PRIMARY KEY,
  session_id uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  used_at timestamptz
);
CREATE INDEX refresh_tokens_session ON auth.refresh_tokens (session_id);

CREATE TABLE auth.link_tokens (
  token_hash text PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  kind text NOT NULL CHECK (kind IN ('signup', 'recovery')),
  created_at timestamptz NOT NULL DEFAULT now(),
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
CREATE INDEX link_tokens_user ON auth.link_tokens (user_id);

GRANT SELECT, INSERT, UPDATE, DELETE ON auth.users, auth.sessions, auth.refresh_tokens, auth.link_tokens TO ostrabel_auth;

-- The signed-in user of the current request: the `sub` claim the gateway set for it.
CREATE FUNCTION auth.uid() RETURNS uuid
LANGUAGE sql STABLE
AS $$
  SELECT nullif(nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub', '')::uuid
$$;
GRANT EXECUTE ON FUNCTION auth.uid() TO ostrabel_anon, ostrabel_user, ostrabel_auth;

CREATE FUNCTION auth.hash_password(p_password text) RETURNS text
LANGUAGE sql VOLATILE
AS $$ SELECT extensions.crypt(p_password, extensions.gen_salt('bf', 8)) $$;

CREATE FUNCTION auth.password_matches(p_password text, p_hash text) RETURNS boolean
LANGUAGE sql STABLE
AS $$ SELECT p_hash = extensions.crypt(p_password, p_hash) $$;

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA extensions TO ostrabel_auth;
GRANT EXECUTE ON FUNCTION auth.hash_password(text), auth.password_matches(text, text) TO ostrabel_auth;

-- Whether a sign-in session is still open (signed-out sessions stop their access tokens at once).
CREATE FUNCTION auth.session_is_live(p_session uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT EXISTS (SELECT 1 FROM auth.sessions s WHERE s.id = p_session AND s.revoked_at IS NULL) $$;
GRANT EXECUTE ON FUNCTION auth.session_is_live(uuid) TO ostrabel_user, ostrabel_auth;
