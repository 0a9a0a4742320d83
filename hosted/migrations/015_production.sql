-- Completing a production order (an `operations` record of a manufacturing business): the
-- materials actually used leave stock and the good output enters it, all in one step; scrap is
-- recorded and never enters stock. Each completion keeps a snapshot of what it did.

CREATE TABLE private.production_completions (
  id text PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  order_id text NOT NULL,
  status text NOT NULL CHECK (status IN ('posted', 'cancelled')),
  snapshot jsonb NOT NULL,
  user_id uuid NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX production_completions_recent ON private.production_completions (workspace_id, created_at DESC, id);

CREATE FUNCTION private.production_completion_json(c private.production_completions) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$
  SELECT jsonb_build_object('id', c.id, 'workspace_id', c.workspace_id, 'order_id', c.order_id, 'status', c.status,
                            'created_at', private.iso_time(c.created_at), 'snapshot', c.snapshot)
$$;

-- A unit as the page sends it: 1 to 80 characters, trimmed and lower-case.
CREATE FUNCTION private.production_unit_valid(p_unit jsonb) RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
  SELECT jsonb_typeof(p_unit) = 'string' AND length(p_unit #>> '{}') BETWEEN 1 AND 80
         AND (p_unit #>> '{}') = lower(btrim(p_unit #>> '{}'))
$$;

-- A quantity of the request in thousandths: at most three decimals and at most 1,000,000 units,
-- above 0 unless zero is allowed.
CREATE FUNCTION private.production_quantity(p_value jsonb, p_zero_allowed boolean) RETURNS numeric
LANGUAGE plpgsql
AS $$
DECLARE
  v numeric;
BEGIN
  IF p_value IS NULL OR jsonb_typeof(p_value) <> 'number' THEN
    PERFORM private.commerce_refuse('Enter a valid actual quantity.');
  END IF;
  v := (p_value #>> '{}')::numeric * 1000;
  IF v <> trunc(v) THEN PERFORM private.commerce_refuse('Enter quantities with up to three decimal places.'); END IF;
  IF v > 1000000000 OR v < 0 OR (v = 0 AND NOT p_zero_allowed) THEN
    PERFORM private.commerce_refuse('Enter a valid actual quantity.');
  END IF;
  RETURN trunc(v);
END
$$;

-- The checks of a completion request, in the page's order; raises the page's sentence.
CREATE FUNCTION private.production_check_request(p_payload jsonb) RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
  v_review constant text := 'Review the production order, actual materials and output.';
  v_inputs jsonb := p_payload -> 'inputs';
  v_output jsonb := p_payload -> 'output';
  v_input jsonb;
  v_seen text[] := '{}';
  v_good numeric;
  v_scrap numeric;
BEGIN
  IF coalesce(jsonb_typeof(p_payload -> 'id'), '') <> 'string' OR coalesce(jsonb_typeof(p_payload -> 'order_id'), '') <> 'string'
     OR coalesce(jsonb_typeof(p_payload -> 'expected_order_updated_at'), '') <> 'string'
     OR p_payload ->> 'order_id' = '' OR p_payload ->> 'expected_order_updated_at' = ''
     OR p_payload -> 'reviewed' IS DISTINCT FROM 'true'::jsonb
     OR coalesce(jsonb_typeof(v_inputs), '') <> 'array' OR jsonb_array_length(v_inputs) NOT BETWEEN 1 AND 100
     OR coalesce(jsonb_typeof(v_output), '') <> 'object' OR coalesce(jsonb_typeof(v_output -> 'inventory_id'), '') <> 'string'
     OR v_output ->> 'inventory_id' = ''
     OR coalesce(jsonb_typeof(p_payload -> 'notes'), '') <> 'string' OR length(p_payload ->> 'notes') > 4000 THEN
    PERFORM private.commerce_refuse(v_review);
  END IF;
  FOR v_input IN SELECT e FROM jsonb_array_elements(v_inputs) AS x(e) LOOP
    IF jsonb_typeof(v_input) <> 'object' THEN PERFORM private.commerce_refuse(v_review); END IF;
    PERFORM private.production_quantity(v_input -> 'quantity', false);
    IF NOT private.production_unit_valid(v_input -> 'expected_unit') THEN
      PERFORM private.commerce_refuse('Review each material unit before completing production.');
    END IF;
    IF coalesce(jsonb_typeof(v_input -> 'inventory_id'), '') <> 'string' OR v_input ->> 'inventory_id' = ''
       OR (v_input ->> 'inventory_id') = ANY (v_seen) OR v_input ->> 'inventory_id' = v_output ->> 'inventory_id' THEN
      PERFORM private.commerce_refuse('Use unique materials, separate from the finished product.');
    END IF;
    v_seen := v_seen || (v_input ->> 'inventory_id');
  END LOOP;
  IF NOT private.production_unit_valid(v_output -> 'expected_unit') THEN
    PERFORM private.commerce_refuse('Review the finished product unit before completing production.');
  END IF;
  v_good := private.production_quantity(coalesce(v_output -> 'good_quantity', '0'::jsonb), true);
  v_scrap := private.production_quantity(coalesce(v_output -> 'scrap_quantity', '0'::jsonb), true);
  IF v_good + v_scrap = 0 OR v_good + v_scrap > 1000000000 THEN
    PERFORM private.commerce_refuse('Record at least one good or scrap output.');
  END IF;
END
$$;

-- overview: payload {} or {order_search}.
CREATE FUNCTION private.production_overview(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_search text := lower(btrim(private.payload_text(p_payload, 'order_search', 'Search with text.')));
  v_orders jsonb;
  v_inventory jsonb;
  v_inventory_count bigint;
  v_completions jsonb;
BEGIN
  IF length(v_search) > 200 THEN PERFORM private.commerce_refuse('Search with up to 200 characters.'); END IF;
  SELECT coalesce(jsonb_agg(private.record_json(o) ORDER BY o.updated_at DESC, o.id), '[]'::jsonb) INTO v_orders
  FROM (SELECT r.* FROM public.module_records r
        WHERE r.workspace_id = p_workspace_id AND r.module_id = 'operations'
          AND (v_search = ''
               OR strpos(lower(private.record_text(private.record_data(r.data_json), 'number')), v_search) > 0
               OR strpos(lower(private.record_text(private.record_data(r.data_json), 'product')), v_search) > 0
               OR strpos(lower(private.record_text(private.record_data(r.data_json), 'customer')), v_search) > 0)
        ORDER BY r.updated_at DESC, r.id LIMIT 500) AS o;
  SELECT count(*), coalesce(jsonb_agg(private.record_json(i) ORDER BY i.id), '[]'::jsonb)
  INTO v_inventory_count, v_inventory
  FROM (SELECT r.* FROM public.module_records r
        WHERE r.workspace_id = p_workspace_id AND r.module_id = 'inventory' ORDER BY r.id LIMIT 5001) AS i;
  IF v_inventory_count > 5000 THEN
    v_inventory := (SELECT jsonb_agg(e) FROM jsonb_array_elements(v_inventory) WITH ORDINALITY AS x(e, n) WHERE n <= 5000);
  END IF;
  SELECT coalesce(jsonb_agg(private.production_completion_json(c) ORDER BY c.created_at DESC, c.id), '[]'::jsonb)
  INTO v_completions
  FROM (SELECT * FROM private.production_completions c
        WHERE c.workspace_id = p_workspace_id
          AND (v_search = '' OR strpos(lower(coalesce(c.snapshot ->> 'order_number', '')), v_search) > 0)
        ORDER BY c.created_at DESC, c.id LIMIT 100) AS c;
  RETURN jsonb_build_object('orders', v_orders, 'inventory', v_inventory, 'completions', v_completions,
                            'canComplete', private.commerce_can(p_workspace_id, 'complete_production'),
                            'inventoryComplete', v_inventory_count <= 5000);
END
$$;

CREATE FUNCTION private.production_settled(p_workspace_id text, p_id text, p_payload jsonb) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_status text := private.commerce_request_status('manufacturing_command', p_id);
  v_completion private.production_completions;
BEGIN
  IF v_status = 'cancelled' THEN
    INSERT INTO private.production_completions (id, workspace_id, order_id, status, snapshot, user_id)
    VALUES (p_id, p_workspace_id, coalesce(p_payload ->> 'order_id', ''), 'cancelled',
            jsonb_build_object('order_number', coalesce(p_payload ->> 'order_id', ''), 'inputs', '[]'::jsonb,
                               'output', '{}'::jsonb, 'notes', coalesce(p_payload ->> 'notes', ''), 'job_id', ''),
            auth.uid())
    ON CONFLICT (id) DO NOTHING;
  END IF;
  SELECT * INTO v_completion FROM private.production_completions WHERE id = p_id AND workspace_id = p_workspace_id;
  RETURN jsonb_build_object('completion', private.production_completion_json(v_completion), 'records', '[]'::jsonb);
END
$$;

-- The product an input or the output names (inventory_id), an item of this business in the unit
-- the request was reviewed in (expected_unit), else the refusal or the unit conflict.
CREATE FUNCTION private.production_item(p_workspace_id text, p_part jsonb, p_unit_conflict text)
RETURNS public.module_records
LANGUAGE plpgsql
AS $$
DECLARE
  v_item public.module_records;
BEGIN
  SELECT * INTO v_item FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_part ->> 'inventory_id' AND module_id = 'inventory';
  IF v_item.id IS NULL THEN PERFORM private.commerce_refuse('Choose products already saved in this business inventory.'); END IF;
  IF private.item_unit(private.record_data(v_item.data_json)) <> p_part ->> 'expected_unit' THEN
    PERFORM private.commerce_conflict(p_unit_conflict);
  END IF;
  RETURN v_item;
END
$$;

-- complete: payload the reviewed request {id, order_id, expected_order_updated_at, reviewed,
-- inputs [{inventory_id, quantity, expected_unit}], output {inventory_id, good_quantity,
-- scrap_quantity, expected_unit}, notes}.
CREATE FUNCTION private.production_complete(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_id text;
  v_prior jsonb;
  v_order public.module_records;
  v_order_data jsonb;
  v_label text;
  v_input jsonb;
  v_output jsonb := p_payload -> 'output';
  v_item public.module_records;
  v_item_data jsonb;
  v_quantity numeric;
  v_good numeric;
  v_scrap numeric;
  v_posted jsonb;
  v_records jsonb := '{}'::jsonb;
  v_snapshot_inputs jsonb := '[]'::jsonb;
  v_snapshot jsonb;
  v_completion private.production_completions;
  v_now text := private.iso_time(now());
BEGIN
  PERFORM private.production_check_request(p_payload);
  v_id := private.commerce_request_id(p_payload, 'The saved production request needs support review. It has been kept safely.');
  PERFORM private.commerce_require(p_workspace_id, 'complete_production');
  v_prior := private.ledger_claim('manufacturing_command', v_id, p_action, p_workspace_id, p_payload);
  IF v_prior IS NOT NULL THEN RETURN private.production_settled(p_workspace_id, v_id, p_payload); END IF;

  SELECT * INTO v_order FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_payload ->> 'order_id' AND module_id = 'operations' FOR UPDATE;
  IF v_order.id IS NULL THEN PERFORM private.commerce_refuse('Production order was not found.'); END IF;
  IF v_order.updated_at <> p_payload ->> 'expected_order_updated_at' THEN
    PERFORM private.commerce_conflict('This production order changed after it was chosen. Review it and submit the quantities again.');
  END IF;
  v_order_data := private.record_data(v_order.data_json);
  IF lower(btrim(private.record_text(v_order_data, 'status'))) IN ('complete', 'completed', 'cancelled', 'canceled') THEN
    PERFORM private.commerce_conflict('This production order is already finished.');
  END IF;
  v_label := coalesce(nullif(private.record_text(v_order_data, 'number'), ''), v_order.id);

  FOR v_input IN SELECT e FROM jsonb_array_elements(p_payload -> 'inputs') AS x(e) LOOP
    v_item := private.production_item(p_workspace_id, v_input,
                                      'Review each material unit before completing production.');
    v_item_data := private.record_data(v_item.data_json);
    v_quantity := private.production_quantity(v_input -> 'quantity', false);
    IF private.item_unit(v_item_data) = 'each' AND v_quantity % 1000 <> 0 THEN
      PERFORM private.commerce_refuse('Whole items require whole quantities.');
    END IF;
    v_posted := private.stock_post(p_workspace_id, v_item.id, 'Use', v_quantity,
                                   'production:' || v_id || ':input:' || v_item.id, v_label, 'Used in production ' || v_label);
    v_records := private.changed_records_add(v_records, v_posted);
    v_snapshot_inputs := v_snapshot_inputs || jsonb_build_array(jsonb_build_object(
      'inventory_id', v_item.id, 'quantity', private.stock_number(v_quantity), 'unit', private.item_unit(v_item_data),
      'item', private.record_text(v_item_data, 'item')));
  END LOOP;

  v_item := private.production_item(p_workspace_id, v_output,
                                    'Review the finished product unit before completing production.');
  v_item_data := private.record_data(v_item.data_json);
  v_good := private.production_quantity(coalesce(v_output -> 'good_quantity', '0'::jsonb), true);
  v_scrap := private.production_quantity(coalesce(v_output -> 'scrap_quantity', '0'::jsonb), true);
  IF private.item_unit(v_item_data) = 'each' AND (v_good % 1000 <> 0 OR v_scrap % 1000 <> 0) THEN
    PERFORM private.commerce_refuse('Whole items require whole quantities.');
  END IF;
  IF v_good > 0 THEN
    v_posted := private.stock_post(p_workspace_id, v_item.id, 'Receive', v_good, 'production:' || v_id || ':output',
                                   v_label, 'Produced on production order ' || v_label);
    v_records := private.changed_records_add(v_records, v_posted);
  END IF;

  v_snapshot := jsonb_build_object(
    'order_number', v_label, 'inputs', v_snapshot_inputs,
    'output', jsonb_build_object('inventory_id', v_item.id, 'good_quantity', private.stock_number(v_good),
                                 'scrap_quantity', private.stock_number(v_scrap), 'unit', private.item_unit(v_item_data),
                                 'item', private.record_text(v_item_data, 'item')),
    'notes', p_payload ->> 'notes', 'job_id', private.record_text(v_order_data, 'job_id'));
  UPDATE public.module_records
  SET data_json = (v_order_data || jsonb_build_object('status', 'Completed', 'completed_at', v_now))::text, updated_at = v_now
  WHERE workspace_id = p_workspace_id AND id = v_order.id
  RETURNING * INTO v_order;
  v_records := v_records || jsonb_build_object(v_order.id, private.record_json(v_order));
  INSERT INTO private.production_completions (id, workspace_id, order_id, status, snapshot, user_id)
  VALUES (v_id, p_workspace_id, v_order.id, 'posted', v_snapshot, auth.uid())
  RETURNING * INTO v_completion;
  PERFORM private.commerce_settle_posted('manufacturing_command', v_id, p_action);
  RETURN jsonb_build_object('completion', private.production_completion_json(v_completion),
                            'records', private.changed_records_list(v_records));
END
$$;

-- cancel_request: payload the saved request.
CREATE FUNCTION private.production_cancel_request(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_id text := private.commerce_request_id(p_payload, 'The saved production request needs support review. It has been kept safely.');
BEGIN
  PERFORM private.commerce_cancel_claim('manufacturing_command', v_id, p_workspace_id, p_payload, 'complete_production');
  RETURN private.production_settled(p_workspace_id, v_id, p_payload);
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('manufacturing_command', 'overview', 'private.production_overview(text, jsonb, text)'),
  ('manufacturing_command', 'complete', 'private.production_complete(text, jsonb, text)'),
  ('manufacturing_command', 'cancel_request', 'private.production_cancel_request(text, jsonb, text)');

CREATE FUNCTION public.manufacturing_command(p_workspace_id text, p_action text, p_payload jsonb DEFAULT '{}'::jsonb)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT private.commerce_dispatch('manufacturing_command', p_workspace_id, p_action, p_payload) $$;
GRANT EXECUTE ON FUNCTION public.manufacturing_command(text, text, jsonb) TO ostrabel_user;
