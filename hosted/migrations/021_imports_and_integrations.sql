-- Imports of products and customers from a spreadsheet, in confirmed batches of at most 200 rows,
-- and their recovery. An import only adds records: products with their opening count posted
-- through the stock ledger, customers as contact records. Every batch is kept with its rows and
-- the records it created, so that an owner can later see which of them changed or were used since,
-- reverse a batch nobody has used yet, or record a reviewed correction plan.

INSERT INTO private.commerce_rights (name, min_role, refusal) VALUES
  ('import', 'admin', 'Only an owner or admin can import records.');

CREATE TABLE private.import_batches (
  batch_id text PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  kind text NOT NULL CHECK (kind IN ('products', 'customers')),
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  payload_hash text NOT NULL,
  -- the reply the batch was confirmed with; a replay answers it again
  answer jsonb,
  row_count integer NOT NULL DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT now(),
  reversed_at timestamptz
);
CREATE INDEX import_batches_workspace ON private.import_batches (workspace_id, created_at DESC);

-- One row of a batch: the row as sent, the record it became and that record's fields as the import
-- left them (stock figures apart), to tell an edit made since.
CREATE TABLE private.import_batch_rows (
  batch_id text NOT NULL REFERENCES private.import_batches (batch_id) ON DELETE CASCADE,
  ordinal integer NOT NULL,
  row_id text NOT NULL,
  record_id text NOT NULL,
  name text NOT NULL,
  imported jsonb NOT NULL,
  -- opening count in thousandths (products)
  opening numeric NOT NULL DEFAULT 0,
  PRIMARY KEY (batch_id, ordinal)
);

-- The movements of an item, and the source of a movement, for the review of what happened to an
-- imported product since.
CREATE INDEX stock_sources_inventory ON private.stock_sources (workspace_id, inventory_id);
CREATE INDEX stock_sources_movement ON private.stock_sources (workspace_id, movement_id);

-- Reviews, reversals and cancelled requests of a batch, kept after the records are gone.
CREATE TABLE private.import_events (
  id text PRIMARY KEY,
  batch_id text NOT NULL REFERENCES private.import_batches (batch_id) ON DELETE CASCADE,
  action text NOT NULL CHECK (action IN ('reverse', 'correction_review', 'cancel')),
  reason text NOT NULL,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX import_events_batch ON private.import_events (batch_id, created_at);

-- The fields of a record that an import sets and a person may edit: everything but the stock
-- figures, which only the ledger changes.
CREATE FUNCTION private.import_fields(p_data jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$ SELECT p_data - ARRAY['on_hand', 'reserved', 'stock_version', 'commerce_used'] $$;

-- A decimal text of the import file: digits with up to three decimals, at most 1,000,000.
CREATE FUNCTION private.import_decimal_ok(p_text text) RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$ SELECT p_text ~ '^[0-9]+(\.[0-9]{1,3})?$' AND p_text::numeric <= 1000000 $$;

-- The fields of one product row, checked as the import wizard checks them; raises the refusal.
CREATE FUNCTION private.import_product_data(p_data jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  v_keys constant text[] := ARRAY['item', 'sku', 'barcode', 'size', 'color', 'unit', 'on_hand', 'price', 'cost',
                                  'reorder_point', 'category', 'supplier', 'location'];
  v_data jsonb := '{}'::jsonb;
  v_key text;
BEGIN
  FOREACH v_key IN ARRAY v_keys LOOP
    v_data := v_data || jsonb_build_object(v_key, btrim(private.record_text(p_data, v_key)));
  END LOOP;
  IF v_data ->> 'item' = '' THEN PERFORM private.commerce_refuse('Enter the item name.'); END IF;
  IF v_data ->> 'sku' = '' THEN PERFORM private.commerce_refuse('Enter the SKU / part number.'); END IF;
  IF v_data ->> 'on_hand' = '' OR v_data ->> 'price' = '' THEN
    PERFORM private.commerce_refuse('Enter the opening quantity and the selling price.');
  END IF;
  IF v_data ->> 'unit' = '' THEN v_data := v_data || '{"unit": "each"}'; END IF;
  IF v_data ->> 'cost' = '' THEN v_data := v_data || '{"cost": "0"}'; END IF;
  IF v_data ->> 'reorder_point' = '' THEN v_data := v_data || '{"reorder_point": "0"}'; END IF;
  FOREACH v_key IN ARRAY ARRAY['price', 'on_hand', 'cost', 'reorder_point'] LOOP
    IF NOT private.import_decimal_ok(v_data ->> v_key) THEN
      PERFORM private.commerce_refuse(format(
        '%s must be a nonnegative number up to 1,000,000 with up to three decimal places (no currency symbols).', v_key));
    END IF;
  END LOOP;
  IF v_data ->> 'unit' NOT IN ('each', 'quart', 'liter', 'gallon', 'meter', 'kg') THEN
    PERFORM private.commerce_refuse('Choose each, quart, liter, gallon, meter, or kg for the stock unit.');
  END IF;
  IF v_data ->> 'unit' = 'each' AND (v_data ->> 'on_hand')::numeric <> trunc((v_data ->> 'on_hand')::numeric) THEN
    PERFORM private.commerce_refuse('Whole items need a whole opening quantity.');
  END IF;
  RETURN v_data;
END
$$;

-- The fields of one customer row, as a contact record.
CREATE FUNCTION private.import_customer_data(p_data jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  v_data jsonb := '{}'::jsonb;
  v_key text;
BEGIN
  FOREACH v_key IN ARRAY ARRAY['name', 'company', 'email', 'phone', 'address', 'notes'] LOOP
    v_data := v_data || jsonb_build_object(v_key, btrim(private.record_text(p_data, v_key)));
  END LOOP;
  IF v_data ->> 'name' = '' THEN PERFORM private.commerce_refuse('Enter the customer name.'); END IF;
  RETURN v_data || '{"type": "Customer", "status": "Active"}';
END
$$;

-- import_products, import_customers. Payload {id (the batch's UUID), rows: [{id, data}]}, 1 to 200
-- rows with distinct ids and text fields. One transaction per batch; a batch id sent again with the
-- same rows answers the first reply, with other rows it is refused. Answers one entry per row:
-- {id (the row's id), record_id}.
CREATE FUNCTION private.import_batch(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_kind text := CASE p_action WHEN 'import_products' THEN 'products' ELSE 'customers' END;
  v_batch text := private.payload_text(p_payload, 'id', 'The import batch has no valid id.');
  v_rows jsonb := p_payload -> 'rows';
  v_hash text := private.payload_hash(p_payload);
  v_prior private.import_batches;
  v_row jsonb;
  v_position integer := 0;
  v_data jsonb;
  v_record text;
  v_posted jsonb;
  v_stored public.module_records;
  v_answer jsonb := '[]'::jsonb;
  v_now text := private.iso_time(now());
  v_clash text;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'import');
  IF v_batch !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    PERFORM private.commerce_refuse('The import batch has no valid id.');
  END IF;
  IF v_rows IS NULL OR jsonb_typeof(v_rows) <> 'array' OR jsonb_array_length(v_rows) NOT BETWEEN 1 AND 200 THEN
    PERFORM private.commerce_refuse('An import batch holds 1 to 200 rows.');
  END IF;
  IF EXISTS (SELECT 1 FROM jsonb_array_elements(v_rows) AS r(value)
             WHERE jsonb_typeof(r.value) <> 'object' OR jsonb_typeof(r.value -> 'id') IS DISTINCT FROM 'string'
                OR length(r.value ->> 'id') NOT BETWEEN 1 AND 200
                OR jsonb_typeof(r.value -> 'data') IS DISTINCT FROM 'object'
                OR EXISTS (SELECT 1 FROM jsonb_each(r.value -> 'data') AS f WHERE jsonb_typeof(f.value) <> 'string'))
     OR (SELECT count(DISTINCT r.value ->> 'id') FROM jsonb_array_elements(v_rows) AS r(value)) <> jsonb_array_length(v_rows) THEN
    PERFORM private.commerce_refuse('Each imported row needs its own id and text fields.');
  END IF;

  -- The batch id is claimed first: a second call with the same id waits here for the first.
  INSERT INTO private.import_batches (batch_id, workspace_id, kind, user_id, payload_hash)
  VALUES (v_batch, p_workspace_id, v_kind, auth.uid(), v_hash)
  ON CONFLICT (batch_id) DO NOTHING;
  IF NOT FOUND THEN
    SELECT * INTO v_prior FROM private.import_batches WHERE batch_id = v_batch;
    IF v_prior.workspace_id <> p_workspace_id OR v_prior.kind <> v_kind OR v_prior.payload_hash <> v_hash THEN
      PERFORM private.commerce_conflict('This import batch was already sent with different rows. Keep the saved import and retry it as it was.');
    END IF;
    RETURN v_prior.answer;
  END IF;

  IF v_kind = 'products' THEN
    -- A SKU names one product: none of the batch may repeat one of the business or of the batch.
    SELECT s.sku INTO v_clash
    FROM (SELECT lower(btrim(r.value -> 'data' ->> 'sku')) AS sku FROM jsonb_array_elements(v_rows) AS r(value)) AS s
    WHERE s.sku <> ''
    GROUP BY s.sku
    HAVING count(*) > 1 OR EXISTS (
      SELECT 1 FROM public.module_records m
      WHERE m.workspace_id = p_workspace_id AND m.module_id = 'inventory'
        AND lower(btrim(private.record_text(private.record_data(m.data_json), 'sku'))) = s.sku)
    LIMIT 1;
    IF v_clash IS NOT NULL THEN
      PERFORM private.commerce_conflict(format('SKU %s already belongs to another product. Review the file again.', v_clash));
    END IF;
  END IF;

  FOR v_row IN SELECT value FROM jsonb_array_elements(v_rows) LOOP
    v_record := 'rec_import_' || gen_random_uuid()::text;
    IF v_kind = 'products' THEN
      v_data := private.import_product_data(v_row -> 'data');
      v_posted := private.commerce_product(p_workspace_id, jsonb_build_object('id', v_record, 'data', v_data), 'product');
    ELSE
      v_data := private.import_customer_data(v_row -> 'data');
      INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
      VALUES (v_record, p_workspace_id, 'contacts', v_data::text, v_now, v_now);
    END IF;
    SELECT * INTO v_stored FROM public.module_records WHERE workspace_id = p_workspace_id AND id = v_record;
    INSERT INTO private.import_batch_rows (batch_id, ordinal, row_id, record_id, name, imported, opening)
    VALUES (v_batch, v_position, v_row ->> 'id', v_record,
            coalesce(nullif(v_data ->> 'item', ''), v_data ->> 'name'),
            private.import_fields(private.record_data(v_stored.data_json)),
            CASE WHEN v_kind = 'products' THEN private.stock_thousandths(v_data ->> 'on_hand') ELSE 0 END);
    v_answer := v_answer || jsonb_build_array(jsonb_build_object('id', v_row ->> 'id', 'record_id', v_record));
    v_position := v_position + 1;
  END LOOP;

  UPDATE private.import_batches SET answer = v_answer, row_count = v_position WHERE batch_id = v_batch;
  RETURN v_answer;
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('commerce_command', 'import_products', 'private.import_batch(text, jsonb, text)'),
  ('commerce_command', 'import_customers', 'private.import_batch(text, jsonb, text)');

-- Recovery ---------------------------------------------------------------------------------------

-- What someone would lose if a row's record were removed now: the reasons it needs a review
-- (none: safe to reverse). Checked against the record as it is, its stock movements other than
-- the opening one, and the other records that name it.
CREATE FUNCTION private.import_row_reasons(p_workspace_id text, p_batch text)
RETURNS TABLE (ordinal integer, record_id text, name text, reasons text[])
LANGUAGE sql STABLE
AS $$
  WITH batch_rows AS (
    SELECT b.ordinal, b.record_id, b.name, b.imported, b.opening, r.data_json
    FROM private.import_batch_rows b
    LEFT JOIN public.module_records r ON r.workspace_id = p_workspace_id AND r.id = b.record_id
    WHERE b.batch_id = p_batch),
  -- Movements other than the opening one: those the procedures posted, by their sources, and any
  -- other movement matched as text (a business holds many movements; none is parsed).
  unsourced AS MATERIALIZED (
    SELECT m.data_json
    FROM public.module_records m
    WHERE m.workspace_id = p_workspace_id AND m.module_id = 'stock-movements'
      AND NOT EXISTS (SELECT 1 FROM private.stock_sources s WHERE s.workspace_id = p_workspace_id AND s.movement_id = m.id)),
  moved AS MATERIALIZED (
    SELECT s.inventory_id AS record_id
    FROM private.stock_sources s
    WHERE s.workspace_id = p_workspace_id AND s.inventory_id IN (SELECT b.record_id FROM batch_rows b)
      AND s.source_id <> 'opening-stock:' || s.inventory_id
    UNION
    SELECT x.inventory_id
    FROM unsourced m
    CROSS JOIN LATERAL (
      SELECT substring(m.data_json FROM '"inventory_id"\s*:\s*"(rec_import_[0-9a-f-]{36})"') AS inventory_id,
             substring(m.data_json FROM '"source_id"\s*:\s*"([^"]*)"') AS source_id) AS x
    WHERE x.inventory_id IN (SELECT b.record_id FROM batch_rows b)
      AND x.source_id IS DISTINCT FROM 'opening-stock:' || x.inventory_id),
  -- One pass over the business's other records, each read only when it names an imported record.
  used AS MATERIALIZED (
    SELECT named.id AS record_id, min(m.module_id) AS module_id
    FROM public.module_records m
    CROSS JOIN LATERAL (SELECT DISTINCT (regexp_matches(m.data_json, 'rec_import_[0-9a-f-]{36}', 'g'))[1] AS id) AS named
    WHERE m.workspace_id = p_workspace_id AND m.module_id <> 'stock-movements'
      AND strpos(m.data_json, 'rec_import_') > 0 AND m.id <> named.id
      AND named.id IN (SELECT b.record_id FROM batch_rows b)
    GROUP BY named.id)
  SELECT b.ordinal, b.record_id, b.name,
    CASE WHEN b.data_json IS NULL THEN ARRAY['Deleted after import.']
    ELSE array_remove(ARRAY[
      CASE WHEN private.import_fields(private.record_data(b.data_json)) <> b.imported THEN 'Edited after import.' END,
      CASE WHEN b.record_id IN (SELECT record_id FROM moved)
             OR (b.imported ? 'item' AND private.stock_thousandths(private.record_text(private.record_data(b.data_json), 'on_hand')) <> b.opening)
             OR private.record_text(private.record_data(b.data_json), 'commerce_used') NOT IN ('', 'false', '0')
           THEN 'Stock moved or was sold after import.' END,
      (SELECT CASE u.module_id WHEN 'retail-sales' THEN 'Used by a sale.' WHEN 'invoices' THEN 'Used by an invoice.'
                               WHEN 'quotes' THEN 'Used by a quote.' WHEN 'purchase-orders' THEN 'Used by a purchase order.'
                               ELSE 'Used by another record.' END
       FROM used u WHERE u.record_id = b.record_id)
    ], NULL) END
  FROM batch_rows b
  ORDER BY b.ordinal
$$;

CREATE FUNCTION private.import_event_json(e private.import_events) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$ SELECT jsonb_build_object('id', e.id, 'action', e.action, 'created_at', private.iso_time(e.created_at), 'reason', e.reason) $$;

-- The batch a request names, in the caller's business, locked for the request; else the refusal.
CREATE FUNCTION private.import_batch_of(p_workspace_id text, p_payload jsonb) RETURNS private.import_batches
LANGUAGE plpgsql
AS $$
DECLARE
  v_batch text := private.payload_text(p_payload, 'batch_id', 'Choose a saved import batch.');
  v_row private.import_batches;
BEGIN
  SELECT * INTO v_row FROM private.import_batches
  WHERE batch_id = v_batch AND workspace_id = p_workspace_id AND answer IS NOT NULL FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM private.commerce_refuse('This import batch was not found in this business.');
  END IF;
  RETURN v_row;
END
$$;

-- A correction request: {id, batch_id, reason, reviewed}; answers the reason, trimmed.
CREATE FUNCTION private.import_request_reason(p_payload jsonb) RETURNS text
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  v_uuid constant text := '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$';
  v_reason text := btrim(private.payload_text(p_payload, 'reason', 'The correction request is not valid.'));
BEGIN
  IF private.payload_text(p_payload, 'id', 'The correction request is not valid.') !~ v_uuid
     OR private.payload_text(p_payload, 'batch_id', 'The correction request is not valid.') !~ v_uuid THEN
    PERFORM private.commerce_refuse('The correction request is not valid.');
  END IF;
  IF p_payload -> 'reviewed' IS DISTINCT FROM 'true'::jsonb OR length(v_reason) NOT BETWEEN 10 AND 2000 THEN
    PERFORM private.commerce_refuse('Confirm your review and explain the correction in 10–2,000 characters.');
  END IF;
  RETURN v_reason;
END
$$;

-- list: the business's batches, newest first: [{batch_id, count, kind}].
CREATE FUNCTION private.import_recovery_list(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE sql
AS $$
  SELECT coalesce(jsonb_agg(jsonb_build_object('batch_id', b.batch_id, 'count', b.row_count, 'kind', b.kind)
                            ORDER BY b.created_at DESC, b.batch_id), '[]'::jsonb)
  FROM private.import_batches b
  WHERE b.workspace_id = p_workspace_id AND b.answer IS NOT NULL AND b.row_count > 0
$$;

-- preview {batch_id}: {batch_id, rows: [{id, name, status, reasons}], can_reverse, reversed, events}.
CREATE FUNCTION private.import_recovery_preview(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_batch private.import_batches := private.import_batch_of(p_workspace_id, p_payload);
  v_reversed boolean := v_batch.reversed_at IS NOT NULL;
  v_rows jsonb;
BEGIN
  SELECT jsonb_agg(jsonb_build_object(
           'id', c.record_id, 'name', c.name,
           'status', CASE WHEN v_reversed THEN 'reversed' WHEN cardinality(c.reasons) = 0 THEN 'safe' ELSE 'review' END,
           'reasons', CASE WHEN v_reversed THEN '[]'::jsonb ELSE to_jsonb(c.reasons) END) ORDER BY c.ordinal)
  INTO v_rows
  FROM private.import_row_reasons(p_workspace_id, v_batch.batch_id) AS c;
  RETURN jsonb_build_object(
    'batch_id', v_batch.batch_id,
    'rows', coalesce(v_rows, '[]'::jsonb),
    'can_reverse', NOT v_reversed AND NOT EXISTS (SELECT 1 FROM jsonb_array_elements(v_rows) AS r(value)
                                                  WHERE r.value ->> 'status' <> 'safe'),
    'reversed', v_reversed,
    'events', coalesce((SELECT jsonb_agg(private.import_event_json(e) ORDER BY e.created_at, e.id)
                        FROM private.import_events e WHERE e.batch_id = v_batch.batch_id), '[]'::jsonb));
END
$$;

-- reverse, correction_review: the saved request's payload. Settled once per request id: a retry
-- answers the first result, a cancelled id answers that it was cancelled. A reversal removes every
-- imported record and offsets its opening count, only while none was edited, used or moved since;
-- the removed ids go to the tombstones the browsers' sync reads.
CREATE FUNCTION private.import_recovery_request(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_reason text := private.import_request_reason(p_payload);
  v_id text := p_payload ->> 'id';
  v_prior jsonb;
  v_batch private.import_batches;
  v_row record;
  v_blocked text;
  v_on_hand numeric;
  v_answer jsonb;
BEGIN
  v_prior := private.ledger_claim('import_recovery_command', v_id, p_action, p_workspace_id, p_payload);
  IF v_prior IS NOT NULL THEN
    RETURN v_prior;
  END IF;
  v_batch := private.import_batch_of(p_workspace_id, p_payload);
  v_answer := jsonb_build_object('id', v_id, 'batch_id', v_batch.batch_id, 'action', p_action);
  IF p_action = 'correction_review' THEN
    INSERT INTO private.import_events (id, batch_id, action, reason, user_id)
    VALUES (v_id, v_batch.batch_id, 'correction_review', v_reason, auth.uid());
    RETURN private.ledger_settle('import_recovery_command', v_id, v_answer || '{"recorded": true}');
  END IF;

  IF v_batch.reversed_at IS NOT NULL THEN
    RETURN private.ledger_settle('import_recovery_command', v_id,
      v_answer || '{"reversed": true, "message": "This batch had already been reversed. Nothing else changed."}');
  END IF;
  -- Every record is locked before it is checked, so that no edit slips in between.
  PERFORM 1 FROM public.module_records r JOIN private.import_batch_rows b ON b.record_id = r.id
  WHERE b.batch_id = v_batch.batch_id AND r.workspace_id = p_workspace_id FOR UPDATE OF r;
  SELECT string_agg(c.name || ' (' || array_to_string(c.reasons, ' ') || ')', '; ' ORDER BY c.ordinal)
  INTO v_blocked
  FROM (SELECT * FROM private.import_row_reasons(p_workspace_id, v_batch.batch_id) WHERE cardinality(reasons) > 0
        ORDER BY ordinal LIMIT 5) AS c;
  IF v_blocked IS NOT NULL THEN
    PERFORM private.commerce_conflict('This batch needs a reviewed correction. Automatic reversal is blocked. Changed since the import: '
                                      || v_blocked || '. Refresh the review.');
  END IF;

  FOR v_row IN SELECT b.record_id, r.module_id, r.data_json FROM private.import_batch_rows b
               JOIN public.module_records r ON r.workspace_id = p_workspace_id AND r.id = b.record_id
               WHERE b.batch_id = v_batch.batch_id ORDER BY b.ordinal LOOP
    IF v_row.module_id = 'inventory' THEN
      v_on_hand := private.stock_thousandths(private.record_text(private.record_data(v_row.data_json), 'on_hand'));
      IF v_on_hand > 0 THEN
        PERFORM private.stock_post(p_workspace_id, v_row.record_id, 'Correction -', v_on_hand,
                                   'import-reversal:' || v_row.record_id, 'Import reversal', v_reason);
      END IF;
    END IF;
    DELETE FROM public.module_records WHERE workspace_id = p_workspace_id AND id = v_row.record_id;
    INSERT INTO public.import_reversal_tombstones (id, workspace_id) VALUES (v_row.record_id, p_workspace_id)
    ON CONFLICT DO NOTHING;
  END LOOP;
  UPDATE private.import_batches SET reversed_at = now() WHERE batch_id = v_batch.batch_id;
  INSERT INTO private.import_events (id, batch_id, action, reason, user_id)
  VALUES (v_id, v_batch.batch_id, 'reverse', v_reason, auth.uid());
  RETURN private.ledger_settle('import_recovery_command', v_id, v_answer || '{"reversed": true}');
END
$$;

-- cancel: the saved request's payload plus original_action. A request that never arrived can no
-- longer post; one that did answers what it did.
CREATE FUNCTION private.import_recovery_cancel(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_original text := private.payload_text(p_payload, 'original_action', 'The correction request is not valid.');
  v_request jsonb := p_payload - 'original_action';
  v_reason text := private.import_request_reason(v_request);
  v_id text := p_payload ->> 'id';
  v_batch private.import_batches;
  v_ledger private.request_ledger;
  v_answer jsonb;
BEGIN
  IF v_original NOT IN ('reverse', 'correction_review') THEN
    PERFORM private.commerce_refuse('The correction request is not valid.');
  END IF;
  v_batch := private.import_batch_of(p_workspace_id, v_request);
  v_answer := jsonb_build_object('id', v_id, 'batch_id', v_batch.batch_id, 'action', v_original, 'cancelled', true);
  -- A request still running waits here until it settles.
  INSERT INTO private.request_ledger (procedure, request_id, action, user_id, workspace_id, payload_hash, status,
                                      answer, settled_at)
  VALUES ('import_recovery_command', v_id, v_original, auth.uid(), p_workspace_id, private.payload_hash(v_request),
          'cancelled', v_answer, now())
  ON CONFLICT (procedure, request_id) DO NOTHING;
  IF FOUND THEN
    INSERT INTO private.import_events (id, batch_id, action, reason, user_id)
    VALUES (v_id, v_batch.batch_id, 'cancel', v_reason, auth.uid());
    RETURN v_answer;
  END IF;
  SELECT * INTO v_ledger FROM private.request_ledger WHERE procedure = 'import_recovery_command' AND request_id = v_id;
  IF v_ledger.user_id <> auth.uid() OR v_ledger.workspace_id IS DISTINCT FROM p_workspace_id THEN
    RAISE EXCEPTION 'This request id belongs to another account or business.' USING ERRCODE = '42501';
  END IF;
  RETURN v_ledger.answer;
END
$$;

-- Every action of the recovery is an owner's or admin's.
CREATE FUNCTION private.import_recovery_action(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'import');
  RETURN CASE p_action
    WHEN 'list' THEN private.import_recovery_list(p_workspace_id, p_payload, p_action)
    WHEN 'preview' THEN private.import_recovery_preview(p_workspace_id, p_payload, p_action)
    WHEN 'cancel' THEN private.import_recovery_cancel(p_workspace_id, p_payload, p_action)
    ELSE private.import_recovery_request(p_workspace_id, p_payload, p_action) END;
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('import_recovery_command', 'list', 'private.import_recovery_action(text, jsonb, text)'),
  ('import_recovery_command', 'preview', 'private.import_recovery_action(text, jsonb, text)'),
  ('import_recovery_command', 'reverse', 'private.import_recovery_action(text, jsonb, text)'),
  ('import_recovery_command', 'correction_review', 'private.import_recovery_action(text, jsonb, text)'),
  ('import_recovery_command', 'cancel', 'private.import_recovery_action(text, jsonb, text)');

CREATE FUNCTION public.import_recovery_command(p_workspace_id text, p_action text, p_payload jsonb DEFAULT '{}'::jsonb)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT private.commerce_dispatch('import_recovery_command', p_workspace_id, p_action, p_payload) $$;
GRANT EXECUTE ON FUNCTION public.import_recovery_command(text, text, jsonb) TO ostrabel_user;

-- Integrations ----------------------------------------------------------------------------------

-- Authorisations started and not yet finished: the nonce of each signed state, kept as its hash,
-- taken once by the provider's callback and only for the account, business and provider it was
-- made for.
CREATE TABLE private.integration_oauth_states (
  nonce_hash text PRIMARY KEY CHECK (nonce_hash ~ '^[0-9a-f]{64}$'),
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  provider text NOT NULL,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
CREATE INDEX integration_oauth_states_expiry ON private.integration_oauth_states (expires_at);

GRANT SELECT, INSERT, UPDATE, DELETE ON private.integration_connections, private.integration_oauth_states TO ostrabel_team;

-- Records a provider's snapshot brought, or a lead from the business's web site: each {id,
-- module_id, data} written under its own id (a later snapshot replaces what an earlier one wrote).
-- Only the integration functions call it, for a business they checked.
CREATE FUNCTION private.integration_write_records(p_workspace_id text, p_records jsonb) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_record jsonb;
  v_now text := private.iso_time(now());
  v_count integer := 0;
BEGIN
  FOR v_record IN SELECT value FROM jsonb_array_elements(p_records) LOOP
    INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
    VALUES (v_record ->> 'id', p_workspace_id, v_record ->> 'module_id', (v_record -> 'data')::text, v_now, v_now)
    ON CONFLICT (id, workspace_id) DO UPDATE SET data_json = EXCLUDED.data_json, updated_at = EXCLUDED.updated_at
    WHERE public.module_records.module_id = EXCLUDED.module_id;
    v_count := v_count + 1;
  END LOOP;
  RETURN v_count;
END
$$;
REVOKE EXECUTE ON FUNCTION private.integration_write_records(text, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION private.integration_write_records(text, jsonb) TO ostrabel_team;

-- How far a business is with its setup: its customers and products, and its first useful task,
-- the earliest saved appointment (not one a calendar sync brought), else customer job, else paid
-- sale. Only the integration functions call it, for a member they checked.
CREATE FUNCTION private.onboarding_status(p_workspace_id text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT jsonb_build_object(
    'customers', (SELECT count(*) FROM public.module_records WHERE workspace_id = p_workspace_id AND module_id = 'contacts'),
    'products', (SELECT count(*) FROM public.module_records WHERE workspace_id = p_workspace_id AND module_id = 'inventory'))
    || coalesce((
      SELECT jsonb_build_object('firstTask', jsonb_build_object('label', t.label, 'savedAt', t.created_at, 'page', t.page))
      FROM (
        SELECT 'Saved appointment' AS label, r.created_at, 'calendar' AS page, 1 AS rank
        FROM public.module_records r
        WHERE r.workspace_id = p_workspace_id AND r.module_id = 'calendar' AND r.id NOT LIKE 'rec\_sync\_%'
        UNION ALL
        SELECT 'Customer job', r.created_at, 'jobs', 2
        FROM public.module_records r WHERE r.workspace_id = p_workspace_id AND r.module_id = 'jobs'
        UNION ALL
        SELECT 'Paid sale', r.created_at, 'retail-sales', 3
        FROM public.module_records r
        WHERE r.workspace_id = p_workspace_id AND r.module_id = 'retail-sales'
          AND lower(private.record_text(private.record_data(r.data_json), 'status')) = 'paid'
      ) AS t
      ORDER BY t.rank, t.created_at
      LIMIT 1), '{}'::jsonb)
$$;
REVOKE EXECUTE ON FUNCTION private.onboarding_status(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION private.onboarding_status(text) TO ostrabel_team;
