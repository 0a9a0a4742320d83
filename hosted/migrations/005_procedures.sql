-- Remote procedures of the page and the request ledger that makes them safe to retry.

-- The request ledger: one row per (procedure, request id). A request id posts at most once:
-- a retry with the same details gets the stored answer; a cancelled id never posts later.
CREATE TABLE private.request_ledger (
  procedure text NOT NULL,
  request_id text NOT NULL CHECK (request_id <> '' AND length(request_id) <= 200),
  action text NOT NULL,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  workspace_id text,
  payload_hash text NOT NULL,
  status text NOT NULL CHECK (status IN ('pending', 'posted', 'cancelled')),
  answer jsonb,
  created_at timestamptz NOT NULL DEFAULT now(),
  settled_at timestamptz,
  PRIMARY KEY (procedure, request_id)
);

CREATE FUNCTION private.payload_hash(p_payload jsonb) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT encode(sha256(convert_to(coalesce(p_payload, '{}'::jsonb)::text, 'UTF8')), 'hex') $$;

-- Claims a request id for one call of a procedure. Answers the stored answer when the id was
-- settled before (a replay, or the result of cancelling it); answers null when the caller is
-- to do the work now and then call private.ledger_settle in the same transaction.
-- The action `cancel_request` settles an unknown id as cancelled, so it can never post later,
-- and answers the stored result of an id that already posted.
-- A concurrent call with the same id waits for the first one's transaction to end.
CREATE FUNCTION private.ledger_claim(p_procedure text, p_request_id text, p_action text, p_workspace_id text,
                                     p_payload jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_user uuid := auth.uid();
  v_hash text := private.payload_hash(p_payload);
  v_row private.request_ledger;
BEGIN
  IF v_user IS NULL THEN
    RAISE EXCEPTION 'Sign in to continue.' USING ERRCODE = '42501';
  END IF;
  IF coalesce(btrim(p_request_id), '') = '' OR length(p_request_id) > 200 THEN
    RAISE EXCEPTION 'The request has no valid id.' USING ERRCODE = '22023';
  END IF;
  IF p_action = 'cancel_request' THEN
    INSERT INTO private.request_ledger (procedure, request_id, action, user_id, workspace_id, payload_hash, status,
                                        answer, settled_at)
    VALUES (p_procedure, p_request_id, coalesce(p_payload ->> 'action', ''), v_user, p_workspace_id, v_hash,
            'cancelled', jsonb_build_object('id', p_request_id, 'request_id', p_request_id, 'action', 'cancel_request',
                                            'status', 'cancelled'), now())
    ON CONFLICT (procedure, request_id) DO NOTHING;
  ELSE
    INSERT INTO private.request_ledger (procedure, request_id, action, user_id, workspace_id, payload_hash, status)
    VALUES (p_procedure, p_request_id, p_action, v_user, p_workspace_id, v_hash, 'pending')
    ON CONFLICT (procedure, request_id) DO NOTHING;
    IF FOUND THEN
      RETURN NULL;
    END IF;
  END IF;
  SELECT * INTO v_row FROM private.request_ledger
  WHERE procedure = p_procedure AND request_id = p_request_id FOR UPDATE;
  IF v_row.user_id <> v_user OR v_row.workspace_id IS DISTINCT FROM p_workspace_id THEN
    RAISE EXCEPTION 'This request id belongs to another account or business.' USING ERRCODE = '42501';
  END IF;
  IF p_action = 'cancel_request' OR v_row.status = 'cancelled' THEN
    RETURN v_row.answer;
  END IF;
  IF v_row.action <> p_action OR v_row.payload_hash <> v_hash THEN
    RAISE EXCEPTION 'This request was already sent with different details.'
      USING ERRCODE = '23505', DETAIL = 'Retry with the details first sent, or start a new request.';
  END IF;
  RETURN v_row.answer;
END
$$;

-- Records the answer of a claimed request id and returns it.
CREATE FUNCTION private.ledger_settle(p_procedure text, p_request_id text, p_answer jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
  UPDATE private.request_ledger
  SET status = 'posted', answer = p_answer, settled_at = now()
  WHERE procedure = p_procedure AND request_id = p_request_id AND status = 'pending' AND user_id = auth.uid();
  IF NOT FOUND THEN
    RAISE EXCEPTION 'The request % was not claimed.', p_request_id USING ERRCODE = '55000';
  END IF;
  RETURN p_answer;
END
$$;
REVOKE EXECUTE ON FUNCTION private.ledger_claim(text, text, text, text, jsonb), private.ledger_settle(text, text, jsonb)
  FROM PUBLIC;

-- Company access of the caller: whether they own a business, and the businesses they were
-- given a role in by someone else.
CREATE FUNCTION public.my_company_access() RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT jsonb_build_object(
    'owns_business', EXISTS (SELECT 1 FROM public.workspace_members m WHERE m.user_id = auth.uid() AND m.role = 'owner'),
    'memberships', coalesce((
      SELECT jsonb_agg(jsonb_build_object('workspace_id', m.workspace_id, 'name', w.name, 'role', m.role)
                       ORDER BY w.name, m.workspace_id)
      FROM public.workspace_members m JOIN public.workspaces w ON w.id = m.workspace_id
      WHERE m.user_id = auth.uid() AND m.role <> 'owner'), '[]'::jsonb))
$$;
GRANT EXECUTE ON FUNCTION public.my_company_access() TO ostrabel_user;

-- Acceptance of the service terms and privacy requests.
CREATE TABLE private.legal_acceptances (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  version text NOT NULL,
  documents jsonb NOT NULL,
  accepted_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX legal_acceptances_user ON private.legal_acceptances (user_id, id DESC);

CREATE TABLE private.privacy_requests (
  id text PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  kind text NOT NULL CHECK (kind IN ('deletion', 'access', 'correction', 'email_opt_out', 'other')),
  detail text NOT NULL DEFAULT '' CHECK (length(detail) <= 2000),
  status text NOT NULL,
  response text,
  received_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX privacy_requests_user ON private.privacy_requests (user_id, received_at DESC);

CREATE FUNCTION private.iso_time(p_at timestamptz) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT to_char(p_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') $$;

-- The acceptance payload as the page sends it: a version, the accepted documents (id -> SHA-256
-- of the text) and the two confirmations. Raises 22023 for anything else.
CREATE FUNCTION private.checked_acceptance(p_payload jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  doc record;
BEGIN
  IF jsonb_typeof(p_payload) <> 'object'
     OR jsonb_typeof(p_payload -> 'version') <> 'string' OR btrim(p_payload ->> 'version') = ''
     OR jsonb_typeof(p_payload -> 'documents') <> 'object' OR p_payload -> 'documents' = '{}'::jsonb
     OR p_payload -> 'adult' IS DISTINCT FROM 'true'::jsonb OR p_payload -> 'terms' IS DISTINCT FROM 'true'::jsonb THEN
    RAISE EXCEPTION 'The acceptance is incomplete. Review the service terms and try again.' USING ERRCODE = '22023';
  END IF;
  FOR doc IN SELECT key, value FROM jsonb_each(p_payload -> 'documents') LOOP
    IF doc.key !~ '^[a-z][a-z-]*$' OR jsonb_typeof(doc.value) <> 'string' OR doc.value #>> '{}' !~ '^[0-9a-f]{64}$' THEN
      RAISE EXCEPTION 'The acceptance names a document it cannot prove.' USING ERRCODE = '22023';
    END IF;
  END LOOP;
  RETURN jsonb_build_object('version', p_payload -> 'version', 'documents', p_payload -> 'documents');
END
$$;

CREATE FUNCTION private.record_acceptance(p_user uuid, p_payload jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_checked jsonb := private.checked_acceptance(p_payload);
BEGIN
  INSERT INTO private.legal_acceptances (user_id, version, documents)
  VALUES (p_user, v_checked ->> 'version', v_checked -> 'documents');
END
$$;
GRANT EXECUTE ON FUNCTION private.record_acceptance(uuid, jsonb) TO ostrabel_auth;

CREATE FUNCTION private.legal_receipt(p_user uuid) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT coalesce(
    (SELECT jsonb_build_object('accepted', true, 'accepted_at', private.iso_time(a.accepted_at), 'version', a.version,
                               'documents', a.documents)
     FROM private.legal_acceptances a WHERE a.user_id = p_user ORDER BY a.id DESC LIMIT 1),
    jsonb_build_object('accepted', false, 'accepted_at', NULL, 'version', NULL, 'documents', '{}'::jsonb))
$$;

CREATE FUNCTION private.privacy_request_row(r private.privacy_requests) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$
  SELECT jsonb_build_object('id', r.id, 'kind', r.kind, 'detail', r.detail, 'status', r.status,
                            'response', r.response, 'received_at', private.iso_time(r.received_at))
$$;

-- Actions: status, accept (payload: the acceptance), requests, request ({id, kind, detail}).
CREATE FUNCTION public.legal_command(p_action text, p_payload jsonb DEFAULT '{}'::jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_user uuid := auth.uid();
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_prior jsonb;
  v_row private.privacy_requests;
BEGIN
  IF v_user IS NULL THEN
    RAISE EXCEPTION 'Sign in to continue.' USING ERRCODE = '42501';
  END IF;
  IF jsonb_typeof(v_payload) <> 'object' THEN
    RAISE EXCEPTION 'The request is not an object.' USING ERRCODE = '22023';
  END IF;
  CASE p_action
    WHEN 'status' THEN
      RETURN private.legal_receipt(v_user);
    WHEN 'accept' THEN
      PERFORM private.record_acceptance(v_user, v_payload);
      RETURN private.legal_receipt(v_user);
    WHEN 'requests' THEN
      RETURN coalesce((SELECT jsonb_agg(private.privacy_request_row(r) ORDER BY r.received_at DESC, r.id)
                       FROM private.privacy_requests r WHERE r.user_id = v_user), '[]'::jsonb);
    WHEN 'request' THEN
      IF jsonb_typeof(v_payload -> 'id') <> 'string' OR (v_payload ->> 'id') !~ '^[0-9A-Za-z-]{8,80}$'
         OR coalesce(v_payload ->> 'kind', '') NOT IN ('deletion', 'access', 'correction', 'email_opt_out', 'other')
         OR (v_payload ? 'detail' AND jsonb_typeof(v_payload -> 'detail') NOT IN ('string', 'null'))
         OR length(coalesce(v_payload ->> 'detail', '')) > 2000 THEN
        RAISE EXCEPTION 'The privacy request is incomplete. Choose a request type and keep the details under 2,000 characters.'
          USING ERRCODE = '22023';
      END IF;
      v_prior := private.ledger_claim('legal_command', v_payload ->> 'id', p_action, NULL, v_payload);
      IF v_prior IS NOT NULL THEN
        RETURN v_prior;
      END IF;
      INSERT INTO private.privacy_requests (id, user_id, kind, detail, status, response)
      VALUES (v_payload ->> 'id', v_user, v_payload ->> 'kind', coalesce(v_payload ->> 'detail', ''),
              CASE WHEN v_payload ->> 'kind' = 'email_opt_out' THEN 'completed' ELSE 'received' END,
              CASE WHEN v_payload ->> 'kind' = 'email_opt_out' THEN 'Optional marketing email is suppressed.' END)
      RETURNING * INTO v_row;
      RETURN private.ledger_settle('legal_command', v_row.id, private.privacy_request_row(v_row));
    ELSE
      RAISE EXCEPTION 'Unknown legal action.' USING ERRCODE = '22023';
  END CASE;
END
$$;
GRANT EXECUTE ON FUNCTION public.legal_command(text, jsonb) TO ostrabel_user;
