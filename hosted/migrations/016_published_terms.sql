-- The legal documents published with the page: the set's version and each document's SHA-256
-- (of its body's UTF-8 text), with whether accepting the service terms covers it. An acceptance
-- counts only for exactly the published set: one that names other documents or hashes is
-- refused when it is sent, and the status of a user whose last acceptance is of an older set
-- says that the current terms are not accepted yet. Publishing new texts is a migration that
-- changes these rows, made together with the page build that carries the texts.
CREATE TABLE private.legal_document_set (
  single boolean PRIMARY KEY DEFAULT true CHECK (single),
  version text NOT NULL CHECK (btrim(version) <> '')
);

CREATE TABLE private.legal_documents (
  id text PRIMARY KEY CHECK (id ~ '^[a-z][a-z-]*$'),
  version text NOT NULL CHECK (btrim(version) <> ''),
  sha256 text NOT NULL CHECK (sha256 ~ '^[0-9a-f]{64}$'),
  in_acceptance boolean NOT NULL
);

INSERT INTO private.legal_document_set (version) VALUES ('1.0.0');
INSERT INTO private.legal_documents (id, version, sha256, in_acceptance) VALUES
  ('terms', '1.0.0', '39a510906f8535927c47b2dba8e96038f0d60eb2a22c6325f96a444d7493108c', true),
  ('privacy', '1.0.0', '57c521d83fbeb8a0487a1cf9eff1b38169a039ffd38b1755d9e001c980e98cfe', true),
  ('cookies', '1.0.0', '9e64a4dbf42d116f61596dcb4eb590b2d5c3de7c6d02717a1593824308eb95c1', true),
  ('license', '1.1.0', 'c38190ced41c4f27b1484adbf6dc6c0ec46b2d1f3c8e500c2daea13e076149a2', false);

-- What accepting the current terms means: the set's version and the accepted documents by id.
CREATE FUNCTION private.published_acceptance() RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT jsonb_build_object(
    'version', (SELECT s.version FROM private.legal_document_set s),
    'documents', coalesce((SELECT jsonb_object_agg(d.id, d.sha256) FROM private.legal_documents d WHERE d.in_acceptance),
                          '{}'::jsonb))
$$;

-- An acceptance as the page sends it, checked in form (private.checked_acceptance) and against
-- the published documents. Raises 22023 for anything else.
CREATE FUNCTION private.current_acceptance(p_payload jsonb) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_checked jsonb := private.checked_acceptance(p_payload);
BEGIN
  IF v_checked IS DISTINCT FROM private.published_acceptance() THEN
    RAISE EXCEPTION 'These are not the service terms published now. Refresh this page, review the current terms and accept them again.'
      USING ERRCODE = '22023';
  END IF;
  RETURN v_checked;
END
$$;
GRANT EXECUTE ON FUNCTION private.current_acceptance(jsonb) TO ostrabel_auth;

-- Records an acceptance of the published documents. A well-formed acceptance of other documents
-- (the terms changed between a sign-up and its confirmation) records nothing and answers false:
-- the user is then asked to accept the current terms.
DROP FUNCTION private.record_acceptance(uuid, jsonb);
CREATE FUNCTION private.record_acceptance(p_user uuid, p_payload jsonb) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_checked jsonb := private.checked_acceptance(p_payload);
BEGIN
  IF v_checked IS DISTINCT FROM private.published_acceptance() THEN
    RETURN false;
  END IF;
  INSERT INTO private.legal_acceptances (user_id, version, documents)
  VALUES (p_user, v_checked ->> 'version', v_checked -> 'documents');
  RETURN true;
END
$$;
GRANT EXECUTE ON FUNCTION private.record_acceptance(uuid, jsonb) TO ostrabel_auth;

-- The receipt of a user for the published documents: accepted with the time of the latest
-- acceptance of exactly these documents, else not accepted; either way naming the published
-- set, so that the page can tell whether it shows the documents the service asks for.
CREATE OR REPLACE FUNCTION private.legal_receipt(p_user uuid) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT p.published || jsonb_build_object(
    'accepted', a.accepted_at IS NOT NULL,
    'accepted_at', private.iso_time(a.accepted_at))
  FROM (SELECT private.published_acceptance() AS published) AS p
  LEFT JOIN LATERAL (
    SELECT l.accepted_at FROM private.legal_acceptances l
    WHERE l.user_id = p_user AND l.version = p.published ->> 'version' AND l.documents = p.published -> 'documents'
    ORDER BY l.id DESC LIMIT 1) AS a ON true
$$;

-- `accept` takes only the published documents; a request without an id is refused as incomplete.
CREATE OR REPLACE FUNCTION public.legal_command(p_action text, p_payload jsonb DEFAULT '{}'::jsonb) RETURNS jsonb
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
      PERFORM private.current_acceptance(v_payload);
      PERFORM private.record_acceptance(v_user, v_payload);
      RETURN private.legal_receipt(v_user);
    WHEN 'requests' THEN
      RETURN coalesce((SELECT jsonb_agg(private.privacy_request_row(r) ORDER BY r.received_at DESC, r.id)
                       FROM private.privacy_requests r WHERE r.user_id = v_user), '[]'::jsonb);
    WHEN 'request' THEN
      IF coalesce(jsonb_typeof(v_payload -> 'id'), '') <> 'string' OR (v_payload ->> 'id') !~ '^[0-9A-Za-z-]{8,80}$'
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
