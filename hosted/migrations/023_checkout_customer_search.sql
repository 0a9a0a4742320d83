-- Checkout's customer chooser finds the customer by what is typed, a page at a time, instead of
-- reading every contact of the business with the overview: a business with hundreds of thousands
-- of contacts made the overview larger than a JSON value may be, and checkout could not open.
--
-- commerce_command `customers`, payload {query} or {id}:
--   {query}: the contacts whose name, first and last name, company, e-mail or phone hold every
--            word typed (in any case), newest first, at most 50; `more` tells whether others match.
--   {id}:    that one contact (none when it is not in the business), for a cart that names it.
-- Answers {customers: [record rows as the page keeps them], more}. Readable by every member, as
-- the overview is.

CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA extensions;

-- The text a contact is found by: the searched fields side by side, in lower case.
CREATE FUNCTION private.contact_search_text(p_data_json text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
  SELECT pg_catalog.lower(pg_catalog.concat_ws(' ',
           private.record_text(d, 'name'), private.record_text(d, 'first_name'),
           private.record_text(d, 'last_name'), private.record_text(d, 'company'),
           private.record_text(d, 'email'), private.record_text(d, 'phone')))
  FROM (SELECT private.record_data(p_data_json) AS d) AS contact
$$;

-- Every contact's search text, kept beside its record by the trigger below, so that a search
-- reads a plain column (reading each record's JSON again would take seconds per keystroke in a
-- business with hundreds of thousands of contacts).
CREATE TABLE private.contact_search (
  id text NOT NULL,
  workspace_id text NOT NULL,
  updated_at text NOT NULL,
  search_text text NOT NULL,
  PRIMARY KEY (id, workspace_id),
  FOREIGN KEY (id, workspace_id) REFERENCES public.module_records (id, workspace_id) ON DELETE CASCADE
);
-- Newest first, for the chooser's first page and for words found in many contacts.
CREATE INDEX contact_search_recent ON private.contact_search (workspace_id, updated_at DESC, id DESC);
-- By the pieces of their text, for words found in few contacts.
CREATE INDEX contact_search_text ON private.contact_search USING gin (search_text extensions.gin_trgm_ops);

CREATE FUNCTION private.keep_contact_search() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
  IF TG_OP <> 'INSERT' AND OLD.module_id = 'contacts' THEN
    DELETE FROM private.contact_search WHERE id = OLD.id AND workspace_id = OLD.workspace_id;
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.module_id = 'contacts' THEN
    INSERT INTO private.contact_search (id, workspace_id, updated_at, search_text)
    VALUES (NEW.id, NEW.workspace_id, NEW.updated_at, private.contact_search_text(NEW.data_json));
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER module_records_contact_search AFTER INSERT OR UPDATE OR DELETE ON public.module_records
FOR EACH ROW EXECUTE FUNCTION private.keep_contact_search();

INSERT INTO private.contact_search (id, workspace_id, updated_at, search_text)
SELECT id, workspace_id, updated_at, private.contact_search_text(data_json)
FROM public.module_records WHERE module_id = 'contacts';
ANALYZE private.contact_search;

-- A word as a LIKE pattern that finds it anywhere in a text, its wildcards taken literally.
CREATE FUNCTION private.contains_pattern(p_word text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
  SELECT '%' || pg_catalog.replace(pg_catalog.replace(pg_catalog.replace(p_word, '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

CREATE FUNCTION private.checkout_customers(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql STABLE
AS $$
DECLARE
  c_shown constant integer := 50;
  v_id text := private.payload_text(p_payload, 'id', 'Choose the customer again.');
  v_query text := private.payload_text(p_payload, 'query', 'Type part of a name, company, e-mail or phone.');
  v_patterns text[];
  v_where text;
  v_rows jsonb;
  v_count integer;
BEGIN
  IF v_id <> '' THEN
    SELECT coalesce(jsonb_agg(private.record_json(r)), '[]'::jsonb) INTO v_rows
    FROM public.module_records r
    WHERE r.id = v_id AND r.workspace_id = p_workspace_id AND r.module_id = 'contacts';
    RETURN jsonb_build_object('customers', v_rows, 'more', false);
  END IF;
  IF pg_catalog.length(v_query) > 200 THEN
    PERFORM private.commerce_refuse('Type at most 200 characters to find a customer.');
  END IF;
  SELECT coalesce(array_agg(private.contains_pattern(word)), '{}') INTO v_patterns
  FROM pg_catalog.regexp_split_to_table(pg_catalog.lower(pg_catalog.btrim(v_query)), '\s+') AS word
  WHERE word <> '';
  -- One condition per word, so that the planner may find rare words through the index of the
  -- contacts' texts and walk the newest first for common ones.
  SELECT coalesce(string_agg(format(' AND s.search_text LIKE $2[%s]', n), ''), '')
  INTO v_where FROM generate_series(1, coalesce(array_length(v_patterns, 1), 0)) AS n;
  EXECUTE format(
    $sql$SELECT coalesce(jsonb_agg(contact.row ORDER BY hit.updated_at DESC, hit.id DESC), '[]'::jsonb), count(*)
         FROM (SELECT s.id, s.updated_at FROM private.contact_search s
               WHERE s.workspace_id = $1%s
               ORDER BY s.updated_at DESC, s.id DESC LIMIT $3) AS hit
         -- each found record read by its key (OFFSET 0 keeps the planner from joining them all)
         CROSS JOIN LATERAL (SELECT private.record_json(r) AS row FROM public.module_records r
                             WHERE r.id = hit.id AND r.workspace_id = $1 OFFSET 0) AS contact$sql$, v_where)
  INTO v_rows, v_count USING p_workspace_id, v_patterns, c_shown + 1;
  IF v_count > c_shown THEN
    v_rows := v_rows - c_shown;
  END IF;
  RETURN jsonb_build_object('customers', v_rows, 'more', v_count > c_shown);
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('commerce_command', 'customers', 'private.checkout_customers(text, jsonb, text)');

-- The overview answers no contacts (the chooser above finds them), only how many there are, for
-- the setup checklist and the Switch Center.
CREATE OR REPLACE FUNCTION private.commerce_overview(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_ids text[];
  v_sales jsonb;
  v_returns jsonb;
BEGIN
  SELECT coalesce(array_agg(s.id ORDER BY s.created_at DESC, s.id), '{}') INTO v_ids
  FROM (SELECT id, created_at FROM private.commerce_sales WHERE workspace_id = p_workspace_id
        ORDER BY created_at DESC, id LIMIT 100) AS s;
  SELECT coalesce(jsonb_agg(private.commerce_sale_json(s) ORDER BY s.created_at DESC, s.id), '[]'::jsonb) INTO v_sales
  FROM private.commerce_sales s WHERE s.workspace_id = p_workspace_id AND s.id = ANY (v_ids);
  SELECT coalesce(jsonb_agg(private.commerce_return_json(r) ORDER BY r.created_at, r.id), '[]'::jsonb) INTO v_returns
  FROM private.commerce_returns r WHERE r.workspace_id = p_workspace_id AND r.sale_id = ANY (v_ids);
  RETURN jsonb_build_object(
    'inventory', private.module_rows_json(p_workspace_id, 'inventory'),
    'customer_count', (SELECT count(*) FROM private.contact_search c WHERE c.workspace_id = p_workspace_id),
    'jobs', private.module_rows_json(p_workspace_id, 'jobs'),
    'job_billing', private.commerce_job_paths(p_workspace_id),
    'sales', v_sales,
    'returns', v_returns,
    'settings', private.checkout_settings_json(p_workspace_id),
    'currency', private.workspace_currency(p_workspace_id),
    'canEdit', private.commerce_can(p_workspace_id, 'sell'),
    'canManage', private.commerce_can(p_workspace_id, 'manage_checkout'));
END
$$;
