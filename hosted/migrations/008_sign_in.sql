-- Sign-in hardening: sessions that end, confirmation links bound to the password chosen with
-- them, and the counts of failed attempts shared by every gateway.

-- Passwords are hashed by the gateway (bcrypt at the cost it is configured with); the database
-- only keeps the hashes. An account whose password is not usable has an empty hash.
DROP FUNCTION auth.hash_password(text);
DROP FUNCTION auth.password_matches(text, text);

-- A session lives until it is signed out, goes unused for the idle lifetime (checked at each
-- refresh) or reaches `not_after`.
ALTER TABLE auth.sessions ADD COLUMN refreshed_at timestamptz;
ALTER TABLE auth.sessions ADD COLUMN not_after timestamptz;
UPDATE auth.sessions SET refreshed_at = created_at, not_after = created_at + interval '30 days';
ALTER TABLE auth.sessions ALTER COLUMN refreshed_at SET NOT NULL;
ALTER TABLE auth.sessions ALTER COLUMN not_after SET NOT NULL;

DROP FUNCTION auth.session_is_live(uuid);
CREATE FUNCTION auth.session_is_live(p_session uuid, p_now timestamptz) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT EXISTS (SELECT 1 FROM auth.sessions s WHERE s.id = p_session AND s.revoked_at IS NULL AND s.not_after > p_now)
$$;
GRANT EXECUTE ON FUNCTION auth.session_is_live(uuid, timestamptz) TO ostrabel_user, ostrabel_auth;

-- A confirmation link carries the password hash and the acceptance of the sign-up that sent it:
-- following it makes that password the account's, and no other.
ALTER TABLE auth.link_tokens ADD COLUMN password_hash text;
ALTER TABLE auth.link_tokens ADD COLUMN acceptance jsonb;

GRANT EXECUTE ON FUNCTION private.checked_acceptance(jsonb) TO ostrabel_auth;

-- Counts of attempts per subject (an account's address, a client address, a company PIN
-- profile, an address that asked for e-mails), each kept under a hash of the subject. A subject
-- that reaches its limit is locked for a while; after that it has one attempt at a time, each
-- locking it again, until it has been left alone for its window. Times come from the gateway.
CREATE TABLE auth.attempts (
  subject text PRIMARY KEY,
  failures integer NOT NULL,
  last_at timestamptz NOT NULL,
  locked_until timestamptz
);
CREATE INDEX attempts_last_at ON auth.attempts (last_at);
GRANT SELECT, INSERT, UPDATE, DELETE ON auth.attempts TO ostrabel_auth;

-- Counts one attempt of a subject. Answers null when it may go ahead (the one that reaches the
-- limit included: it locks the subject for those after it), else the time until which the
-- subject is locked (the attempt is refused and not counted).
CREATE FUNCTION auth.count_attempt(p_subject text, p_now timestamptz, p_max integer, p_window_s integer,
                                   p_lockout_s integer) RETURNS timestamptz
LANGUAGE plpgsql
AS $$
DECLARE
  v_row auth.attempts;
BEGIN
  INSERT INTO auth.attempts (subject, failures, last_at) VALUES (p_subject, 0, p_now)
  ON CONFLICT (subject) DO NOTHING;
  SELECT * INTO v_row FROM auth.attempts WHERE subject = p_subject FOR UPDATE;
  IF v_row.locked_until > p_now THEN
    RETURN v_row.locked_until;
  END IF;
  IF v_row.last_at + make_interval(secs => p_window_s) <= p_now THEN
    v_row.failures := 0;
  END IF;
  v_row.failures := v_row.failures + 1;
  v_row.locked_until := NULL;
  IF v_row.failures >= p_max THEN
    v_row.locked_until := p_now + make_interval(secs => p_lockout_s);
    v_row.failures := p_max - 1;
  END IF;
  UPDATE auth.attempts SET failures = v_row.failures, last_at = p_now, locked_until = v_row.locked_until
  WHERE subject = p_subject;
  -- Subjects left alone for a day are forgotten, a few at a time.
  DELETE FROM auth.attempts WHERE subject IN (
    SELECT a.subject FROM auth.attempts a
    WHERE a.last_at < p_now - interval '1 day' AND (a.locked_until IS NULL OR a.locked_until <= p_now)
    LIMIT 10);
  RETURN NULL;
END
$$;
GRANT EXECUTE ON FUNCTION auth.count_attempt(text, timestamptz, integer, integer, integer) TO ostrabel_auth;
