-- What every commerce procedure shares: who may do what in a business (one table of rights), the
-- dispatch of a procedure's actions to their handlers, quantities kept in thousandths, and the
-- stock ledger. An `inventory` record's figures change only together with a `stock-movements`
-- record, in the same transaction, never below zero, and once per source id; the procedures are
-- the only writers of those figures (a plain table write keeps them as they were).

-- Rights: the least business role of each right, and the sentence of its refusal. Every check of
-- the commerce procedures reads this table, so a change of roles is made here once.
CREATE TABLE private.commerce_rights (
  name text PRIMARY KEY,
  min_role text NOT NULL CHECK (min_role IN ('owner', 'admin', 'member', 'viewer')),
  refusal text NOT NULL
);
INSERT INTO private.commerce_rights (name, min_role, refusal) VALUES
  ('read', 'viewer', 'You do not have access to this business.'),
  ('stock', 'member', 'Only an owner, admin, or editor can change stock.'),
  ('receive', 'member', 'Only an owner, admin, or editor can receive stock.'),
  ('cancel_outstanding', 'admin', 'Only owners and admins can cancel outstanding quantities.'),
  ('manage_bills', 'admin', 'Owners and admins can record bills, credits, and payments. Your access is view-only.'),
  ('manage_returns', 'admin', 'Only owners and admins can record or correct supplier returns. Your access is view-only.'),
  ('complete_production', 'admin', 'Owners and admins can record production.');

CREATE FUNCTION private.commerce_can(p_workspace_id text, p_right text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT EXISTS (
    SELECT 1
    FROM public.workspace_members m
    JOIN private.commerce_rights r ON r.name = p_right
    WHERE m.workspace_id = p_workspace_id AND m.user_id = auth.uid()
      AND private.role_rank(m.role) >= private.role_rank(r.min_role))
$$;

CREATE FUNCTION private.commerce_require(p_workspace_id text, p_right text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_refusal text;
BEGIN
  IF NOT private.commerce_can(p_workspace_id, p_right) THEN
    SELECT refusal INTO v_refusal FROM private.commerce_rights WHERE name = p_right;
    RAISE EXCEPTION '%', coalesce(v_refusal, 'You do not have permission to make this change in this business.')
      USING ERRCODE = '42501';
  END IF;
END
$$;

-- Refusals of bad input (400) and of a state that no longer allows the request (409).
CREATE FUNCTION private.commerce_refuse(p_message text) RETURNS void
LANGUAGE plpgsql
AS $$ BEGIN RAISE EXCEPTION '%', p_message USING ERRCODE = '22023'; END $$;

CREATE FUNCTION private.commerce_conflict(p_message text) RETURNS void
LANGUAGE plpgsql
AS $$ BEGIN RAISE EXCEPTION '%', p_message USING ERRCODE = '55000'; END $$;

-- The actions of each procedure and the function that handles each: handler(workspace id,
-- payload, action) -> answer. A procedure takes a new action by a row here and its handler.
CREATE TABLE private.command_actions (
  procedure text NOT NULL,
  action text NOT NULL,
  handler regprocedure NOT NULL,
  PRIMARY KEY (procedure, action)
);

-- One call of a procedure: a signed-in member of the business, a payload object, a known action.
CREATE FUNCTION private.commerce_dispatch(p_procedure text, p_workspace_id text, p_action text, p_payload jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_handler regprocedure;
  v_answer jsonb;
BEGIN
  IF auth.uid() IS NULL THEN
    RAISE EXCEPTION 'Sign in to continue.' USING ERRCODE = '42501';
  END IF;
  IF jsonb_typeof(v_payload) <> 'object' THEN
    PERFORM private.commerce_refuse('The request is not an object.');
  END IF;
  PERFORM private.commerce_require(coalesce(p_workspace_id, ''), 'read');
  SELECT a.handler INTO v_handler FROM private.command_actions a
  WHERE a.procedure = p_procedure AND a.action = coalesce(p_action, '');
  IF NOT FOUND THEN
    PERFORM private.commerce_refuse('This action is not available.');
  END IF;
  EXECUTE format('SELECT %s($1, $2, $3)', v_handler::regproc) INTO v_answer USING p_workspace_id, v_payload, p_action;
  RETURN v_answer;
END
$$;

-- Payload readers. Texts: a JSON string (absent or null reads as ''), else the refusal.
CREATE FUNCTION private.payload_text(p_payload jsonb, p_key text, p_refusal text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v jsonb := p_payload -> p_key;
BEGIN
  IF v IS NULL OR v = 'null'::jsonb THEN RETURN ''; END IF;
  IF jsonb_typeof(v) <> 'string' THEN PERFORM private.commerce_refuse(p_refusal); END IF;
  RETURN v #>> '{}';
END
$$;

-- A whole number sent as a JSON number, else the refusal.
CREATE FUNCTION private.payload_integer(p_payload jsonb, p_key text, p_refusal text) RETURNS bigint
LANGUAGE plpgsql
AS $$
DECLARE
  v jsonb := p_payload -> p_key;
  n numeric;
BEGIN
  IF v IS NULL OR jsonb_typeof(v) <> 'number' THEN PERFORM private.commerce_refuse(p_refusal); END IF;
  n := (v #>> '{}')::numeric;
  IF n <> trunc(n) OR abs(n) > 9007199254740991 THEN PERFORM private.commerce_refuse(p_refusal); END IF;
  RETURN n::bigint;
END
$$;

-- A quantity sent as a JSON number (absent or null: 0), in thousandths of a unit: NULL unless it
-- is at least 0 with at most three decimals.
CREATE FUNCTION private.payload_thousandths(p_value jsonb) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  n numeric;
BEGIN
  IF p_value IS NULL OR p_value = 'null'::jsonb THEN RETURN 0; END IF;
  IF jsonb_typeof(p_value) <> 'number' THEN RETURN NULL; END IF;
  n := (p_value #>> '{}')::numeric * 1000;
  IF n < 0 OR n <> trunc(n) THEN RETURN NULL; END IF;
  RETURN trunc(n);
END
$$;

-- A stock figure of record text in thousandths: characters other than digits, "." and "-" are
-- dropped ("1,250" reads as 1250) and the rest read as a number, 0 when it is none; rounded to
-- three decimals with halves toward positive infinity.
CREATE FUNCTION private.stock_thousandths(p_text text) RETURNS numeric
LANGUAGE sql IMMUTABLE
AS $$
  SELECT CASE WHEN c ~ '^-?([0-9]+\.?[0-9]*|\.[0-9]+)$' THEN floor(c::numeric * 1000 + 0.5) ELSE 0 END
  FROM (SELECT regexp_replace(coalesce(p_text, ''), '[^0-9.-]', '', 'g') AS c) AS cleaned
$$;

-- The shortest decimal text of a count of thousandths: 2, 2.5, 0.125.
CREATE FUNCTION private.stock_text(p_thousandths numeric) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT trim_scale(p_thousandths / 1000)::text $$;

-- The same as a JSON number.
CREATE FUNCTION private.stock_number(p_thousandths numeric) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$ SELECT to_jsonb(trim_scale(p_thousandths / 1000)) $$;

-- A record's data as an object ({} when its text is not a JSON object).
CREATE FUNCTION private.record_data(p_text text) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  v jsonb;
BEGIN
  IF p_text IS NULL OR left(ltrim(p_text), 1) <> '{' THEN RETURN '{}'::jsonb; END IF;
  BEGIN
    v := p_text::jsonb;
  EXCEPTION WHEN others THEN
    RETURN '{}'::jsonb;
  END;
  IF jsonb_typeof(v) <> 'object' THEN RETURN '{}'::jsonb; END IF;
  RETURN v;
END
$$;

-- A text field of record data ('' when absent; numbers and flags as their JSON text).
CREATE FUNCTION private.record_text(p_data jsonb, p_key text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN jsonb_typeof(p_data -> p_key) IN ('object', 'array', 'null') OR p_data -> p_key IS NULL THEN ''
                  ELSE p_data ->> p_key END $$;

-- A record row as the page keeps it.
CREATE FUNCTION private.record_json(r public.module_records) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$
  SELECT jsonb_build_object('id', r.id, 'workspace_id', r.workspace_id, 'module_id', r.module_id,
                            'data_json', r.data_json, 'created_at', r.created_at, 'updated_at', r.updated_at)
$$;

-- The unit of an item: its `unit` trimmed and lower-cased, "each" when empty.
CREATE FUNCTION private.item_unit(p_data jsonb) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT coalesce(nullif(lower(btrim(private.record_text(p_data, 'unit'))), ''), 'each') $$;

-- The settings currency of a business: one of the seven codes, else USD.
CREATE FUNCTION private.workspace_currency(p_workspace_id text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
  SELECT coalesce((SELECT c FROM (SELECT upper(btrim(s.setting_value)) AS c FROM public.workspace_settings s
                                  WHERE s.workspace_id = p_workspace_id AND s.setting_key = 'currency') AS x
                   WHERE c IN ('USD', 'CAD', 'EUR', 'GBP', 'AUD', 'JPY', 'MXN')), 'USD')
$$;

-- The stock ledger ---------------------------------------------------------------------------

-- The operations already posted, by source id: one movement each.
CREATE TABLE private.stock_sources (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  source_id text NOT NULL,
  inventory_id text NOT NULL,
  type text NOT NULL,
  quantity numeric NOT NULL,
  movement_id text NOT NULL,
  PRIMARY KEY (workspace_id, source_id)
);

CREATE FUNCTION private.stock_already_posted(p_workspace_id text, p_source private.stock_sources) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_item public.module_records;
  v_movement public.module_records;
BEGIN
  SELECT * INTO v_item FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_source.inventory_id AND module_id = 'inventory';
  SELECT * INTO v_movement FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_source.movement_id;
  RETURN jsonb_build_object('row', CASE WHEN v_item.id IS NULL THEN NULL ELSE private.record_json(v_item) END,
                            'movement', CASE WHEN v_movement.id IS NULL THEN NULL ELSE private.record_json(v_movement) END,
                            'data', private.record_data(v_item.data_json), 'posted', false);
END
$$;

-- Posts one movement of `p_quantity` thousandths (above 0) of an item, with the rules of the
-- page's inventory engine: "Receive", "Return" and "Correction +" add; "Use", "Sale", "Damage" and
-- "Correction -" remove (never more than on hand; reserved is capped at the new on hand);
-- "Reserve" and "Release" move reserved within on hand. "Opening" is the "Correction +" of a new
-- item's count, which changes nothing when on hand already holds it. Each post raises the item's
-- `stock_version`. A source id that was posted answers the recorded movement when the details
-- agree ("posted" false) and is refused when they do not.
-- Answers {row, movement, data, posted}.
CREATE FUNCTION private.stock_post(p_workspace_id text, p_inventory_id text, p_type text, p_quantity numeric,
                                   p_source_id text, p_reference text, p_notes text,
                                   p_expected_version text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_type text := CASE WHEN p_type = 'Opening' THEN 'Correction +' ELSE p_type END;
  v_opening boolean := p_type = 'Opening' OR (p_type = 'Correction +' AND p_reference = 'Opening stock');
  v_signed numeric;
  v_source private.stock_sources;
  v_item public.module_records;
  v_data jsonb;
  v_on_hand numeric;
  v_reserved numeric;
  v_version numeric;
  v_movement public.module_records;
  v_now text := private.iso_time(now());
BEGIN
  IF v_type IS NULL OR v_type NOT IN ('Receive', 'Return', 'Correction +', 'Use', 'Sale', 'Damage', 'Correction -',
                                      'Reserve', 'Release') THEN
    PERFORM private.commerce_refuse(format('"%s" is not a stock movement type.', coalesce(p_type, '')));
  END IF;
  IF p_quantity IS NULL OR p_quantity <= 0 THEN
    PERFORM private.commerce_refuse('Quantity must be greater than zero.');
  END IF;
  IF p_quantity > 1000000000000 THEN
    PERFORM private.commerce_refuse('Quantity is too large.');
  END IF;
  v_signed := CASE WHEN v_type IN ('Use', 'Sale', 'Damage', 'Correction -', 'Release') THEN -p_quantity ELSE p_quantity END;

  -- The item is locked first: posts of the same source id wait here for each other.
  SELECT * INTO v_item FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_inventory_id AND module_id = 'inventory' FOR UPDATE;
  IF coalesce(p_source_id, '') <> '' THEN
    SELECT * INTO v_source FROM private.stock_sources WHERE workspace_id = p_workspace_id AND source_id = p_source_id;
    IF FOUND THEN
      IF v_source.inventory_id <> p_inventory_id OR v_source.type <> v_type OR v_source.quantity <> v_signed THEN
        PERFORM private.commerce_conflict('This inventory operation was already recorded with different details. Review its movement history before retrying.');
      END IF;
      RETURN private.stock_already_posted(p_workspace_id, v_source);
    END IF;
  END IF;
  IF v_item.id IS NULL THEN
    PERFORM private.commerce_refuse('Inventory item was not found.');
  END IF;

  v_data := private.record_data(v_item.data_json);
  IF p_expected_version IS NOT NULL
     AND coalesce(nullif(private.record_text(v_data, 'stock_version'), ''), '0') <> p_expected_version THEN
    PERFORM private.commerce_conflict('Inventory changed. Reload the item before retrying.');
  END IF;
  v_version := greatest(0, private.stock_thousandths(private.record_text(v_data, 'stock_version')) / 1000);
  v_on_hand := greatest(0, private.stock_thousandths(private.record_text(v_data, 'on_hand')));
  v_reserved := greatest(0, private.stock_thousandths(private.record_text(v_data, 'reserved')));

  IF v_type IN ('Receive', 'Return', 'Correction +') THEN
    IF NOT (v_opening AND v_on_hand = p_quantity) THEN
      v_on_hand := v_on_hand + p_quantity;
    END IF;
  ELSIF v_type IN ('Use', 'Sale', 'Damage', 'Correction -') THEN
    IF p_quantity > v_on_hand THEN
      PERFORM private.commerce_conflict(format('Only %s units are currently on hand.', private.stock_text(v_on_hand)));
    END IF;
    v_on_hand := v_on_hand - p_quantity;
    v_reserved := least(v_reserved, v_on_hand);
  ELSIF v_type = 'Reserve' THEN
    IF v_reserved + p_quantity > v_on_hand THEN
      PERFORM private.commerce_conflict('There is not enough available stock to reserve that quantity.');
    END IF;
    v_reserved := v_reserved + p_quantity;
  ELSE
    IF p_quantity > v_reserved THEN
      PERFORM private.commerce_conflict(format('Only %s units are currently reserved.', private.stock_text(v_reserved)));
    END IF;
    v_reserved := v_reserved - p_quantity;
  END IF;

  v_data := v_data || jsonb_build_object('on_hand', private.stock_text(v_on_hand),
                                         'reserved', private.stock_text(v_reserved),
                                         'stock_version', trim_scale(floor(v_version) + 1)::text);
  UPDATE public.module_records SET data_json = v_data::text, updated_at = v_now
  WHERE workspace_id = p_workspace_id AND id = p_inventory_id
  RETURNING * INTO v_item;

  INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
  VALUES ('rec_stock_' || gen_random_uuid()::text, p_workspace_id, 'stock-movements',
          json_build_object('date', v_now, 'inventory_id', p_inventory_id, 'source_id', coalesce(p_source_id, ''),
                            'sku', private.record_text(v_data, 'sku'), 'item', private.record_text(v_data, 'item'),
                            'type', v_type, 'quantity', private.stock_text(v_signed),
                            'balance_after', private.stock_text(v_on_hand),
                            'reserved_after', private.stock_text(v_reserved),
                            'location', private.record_text(v_data, 'location'),
                            'reference', coalesce(p_reference, ''), 'notes', coalesce(p_notes, ''))::text,
          v_now, v_now)
  RETURNING * INTO v_movement;
  IF coalesce(p_source_id, '') <> '' THEN
    INSERT INTO private.stock_sources (workspace_id, source_id, inventory_id, type, quantity, movement_id)
    VALUES (p_workspace_id, p_source_id, p_inventory_id, v_type, v_signed, v_movement.id);
  END IF;
  RETURN jsonb_build_object('row', private.record_json(v_item), 'movement', private.record_json(v_movement),
                            'data', v_data, 'posted', true);
END
$$;

-- The records a write changed, kept by id so that a record changed twice is answered once:
-- changed_records_add takes in the item and movement of a stock_post answer, changed_records_list
-- gives them back as the answer's list.
CREATE FUNCTION private.changed_records_add(p_records jsonb, p_posted jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$
  SELECT p_records || jsonb_build_object(p_posted -> 'movement' ->> 'id', p_posted -> 'movement',
                                         p_posted -> 'row' ->> 'id', p_posted -> 'row')
$$;

CREATE FUNCTION private.changed_records_list(p_records jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$ SELECT coalesce(jsonb_agg(value), '[]'::jsonb) FROM jsonb_each(p_records) $$;

-- Sets the unit cost of an item (money text of two decimals) when it differs.
CREATE FUNCTION private.stock_set_cost(p_workspace_id text, p_inventory_id text, p_cost numeric) RETURNS public.module_records
LANGUAGE plpgsql
AS $$
DECLARE
  v_item public.module_records;
  v_data jsonb;
  v_cost text := trim_scale(round(p_cost, 2))::text;
BEGIN
  SELECT * INTO v_item FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_inventory_id AND module_id = 'inventory' FOR UPDATE;
  IF v_item.id IS NULL THEN RETURN NULL; END IF;
  v_data := private.record_data(v_item.data_json);
  IF private.record_text(v_data, 'cost') = v_cost THEN RETURN v_item; END IF;
  UPDATE public.module_records
  SET data_json = (v_data || jsonb_build_object('cost', v_cost))::text, updated_at = private.iso_time(now())
  WHERE workspace_id = p_workspace_id AND id = p_inventory_id
  RETURNING * INTO v_item;
  RETURN v_item;
END
$$;

-- Plain table writes (the page's uploads) keep what the commerce procedures own: the stock
-- figures of a product, the movements once written, and the receiving state of a purchase order
-- that has receipts. A new product's figures must be whole stock: on hand and reserved at least 0,
-- reserved at most on hand. The procedures themselves write as the schema's owner and pass.
CREATE FUNCTION private.keep_commerce_fields() RETURNS trigger
LANGUAGE plpgsql
AS $$
DECLARE
  v_old jsonb;
  v_new jsonb;
  v_kept jsonb;
  v_key text;
  v_changed boolean := false;
  v_keys text[];
BEGIN
  IF current_user <> 'ostrabel_user' THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'UPDATE' AND OLD.module_id = 'stock-movements' THEN
    NEW.data_json := OLD.data_json;
    NEW.module_id := OLD.module_id;
    RETURN NEW;
  END IF;
  IF TG_OP = 'UPDATE' AND OLD.module_id = NEW.module_id AND NEW.module_id IN ('inventory', 'purchase-orders') THEN
    v_old := private.record_data(OLD.data_json);
    v_new := private.record_data(NEW.data_json);
    IF NEW.module_id = 'inventory' THEN
      v_keys := ARRAY['on_hand', 'reserved', 'stock_version', 'commerce_used'];
    ELSIF private.record_text(v_old, 'receiving_version') <> '' THEN
      v_keys := ARRAY['receiving_json', 'receiving_version', 'received_at', 'status', 'line_items_json'];
    ELSE
      RETURN NEW;
    END IF;
    v_kept := v_new - v_keys;
    FOREACH v_key IN ARRAY v_keys LOOP
      IF v_old ? v_key THEN v_kept := v_kept || jsonb_build_object(v_key, v_old -> v_key); END IF;
      IF (v_old -> v_key) IS DISTINCT FROM (v_new -> v_key) THEN v_changed := true; END IF;
    END LOOP;
    IF v_changed THEN NEW.data_json := v_kept::text; END IF;
    RETURN NEW;
  END IF;
  -- An upload of a product that exists is an update in the end (its figures are kept there).
  IF NEW.module_id = 'inventory' AND NOT (TG_OP = 'INSERT' AND EXISTS (
    SELECT 1 FROM public.module_records r
    WHERE r.id = NEW.id AND r.workspace_id = NEW.workspace_id AND r.module_id = 'inventory')) THEN
    v_new := private.record_data(NEW.data_json);
    IF private.stock_thousandths(private.record_text(v_new, 'on_hand')) < 0
       OR private.stock_thousandths(private.record_text(v_new, 'reserved')) < 0
       OR private.stock_thousandths(private.record_text(v_new, 'reserved'))
          > private.stock_thousandths(private.record_text(v_new, 'on_hand')) THEN
      RAISE EXCEPTION 'A product''s on-hand quantity cannot be below zero, and its reserved quantity must lie between zero and on hand.'
        USING ERRCODE = '23514';
    END IF;
  END IF;
  RETURN NEW;
END
$$;
CREATE TRIGGER module_records_commerce_fields BEFORE INSERT OR UPDATE ON public.module_records
FOR EACH ROW EXECUTE FUNCTION private.keep_commerce_fields();
-- The trigger runs as the writer; the readers it uses are plain functions of their arguments.
GRANT EXECUTE ON FUNCTION private.record_data(text), private.record_text(jsonb, text), private.stock_thousandths(text)
  TO ostrabel_user;

-- commerce_command --------------------------------------------------------------------------

-- Saves a product: creates it with its opening count (posted as its opening movement), or
-- replaces its descriptive fields and keeps its stock figures.
-- Payload {id, data}; answers {row, records}.
CREATE FUNCTION private.commerce_product(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_id text := private.payload_text(p_payload, 'id', 'The product has no valid id.');
  v_data jsonb := p_payload -> 'data';
  v_row public.module_records;
  v_stored jsonb;
  v_opening numeric;
  v_posted jsonb;
  v_now text := private.iso_time(now());
  v_key text;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'stock');
  IF v_id !~ '^[A-Za-z0-9_:.-]{1,200}$' THEN
    PERFORM private.commerce_refuse('The product has no valid id.');
  END IF;
  IF v_data IS NULL OR jsonb_typeof(v_data) <> 'object' OR length(v_data::text) > 20000 THEN
    PERFORM private.commerce_refuse('The product''s fields are not valid.');
  END IF;
  FOR v_key IN SELECT key FROM jsonb_each(v_data) WHERE jsonb_typeof(value) <> 'string' LOOP
    PERFORM private.commerce_refuse('The product''s fields are not valid.');
  END LOOP;
  IF btrim(private.record_text(v_data, 'item')) = '' THEN
    PERFORM private.commerce_refuse('Enter the item name.');
  END IF;

  SELECT * INTO v_row FROM public.module_records WHERE workspace_id = p_workspace_id AND id = v_id FOR UPDATE;
  IF v_row.id IS NOT NULL THEN
    IF v_row.module_id <> 'inventory' THEN
      PERFORM private.commerce_refuse('This record is not a product.');
    END IF;
    v_stored := private.record_data(v_row.data_json);
    v_data := (v_data - ARRAY['on_hand', 'reserved', 'stock_version', 'commerce_used'])
              || jsonb_strip_nulls(jsonb_build_object('on_hand', v_stored -> 'on_hand', 'reserved', v_stored -> 'reserved',
                                                      'stock_version', v_stored -> 'stock_version',
                                                      'commerce_used', v_stored -> 'commerce_used'));
    UPDATE public.module_records SET data_json = v_data::text, updated_at = v_now
    WHERE workspace_id = p_workspace_id AND id = v_id RETURNING * INTO v_row;
    RETURN jsonb_build_object('row', private.record_json(v_row), 'records', jsonb_build_array(private.record_json(v_row)));
  END IF;

  v_opening := greatest(0, private.stock_thousandths(private.record_text(v_data, 'on_hand')));
  v_data := (v_data - ARRAY['stock_version', 'commerce_used'])
            || jsonb_build_object('on_hand', private.stock_text(v_opening), 'reserved', '0');
  INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
  VALUES (v_id, p_workspace_id, 'inventory', v_data::text, v_now, v_now)
  RETURNING * INTO v_row;
  IF v_opening = 0 THEN
    RETURN jsonb_build_object('row', private.record_json(v_row), 'records', jsonb_build_array(private.record_json(v_row)));
  END IF;
  v_posted := private.stock_post(p_workspace_id, v_id, 'Opening', v_opening, 'opening-stock:' || v_id, 'Opening stock',
                                 'Initial inventory quantity');
  RETURN jsonb_build_object('row', v_posted -> 'row', 'records', jsonb_build_array(v_posted -> 'row', v_posted -> 'movement'));
END
$$;

-- One stock movement. Payload {inventory_id, type, quantity, source_id, reference, notes,
-- expected_version?}; answers {row, movement, data}.
CREATE FUNCTION private.commerce_stock_adjust(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_refusal constant text := 'The stock movement is not valid.';
  v_inventory_id text := private.payload_text(p_payload, 'inventory_id', v_refusal);
  v_type text := private.payload_text(p_payload, 'type', v_refusal);
  v_source text := private.payload_text(p_payload, 'source_id', v_refusal);
  v_reference text := private.payload_text(p_payload, 'reference', v_refusal);
  v_notes text := private.payload_text(p_payload, 'notes', v_refusal);
  v_expected text;
  v_quantity numeric;
  v_posted jsonb;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'stock');
  IF p_payload ? 'expected_version' AND p_payload -> 'expected_version' <> 'null'::jsonb THEN
    v_expected := CASE jsonb_typeof(p_payload -> 'expected_version')
                    WHEN 'string' THEN p_payload ->> 'expected_version'
                    WHEN 'number' THEN p_payload ->> 'expected_version' END;
    IF v_expected IS NULL THEN PERFORM private.commerce_refuse(v_refusal); END IF;
  END IF;
  IF jsonb_typeof(p_payload -> 'quantity') <> 'number' THEN
    PERFORM private.commerce_refuse('Quantity must be greater than zero.');
  END IF;
  -- The sign is the type's: a quantity counts by its size, rounded to three decimals.
  v_quantity := floor(abs((p_payload ->> 'quantity')::numeric) * 1000 + 0.5);
  IF length(v_source) > 200 OR length(v_reference) > 200 OR length(v_notes) > 2000 THEN
    PERFORM private.commerce_refuse('Keep the reference within 200 and the notes within 2,000 characters.');
  END IF;
  v_posted := private.stock_post(p_workspace_id, v_inventory_id, v_type, v_quantity,
                                 coalesce(nullif(v_source, ''), 'manual:' || gen_random_uuid()::text),
                                 v_reference, v_notes, v_expected);
  IF v_posted -> 'row' IS NULL OR v_posted -> 'row' = 'null'::jsonb THEN
    PERFORM private.commerce_refuse('Inventory item was not found.');
  END IF;
  RETURN jsonb_build_object('row', v_posted -> 'row', 'movement', v_posted -> 'movement', 'data', v_posted -> 'data');
END
$$;

-- How a job is billed: "checkout" when a sale at the counter that is not cancelled names it.
-- Payload {job_id}; answers {path}.
CREATE FUNCTION private.commerce_job_billing(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_job text := private.payload_text(p_payload, 'job_id', 'The job is not valid.');
BEGIN
  IF v_job <> '' AND EXISTS (
    SELECT 1 FROM public.module_records r
    WHERE r.workspace_id = p_workspace_id AND r.module_id = 'retail-sales'
      AND private.record_text(private.record_data(r.data_json), 'job_id') = v_job
      AND lower(private.record_text(private.record_data(r.data_json), 'status')) <> 'cancelled') THEN
    RETURN jsonb_build_object('path', 'checkout');
  END IF;
  RETURN jsonb_build_object('path', 'none');
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('commerce_command', 'product', 'private.commerce_product(text, jsonb, text)'),
  ('commerce_command', 'stock_adjust', 'private.commerce_stock_adjust(text, jsonb, text)'),
  ('commerce_command', 'job_billing', 'private.commerce_job_billing(text, jsonb, text)');

CREATE FUNCTION public.commerce_command(p_workspace_id text, p_action text, p_payload jsonb DEFAULT '{}'::jsonb)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT private.commerce_dispatch('commerce_command', p_workspace_id, p_action, p_payload) $$;
GRANT EXECUTE ON FUNCTION public.commerce_command(text, text, jsonb) TO ostrabel_user;
