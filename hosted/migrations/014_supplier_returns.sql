-- Goods of a purchase order sent back to its supplier: a return lowers stock by the returned
-- quantities (never more than was received and is still available), and a correction of a
-- return puts them back. The order's receipts stay as they were; the returned quantities per line
-- are kept beside its received ones, with a version of their own.

CREATE TABLE private.supplier_returns (
  id text PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  order_id text NOT NULL,
  reference text NOT NULL,
  reason text NOT NULL,
  status text NOT NULL DEFAULT 'posted' CHECK (status IN ('posted', 'reversed')),
  request jsonb NOT NULL,
  reversal_reason text NOT NULL DEFAULT '',
  user_id uuid NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  reversed_at timestamptz
);
CREATE INDEX supplier_returns_order ON private.supplier_returns (workspace_id, order_id, created_at DESC, id);

-- What the returns dialog shows: the order, the version of its returns, per line what was
-- received, returned and can still go back, the stock available now, the latest 50 returns and
-- whether the caller may record returns.
CREATE FUNCTION private.supplier_return_state(p_workspace_id text, p_order public.module_records) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_version integer;
  v_lines jsonb;
  v_returns jsonb;
  v_total bigint;
BEGIN
  SELECT s.return_version INTO v_version FROM private.purchase_order_states s
  WHERE s.workspace_id = p_workspace_id AND s.order_id = p_order.id;
  SELECT coalesce(jsonb_agg(jsonb_build_object(
           'line_id', b.line_id, 'item', b.item, 'sku', b.sku, 'unit', b.unit,
           'received', private.stock_number(b.received), 'returned', private.stock_number(b.returned),
           'returnable', private.stock_number(greatest(0, b.received - b.returned)),
           'available', private.stock_number(b.available)) ORDER BY b.line_order), '[]'::jsonb)
  INTO v_lines
  FROM private.purchase_line_balances(p_workspace_id, p_order) AS b;
  SELECT count(*) INTO v_total FROM private.supplier_returns r
  WHERE r.workspace_id = p_workspace_id AND r.order_id = p_order.id;
  SELECT coalesce(jsonb_agg(jsonb_build_object(
           'id', r.id, 'reference', r.reference, 'status', r.status, 'created_at', private.iso_time(r.created_at),
           'request', jsonb_build_object('reason', r.reason, 'lines', coalesce(r.request -> 'lines', '[]'::jsonb)),
           'reversal_reason', r.reversal_reason) ORDER BY r.created_at DESC, r.id), '[]'::jsonb)
  INTO v_returns
  FROM (SELECT * FROM private.supplier_returns r
        WHERE r.workspace_id = p_workspace_id AND r.order_id = p_order.id
        ORDER BY r.created_at DESC, r.id LIMIT 50) AS r;
  RETURN jsonb_build_object('order', private.record_json(p_order), 'version', coalesce(v_version, 0),
                            'lines', v_lines, 'returns', v_returns, 'total_returns', v_total,
                            'canManage', private.commerce_can(p_workspace_id, 'manage_returns'));
END
$$;

CREATE FUNCTION private.supplier_return_answer(p_workspace_id text, p_order public.module_records, p_id text,
                                               p_action text, p_status text, p_records jsonb) RETURNS jsonb
LANGUAGE sql
AS $$
  SELECT private.supplier_return_state(p_workspace_id, p_order)
         || jsonb_build_object('operation', jsonb_build_object('id', p_id, 'action', p_action, 'status', p_status),
                               'records', p_records)
$$;

-- The order at the versions the request was built on, locked with its return state.
CREATE FUNCTION private.supplier_return_lock(p_workspace_id text, p_payload jsonb) RETURNS public.module_records
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'This saved return could not be read. Keep browser data and contact support.';
  v_order public.module_records := private.purchase_order_record(
    p_workspace_id, private.payload_text(p_payload, 'purchase_order_id', v_invalid), true);
  v_state private.purchase_order_states;
BEGIN
  INSERT INTO private.purchase_order_states (workspace_id, order_id) VALUES (p_workspace_id, v_order.id)
  ON CONFLICT (workspace_id, order_id) DO NOTHING;
  SELECT * INTO v_state FROM private.purchase_order_states
  WHERE workspace_id = p_workspace_id AND order_id = v_order.id FOR UPDATE;
  IF v_state.return_version <> private.payload_integer(p_payload, 'expected_version', v_invalid)
     OR v_order.updated_at <> private.payload_text(p_payload, 'expected_order_updated_at', v_invalid) THEN
    PERFORM private.commerce_conflict('This purchase order changed after it was opened. Close and reopen supplier returns to review the current quantities.');
  END IF;
  UPDATE private.purchase_order_states SET return_version = return_version + 1
  WHERE workspace_id = p_workspace_id AND order_id = v_order.id;
  RETURN v_order;
END
$$;

-- The right and the claim of the request id, at the start of each write. Answers the
-- operation's answer when the id was settled before, else null (the caller posts).
CREATE FUNCTION private.supplier_return_begin(p_workspace_id text, p_payload jsonb, p_action text, p_id text)
RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'manage_returns');
  IF private.ledger_claim('supplier_return_command', p_id, p_action, p_workspace_id, p_payload) IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN private.supplier_return_answer(
    p_workspace_id, private.purchase_order_record(p_workspace_id, p_payload ->> 'purchase_order_id', false), p_id,
    p_action, private.commerce_request_status('supplier_return_command', p_id), '[]'::jsonb);
END
$$;

-- The end of each write: the request id settled as posted, and the answer with what changed.
CREATE FUNCTION private.supplier_return_posted(p_workspace_id text, p_order public.module_records, p_id text,
                                               p_action text, p_records jsonb) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM private.commerce_settle_posted('supplier_return_command', p_id, p_action);
  RETURN private.supplier_return_answer(p_workspace_id, p_order, p_id, p_action, 'posted',
                                        private.changed_records_list(p_records));
END
$$;

-- read: payload {purchase_order_id}.
CREATE FUNCTION private.supplier_return_read(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  RETURN private.supplier_return_state(p_workspace_id, private.purchase_order_requested(p_workspace_id, p_payload, false));
END
$$;

-- return_stock: payload {id, purchase_order_id, expected_version, expected_order_updated_at,
-- reference, reason, lines [{line_id, quantity}], confirmed}.
CREATE FUNCTION private.supplier_return_stock(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'This saved return could not be read. Keep browser data and contact support.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_reference text := btrim(private.payload_text(p_payload, 'reference', v_invalid));
  v_reason text := btrim(private.payload_text(p_payload, 'reason', v_invalid));
  v_lines jsonb := p_payload -> 'lines';
  v_entry record;
  v_seen text[] := '{}';
  v_prior jsonb;
  v_order public.module_records;
  v_balances jsonb;
  v_line jsonb;
  v_quantity numeric;
  v_posted jsonb;
  v_records jsonb := '{}'::jsonb;
  v_notes text;
BEGIN
  IF p_payload -> 'confirmed' IS DISTINCT FROM 'true'::jsonb THEN
    PERFORM private.commerce_refuse('Confirm these goods have left your stock for the supplier.');
  END IF;
  IF v_reference = '' OR length(v_reference) > 100 THEN
    PERFORM private.commerce_refuse('Enter a return reference of up to 100 characters.');
  END IF;
  IF length(v_reason) < 3 OR length(v_reason) > 1000 THEN
    PERFORM private.commerce_refuse('Enter a return reason between 3 and 1,000 characters.');
  END IF;
  IF v_lines IS NULL OR jsonb_typeof(v_lines) <> 'array' OR jsonb_array_length(v_lines) = 0 THEN
    PERFORM private.commerce_refuse('Enter at least one quantity to return.');
  END IF;
  IF jsonb_array_length(v_lines) > 1000 THEN PERFORM private.commerce_refuse(v_invalid); END IF;
  FOR v_entry IN SELECT e FROM jsonb_array_elements(v_lines) AS x(e) LOOP
    IF jsonb_typeof(v_entry.e) <> 'object' OR jsonb_typeof(v_entry.e -> 'line_id') <> 'string' THEN
      PERFORM private.commerce_refuse(v_invalid);
    END IF;
    v_quantity := private.payload_thousandths(v_entry.e -> 'quantity');
    IF v_quantity IS NULL THEN PERFORM private.commerce_refuse('Use nonnegative quantities with up to three decimals.'); END IF;
    IF v_quantity = 0 THEN PERFORM private.commerce_refuse('Enter at least one quantity to return.'); END IF;
    IF (v_entry.e ->> 'line_id') = ANY (v_seen) THEN
      PERFORM private.commerce_refuse('Each order line can appear once in a return.');
    END IF;
    v_seen := v_seen || (v_entry.e ->> 'line_id');
  END LOOP;

  v_prior := private.supplier_return_begin(p_workspace_id, p_payload, p_action, v_id);
  IF v_prior IS NOT NULL THEN RETURN v_prior; END IF;

  v_order := private.supplier_return_lock(p_workspace_id, p_payload);
  SELECT coalesce(jsonb_object_agg(b.line_id, jsonb_build_object(
           'inventory_id', b.inventory_id, 'item', b.item, 'unit', b.unit,
           'returnable', greatest(0, b.received - b.returned), 'available', b.available)), '{}'::jsonb)
  INTO v_balances
  FROM private.purchase_line_balances(p_workspace_id, v_order) AS b;
  v_notes := 'Returned to supplier ' || coalesce(nullif(private.record_text(private.record_data(v_order.data_json), 'vendor'), ''), 'supplier');

  FOR v_entry IN SELECT e FROM jsonb_array_elements(v_lines) AS x(e) LOOP
    v_line := v_balances -> (v_entry.e ->> 'line_id');
    IF v_line IS NULL THEN
      PERFORM private.commerce_conflict('A line of this return is no longer on the purchase order. Close and reopen it.');
    END IF;
    v_quantity := private.payload_thousandths(v_entry.e -> 'quantity');
    IF v_quantity > (v_line ->> 'returnable')::numeric OR v_quantity > (v_line ->> 'available')::numeric
       OR v_quantity > 1000000000 THEN
      PERFORM private.commerce_conflict(format('%s: return only received goods still available in stock.', v_line ->> 'item'));
    END IF;
    IF v_line ->> 'unit' = 'each' AND v_quantity % 1000 <> 0 THEN
      PERFORM private.commerce_refuse(format('%s: return whole items.', v_line ->> 'item'));
    END IF;
    v_posted := private.stock_post(p_workspace_id, v_line ->> 'inventory_id', 'Correction -', v_quantity,
                                   'supplier-return:' || v_id || ':' || (v_entry.e ->> 'line_id'), v_reference, v_notes);
    v_records := private.changed_records_add(v_records, v_posted);
    UPDATE private.purchase_order_line_states SET returned = returned + v_quantity
    WHERE workspace_id = p_workspace_id AND order_id = v_order.id AND line_id = v_entry.e ->> 'line_id';
  END LOOP;

  INSERT INTO private.supplier_returns (id, workspace_id, order_id, reference, reason, request, user_id)
  VALUES (v_id, p_workspace_id, v_order.id, v_reference, v_reason, p_payload, auth.uid());
  RETURN private.supplier_return_posted(p_workspace_id, v_order, v_id, p_action, v_records);
END
$$;

-- reverse_return: payload {id, purchase_order_id, return_id, expected_version,
-- expected_order_updated_at, reason, confirmed}; the returned quantities go back into stock.
CREATE FUNCTION private.supplier_return_reverse(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'This saved return could not be read. Keep browser data and contact support.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_reason text := btrim(private.payload_text(p_payload, 'reason', v_invalid));
  v_prior jsonb;
  v_order public.module_records;
  v_return private.supplier_returns;
  v_balances jsonb;
  v_entry record;
  v_line jsonb;
  v_quantity numeric;
  v_posted jsonb;
  v_records jsonb := '{}'::jsonb;
BEGIN
  IF p_payload -> 'confirmed' IS DISTINCT FROM 'true'::jsonb OR length(v_reason) < 3 THEN
    PERFORM private.commerce_refuse('Confirm the goods are physically in stock and explain the correction.');
  END IF;
  IF length(v_reason) > 1000 THEN
    PERFORM private.commerce_refuse('Keep the correction reason within 1,000 characters.');
  END IF;
  v_prior := private.supplier_return_begin(p_workspace_id, p_payload, p_action, v_id);
  IF v_prior IS NOT NULL THEN RETURN v_prior; END IF;

  v_order := private.supplier_return_lock(p_workspace_id, p_payload);
  SELECT * INTO v_return FROM private.supplier_returns
  WHERE id = private.payload_text(p_payload, 'return_id', v_invalid) AND workspace_id = p_workspace_id
    AND order_id = v_order.id FOR UPDATE;
  IF v_return.id IS NULL THEN PERFORM private.commerce_refuse('This return was not found on this purchase order.'); END IF;
  IF v_return.status <> 'posted' THEN PERFORM private.commerce_conflict('This return was already corrected.'); END IF;
  SELECT coalesce(jsonb_object_agg(b.line_id, jsonb_build_object('inventory_id', b.inventory_id)), '{}'::jsonb)
  INTO v_balances
  FROM private.purchase_line_balances(p_workspace_id, v_order) AS b;

  FOR v_entry IN SELECT e FROM jsonb_array_elements(v_return.request -> 'lines') AS x(e) LOOP
    v_line := v_balances -> (v_entry.e ->> 'line_id');
    IF v_line IS NULL THEN
      PERFORM private.commerce_conflict('A line of this return is no longer on the purchase order.');
    END IF;
    v_quantity := private.payload_thousandths(v_entry.e -> 'quantity');
    v_posted := private.stock_post(p_workspace_id, v_line ->> 'inventory_id', 'Return', v_quantity,
                                   'supplier-return-correction:' || v_return.id || ':' || (v_entry.e ->> 'line_id'),
                                   v_return.reference, 'Return corrected: ' || v_reason);
    v_records := private.changed_records_add(v_records, v_posted);
    UPDATE private.purchase_order_line_states SET returned = returned - v_quantity
    WHERE workspace_id = p_workspace_id AND order_id = v_order.id AND line_id = v_entry.e ->> 'line_id';
  END LOOP;

  UPDATE private.supplier_returns SET status = 'reversed', reversal_reason = v_reason, reversed_at = now()
  WHERE id = v_return.id;
  RETURN private.supplier_return_posted(p_workspace_id, v_order, v_id, p_action, v_records);
END
$$;

-- cancel_request: payload the saved request.
CREATE FUNCTION private.supplier_return_cancel_request(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'This saved return could not be read. Keep browser data and contact support.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_answer jsonb;
BEGIN
  v_answer := private.commerce_cancel_claim('supplier_return_command', v_id, p_workspace_id, p_payload, 'manage_returns');
  RETURN private.supplier_return_answer(
    p_workspace_id, private.purchase_order_record(p_workspace_id, private.payload_text(p_payload, 'purchase_order_id', v_invalid), false),
    v_id, coalesce(nullif(private.payload_text(p_payload, 'action', v_invalid), ''), v_answer ->> 'action'),
    private.commerce_request_status('supplier_return_command', v_id), '[]'::jsonb);
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('supplier_return_command', 'read', 'private.supplier_return_read(text, jsonb, text)'),
  ('supplier_return_command', 'return_stock', 'private.supplier_return_stock(text, jsonb, text)'),
  ('supplier_return_command', 'reverse_return', 'private.supplier_return_reverse(text, jsonb, text)'),
  ('supplier_return_command', 'cancel_request', 'private.supplier_return_cancel_request(text, jsonb, text)');

CREATE FUNCTION public.supplier_return_command(p_workspace_id text, p_action text, p_payload jsonb DEFAULT '{}'::jsonb)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT private.commerce_dispatch('supplier_return_command', p_workspace_id, p_action, p_payload) $$;
GRANT EXECUTE ON FUNCTION public.supplier_return_command(text, text, jsonb) TO ostrabel_user;
