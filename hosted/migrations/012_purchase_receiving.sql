-- Receiving purchase orders delivery by delivery: per order line what was received as usable,
-- what came damaged (it stays outstanding for a replacement) and what was cancelled (it closes
-- that part of the order without stock). Only usable quantities post stock. The receipts and
-- the quantities per line live here; the order record carries a summary (`receiving_json`,
-- `receiving_version`, its status and `received_at`) for the page's lists.

CREATE TABLE private.purchase_order_states (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  order_id text NOT NULL,
  receiving_version integer NOT NULL DEFAULT 0,
  return_version integer NOT NULL DEFAULT 0,
  PRIMARY KEY (workspace_id, order_id)
);

-- Quantities per order line, in thousandths of a stock unit.
CREATE TABLE private.purchase_order_line_states (
  workspace_id text NOT NULL,
  order_id text NOT NULL,
  line_id text NOT NULL,
  received numeric NOT NULL DEFAULT 0 CHECK (received >= 0),
  damaged numeric NOT NULL DEFAULT 0 CHECK (damaged >= 0),
  cancelled numeric NOT NULL DEFAULT 0 CHECK (cancelled >= 0),
  returned numeric NOT NULL DEFAULT 0 CHECK (returned >= 0 AND returned <= received),
  PRIMARY KEY (workspace_id, order_id, line_id),
  FOREIGN KEY (workspace_id, order_id) REFERENCES private.purchase_order_states (workspace_id, order_id) ON DELETE CASCADE
);

-- One row per receipt request that posted or was cancelled before it could post.
CREATE TABLE private.purchase_receipts (
  id text PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  order_id text NOT NULL,
  status text NOT NULL CHECK (status IN ('posted', 'cancelled')),
  request jsonb NOT NULL,
  user_id uuid NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX purchase_receipts_order ON private.purchase_receipts (workspace_id, order_id, created_at DESC, id);

-- A purchase order of the business (locked when asked), else the refusal.
CREATE FUNCTION private.purchase_order_record(p_workspace_id text, p_order_id text, p_lock boolean)
RETURNS public.module_records
LANGUAGE plpgsql
AS $$
DECLARE
  v_order public.module_records;
BEGIN
  IF p_lock THEN
    SELECT * INTO v_order FROM public.module_records
    WHERE workspace_id = p_workspace_id AND id = p_order_id AND module_id = 'purchase-orders' FOR UPDATE;
  ELSE
    SELECT * INTO v_order FROM public.module_records
    WHERE workspace_id = p_workspace_id AND id = p_order_id AND module_id = 'purchase-orders';
  END IF;
  IF v_order.id IS NULL THEN
    PERFORM private.commerce_refuse('Purchase order was not found.');
  END IF;
  RETURN v_order;
END
$$;

-- The purchase order a request names (purchase_order_id), as purchase_order_record.
CREATE FUNCTION private.purchase_order_requested(p_workspace_id text, p_payload jsonb, p_lock boolean)
RETURNS public.module_records
LANGUAGE sql
AS $$
  SELECT private.purchase_order_record(
    p_workspace_id, private.payload_text(p_payload, 'purchase_order_id', 'Purchase order was not found.'), p_lock)
$$;

-- The order's stock lines (those with an id and an inventory item), in order: quantities in
-- thousandths, the unit cost as a number. Line items that are not valid JSON are refused; text
-- that is empty or not a list has no lines.
CREATE FUNCTION private.purchase_order_lines(p_data jsonb)
RETURNS TABLE (line_order bigint, line_id text, inventory_id text, item text, sku text, ordered numeric, unit_cost numeric)
LANGUAGE plpgsql
AS $$
DECLARE
  v_text text := private.record_text(p_data, 'line_items_json');
  v_lines jsonb;
BEGIN
  IF btrim(v_text) = '' THEN RETURN; END IF;
  BEGIN
    v_lines := v_text::jsonb;
  EXCEPTION WHEN others THEN
    PERFORM private.commerce_refuse('Purchase order line items are invalid.');
  END;
  IF jsonb_typeof(v_lines) <> 'array' THEN RETURN; END IF;
  RETURN QUERY
  SELECT DISTINCT ON (private.record_text(x.e, 'id'))
         x.ord, private.record_text(x.e, 'id'), private.record_text(x.e, 'inventory_id'),
         private.record_text(x.e, 'item'), private.record_text(x.e, 'sku'),
         greatest(0, private.stock_thousandths(private.record_text(x.e, 'quantity'))),
         greatest(0, private.stock_thousandths(private.record_text(x.e, 'unit_cost'))) / 1000
  FROM jsonb_array_elements(v_lines) WITH ORDINALITY AS x(e, ord)
  WHERE jsonb_typeof(x.e) = 'object' AND private.record_text(x.e, 'id') <> ''
    AND private.record_text(x.e, 'inventory_id') <> ''
  ORDER BY private.record_text(x.e, 'id'), x.ord;
END
$$;

-- The order's lines with their item, unit and quantities so far (thousandths), in order.
CREATE FUNCTION private.purchase_line_balances(p_workspace_id text, p_order public.module_records)
RETURNS TABLE (line_order bigint, line_id text, inventory_id text, item text, sku text, unit text, unit_cost numeric,
               ordered numeric, received numeric, damaged numeric, cancelled numeric, returned numeric,
               remaining numeric, available numeric)
LANGUAGE sql
AS $$
  SELECT l.line_order, l.line_id, l.inventory_id,
         coalesce(nullif(l.item, ''), nullif(private.record_text(d.data, 'item'), ''), 'Item'),
         coalesce(nullif(l.sku, ''), private.record_text(d.data, 'sku')),
         private.item_unit(d.data), l.unit_cost, l.ordered,
         coalesce(s.received, 0), coalesce(s.damaged, 0), coalesce(s.cancelled, 0), coalesce(s.returned, 0),
         greatest(0, l.ordered - coalesce(s.received, 0) - coalesce(s.cancelled, 0)),
         greatest(0, greatest(0, private.stock_thousandths(private.record_text(d.data, 'on_hand')))
                     - greatest(0, private.stock_thousandths(private.record_text(d.data, 'reserved'))))
  FROM private.purchase_order_lines(private.record_data(p_order.data_json)) AS l
  LEFT JOIN private.purchase_order_line_states s
    ON s.workspace_id = p_workspace_id AND s.order_id = p_order.id AND s.line_id = l.line_id
  LEFT JOIN LATERAL (
    SELECT private.record_data(i.data_json) AS data FROM public.module_records i
    WHERE i.workspace_id = p_workspace_id AND i.id = l.inventory_id AND i.module_id = 'inventory') AS d ON true
  ORDER BY l.line_order
$$;

-- What the receiving dialog shows: the order, the version of its receiving state, its lines, the
-- latest receipts and whether the caller may receive.
CREATE FUNCTION private.receiving_state(p_workspace_id text, p_order public.module_records) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_version integer;
  v_lines jsonb;
  v_receipts jsonb;
BEGIN
  SELECT s.receiving_version INTO v_version FROM private.purchase_order_states s
  WHERE s.workspace_id = p_workspace_id AND s.order_id = p_order.id;
  SELECT coalesce(jsonb_agg(jsonb_build_object(
           'line_id', b.line_id, 'item', b.item, 'sku', b.sku, 'unit', b.unit,
           'ordered', private.stock_number(b.ordered), 'received', private.stock_number(b.received),
           'damaged', private.stock_number(b.damaged), 'cancelled', private.stock_number(b.cancelled),
           'remaining', private.stock_number(b.remaining)) ORDER BY b.line_order), '[]'::jsonb)
  INTO v_lines
  FROM private.purchase_line_balances(p_workspace_id, p_order) AS b;
  SELECT coalesce(jsonb_agg(jsonb_build_object('id', r.id, 'status', r.status, 'created_at', private.iso_time(r.created_at),
                                               'request', jsonb_build_object('notes', coalesce(r.request -> 'notes', '""'::jsonb),
                                                                             'lines', coalesce(r.request -> 'lines', '[]'::jsonb)))
                            ORDER BY r.created_at DESC, r.id), '[]'::jsonb)
  INTO v_receipts
  FROM (SELECT * FROM private.purchase_receipts r
        WHERE r.workspace_id = p_workspace_id AND r.order_id = p_order.id
        ORDER BY r.created_at DESC, r.id LIMIT 50) AS r;
  RETURN jsonb_build_object('order', private.record_json(p_order), 'version', coalesce(v_version, 0),
                            'lines', v_lines, 'receipts', v_receipts,
                            'canReceive', private.commerce_can(p_workspace_id, 'receive'));
END
$$;

CREATE FUNCTION private.receiving_answer(p_workspace_id text, p_order public.module_records, p_receipt_id text,
                                         p_status text, p_records jsonb) RETURNS jsonb
LANGUAGE sql
AS $$
  SELECT private.receiving_state(p_workspace_id, p_order)
         || jsonb_build_object('receipt', jsonb_build_object('id', p_receipt_id, 'status', p_status),
                               'records', p_records)
$$;

-- The request id of a saved request: a text of the form the page makes (a UUID).
CREATE FUNCTION private.commerce_request_id(p_payload jsonb, p_refusal text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_id text := private.payload_text(p_payload, 'id', p_refusal);
BEGIN
  IF v_id !~ '^[0-9A-Za-z-]{8,80}$' THEN PERFORM private.commerce_refuse(p_refusal); END IF;
  RETURN v_id;
END
$$;

-- The status a settled request id ended with ('posted' or 'cancelled').
CREATE FUNCTION private.commerce_request_status(p_procedure text, p_request_id text) RETURNS text
LANGUAGE sql STABLE
AS $$ SELECT status FROM private.request_ledger WHERE procedure = p_procedure AND request_id = p_request_id $$;

-- Settles a request id as posted.
CREATE FUNCTION private.commerce_settle_posted(p_procedure text, p_request_id text, p_action text) RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM private.ledger_settle(p_procedure, p_request_id,
                                jsonb_build_object('id', p_request_id, 'action', p_action, 'status', 'posted'));
END
$$;

-- Checking a request id the ledger does not know yet cancels it, which is a write: it needs the
-- right of the action itself. A request this user already sent can always be checked.
CREATE FUNCTION private.commerce_cancel_claim(p_procedure text, p_request_id text, p_workspace_id text,
                                              p_payload jsonb, p_right text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM private.request_ledger WHERE procedure = p_procedure AND request_id = p_request_id) THEN
    PERFORM private.commerce_require(p_workspace_id, p_right);
  END IF;
  RETURN private.ledger_claim(p_procedure, p_request_id, 'cancel_request', p_workspace_id, p_payload);
END
$$;

-- read: payload {purchase_order_id}.
CREATE FUNCTION private.purchase_read(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  RETURN private.receiving_state(p_workspace_id, private.purchase_order_requested(p_workspace_id, p_payload, false));
END
$$;

-- receive: payload {id, purchase_order_id, expected_version, expected_order_updated_at,
-- lines [{line_id, quantity, damaged, cancelled}], notes}.
CREATE FUNCTION private.purchase_receive(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'The receipt is not valid. Close and reopen this receipt.';
  v_quantities constant text := 'Use nonnegative quantities with up to three decimals.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_order_id text := private.payload_text(p_payload, 'purchase_order_id', v_invalid);
  v_expected_version bigint := private.payload_integer(p_payload, 'expected_version', v_invalid);
  v_expected_updated text := private.payload_text(p_payload, 'expected_order_updated_at', v_invalid);
  v_notes text := private.payload_text(p_payload, 'notes', v_invalid);
  v_lines jsonb := p_payload -> 'lines';
  v_entry record;
  v_prior jsonb;
  v_order public.module_records;
  v_data jsonb;
  v_state private.purchase_order_states;
  v_balances jsonb;
  v_line jsonb;
  v_usable numeric;
  v_damaged numeric;
  v_cancelled numeric;
  v_remaining numeric;
  v_any_cancelled boolean := false;
  v_total numeric := 0;
  v_seen text[] := '{}';
  v_reference text;
  v_vendor_note text;
  v_posted jsonb;
  v_item public.module_records;
  v_records jsonb := '{}'::jsonb;
  v_summary jsonb;
  v_open boolean;
  v_received_any boolean;
  v_now text := private.iso_time(now());
BEGIN
  IF length(v_notes) > 2000 THEN
    PERFORM private.commerce_refuse('Keep receipt notes within 2,000 characters.');
  END IF;
  IF v_lines IS NULL OR jsonb_typeof(v_lines) <> 'array' OR jsonb_array_length(v_lines) = 0 THEN
    PERFORM private.commerce_refuse('Enter the quantities delivered or cancelled on this receipt.');
  END IF;
  IF jsonb_array_length(v_lines) > 1000 THEN
    PERFORM private.commerce_refuse(v_invalid);
  END IF;
  FOR v_entry IN SELECT e FROM jsonb_array_elements(v_lines) AS x(e) LOOP
    IF jsonb_typeof(v_entry.e) <> 'object' OR jsonb_typeof(v_entry.e -> 'line_id') <> 'string' THEN
      PERFORM private.commerce_refuse(v_invalid);
    END IF;
    IF private.payload_thousandths(v_entry.e -> 'quantity') IS NULL
       OR private.payload_thousandths(v_entry.e -> 'damaged') IS NULL
       OR private.payload_thousandths(v_entry.e -> 'cancelled') IS NULL THEN
      PERFORM private.commerce_refuse(v_quantities);
    END IF;
    IF private.payload_thousandths(v_entry.e -> 'cancelled') > 0 THEN v_any_cancelled := true; END IF;
    v_total := v_total + private.payload_thousandths(v_entry.e -> 'quantity')
               + private.payload_thousandths(v_entry.e -> 'damaged') + private.payload_thousandths(v_entry.e -> 'cancelled');
    IF (v_entry.e ->> 'line_id') = ANY (v_seen) THEN
      PERFORM private.commerce_refuse('Each order line can appear once on a receipt.');
    END IF;
    v_seen := v_seen || (v_entry.e ->> 'line_id');
  END LOOP;
  IF v_total = 0 THEN
    PERFORM private.commerce_refuse('Enter the quantities delivered or cancelled on this receipt.');
  END IF;

  PERFORM private.commerce_require(p_workspace_id, 'receive');
  v_prior := private.ledger_claim('purchase_command', v_id, 'receive', p_workspace_id, p_payload);
  IF v_prior IS NOT NULL THEN
    RETURN private.receiving_answer(p_workspace_id, private.purchase_order_record(p_workspace_id, v_order_id, false),
                                    v_id, private.commerce_request_status('purchase_command', v_id),
                                    '[]'::jsonb);
  END IF;
  IF v_any_cancelled THEN
    PERFORM private.commerce_require(p_workspace_id, 'cancel_outstanding');
  END IF;

  v_order := private.purchase_order_record(p_workspace_id, v_order_id, true);
  v_data := private.record_data(v_order.data_json);
  INSERT INTO private.purchase_order_states (workspace_id, order_id) VALUES (p_workspace_id, v_order_id)
  ON CONFLICT (workspace_id, order_id) DO NOTHING;
  SELECT * INTO v_state FROM private.purchase_order_states
  WHERE workspace_id = p_workspace_id AND order_id = v_order_id FOR UPDATE;
  IF v_state.receiving_version <> v_expected_version OR v_order.updated_at <> v_expected_updated THEN
    PERFORM private.commerce_conflict('This purchase order changed after it was opened. Close and reopen it to review the current balances.');
  END IF;

  SELECT coalesce(jsonb_object_agg(b.line_id, jsonb_build_object(
           'inventory_id', b.inventory_id, 'item', b.item, 'unit', b.unit, 'unit_cost', b.unit_cost,
           'remaining', b.remaining)), '{}'::jsonb)
  INTO v_balances
  FROM private.purchase_line_balances(p_workspace_id, v_order) AS b;
  v_reference := coalesce(nullif(private.record_text(v_data, 'number'), ''), 'PO ' || left(v_order.id, 8));
  v_vendor_note := 'Received from ' || coalesce(nullif(private.record_text(v_data, 'vendor'), ''), 'vendor');

  FOR v_entry IN SELECT e FROM jsonb_array_elements(v_lines) AS x(e) LOOP
    v_line := v_balances -> (v_entry.e ->> 'line_id');
    IF v_line IS NULL THEN
      PERFORM private.commerce_conflict('A line of this receipt is no longer on the purchase order. Close and reopen it.');
    END IF;
    v_usable := private.payload_thousandths(v_entry.e -> 'quantity');
    v_damaged := private.payload_thousandths(v_entry.e -> 'damaged');
    v_cancelled := private.payload_thousandths(v_entry.e -> 'cancelled');
    v_remaining := (v_line ->> 'remaining')::numeric;
    IF v_usable + v_damaged + v_cancelled > v_remaining THEN
      PERFORM private.commerce_conflict(format('%s: quantities exceed the outstanding balance of %s.',
                                               v_line ->> 'item', private.stock_text(v_remaining)));
    END IF;
    IF v_line ->> 'unit' = 'each' AND (v_usable % 1000 <> 0 OR v_damaged % 1000 <> 0 OR v_cancelled % 1000 <> 0) THEN
      PERFORM private.commerce_refuse(format('%s: receive whole items.', v_line ->> 'item'));
    END IF;
    IF v_usable > 0 THEN
      v_posted := private.stock_post(p_workspace_id, v_line ->> 'inventory_id', 'Receive', v_usable,
                                     'purchase-receipt:' || v_id || ':' || (v_entry.e ->> 'line_id'),
                                     v_reference, v_vendor_note);
      v_records := private.changed_records_add(v_records, v_posted);
      IF (v_line ->> 'unit_cost')::numeric > 0 THEN
        v_item := private.stock_set_cost(p_workspace_id, v_line ->> 'inventory_id', (v_line ->> 'unit_cost')::numeric);
        v_records := v_records || jsonb_build_object(v_item.id, private.record_json(v_item));
      END IF;
    END IF;
    INSERT INTO private.purchase_order_line_states AS s (workspace_id, order_id, line_id, received, damaged, cancelled)
    VALUES (p_workspace_id, v_order_id, v_entry.e ->> 'line_id', v_usable, v_damaged, v_cancelled)
    ON CONFLICT (workspace_id, order_id, line_id) DO UPDATE
      SET received = s.received + excluded.received, damaged = s.damaged + excluded.damaged,
          cancelled = s.cancelled + excluded.cancelled;
  END LOOP;

  UPDATE private.purchase_order_states SET receiving_version = receiving_version + 1
  WHERE workspace_id = p_workspace_id AND order_id = v_order_id
  RETURNING * INTO v_state;
  INSERT INTO private.purchase_receipts (id, workspace_id, order_id, status, request, user_id)
  VALUES (v_id, p_workspace_id, v_order_id, 'posted', p_payload, auth.uid());

  -- The order's summary for the page's lists.
  SELECT coalesce(jsonb_agg(jsonb_build_object('line_id', b.line_id, 'remaining', private.stock_number(b.remaining))
                            ORDER BY b.line_order), '[]'::jsonb),
         coalesce(bool_or(b.remaining > 0), false), coalesce(bool_or(b.received > 0), false)
  INTO v_summary, v_open, v_received_any
  FROM private.purchase_line_balances(p_workspace_id, v_order) AS b;
  v_data := v_data || jsonb_build_object('receiving_json', v_summary::text,
                                         'receiving_version', v_state.receiving_version::text);
  IF v_open THEN
    v_data := v_data || jsonb_build_object('status', 'Partially received');
  ELSE
    v_data := v_data || jsonb_build_object('status', CASE WHEN v_received_any THEN 'Received' ELSE 'Cancelled' END,
                                           'received_at', coalesce(nullif(private.record_text(v_data, 'received_at'), ''), v_now));
  END IF;
  UPDATE public.module_records SET data_json = v_data::text, updated_at = v_now
  WHERE workspace_id = p_workspace_id AND id = v_order_id
  RETURNING * INTO v_order;
  v_records := v_records || jsonb_build_object(v_order.id, private.record_json(v_order));

  PERFORM private.commerce_settle_posted('purchase_command', v_id, 'receive');
  RETURN private.receiving_answer(p_workspace_id, v_order, v_id, 'posted',
                                  private.changed_records_list(v_records));
END
$$;

-- cancel_request: payload the saved receipt request. An id that has not posted can never post
-- after this; one that posted answers its receipt.
CREATE FUNCTION private.purchase_cancel_request(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'The saved receipt could not be read. Keep browser data and contact support.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_order public.module_records;
  v_status text;
BEGIN
  PERFORM private.commerce_cancel_claim('purchase_command', v_id, p_workspace_id, p_payload, 'receive');
  v_status := private.commerce_request_status('purchase_command', v_id);
  v_order := private.purchase_order_record(p_workspace_id,
                                           private.payload_text(p_payload, 'purchase_order_id', v_invalid), false);
  IF v_status = 'cancelled' THEN
    INSERT INTO private.purchase_receipts (id, workspace_id, order_id, status, request, user_id)
    VALUES (v_id, p_workspace_id, v_order.id, 'cancelled', p_payload, auth.uid())
    ON CONFLICT (id) DO NOTHING;
  END IF;
  RETURN private.receiving_answer(p_workspace_id, v_order, v_id, v_status, jsonb_build_array(private.record_json(v_order)));
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('purchase_command', 'read', 'private.purchase_read(text, jsonb, text)'),
  ('purchase_command', 'receive', 'private.purchase_receive(text, jsonb, text)'),
  ('purchase_command', 'cancel_request', 'private.purchase_cancel_request(text, jsonb, text)');

CREATE FUNCTION public.purchase_command(p_workspace_id text, p_action text, p_payload jsonb DEFAULT '{}'::jsonb)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT private.commerce_dispatch('purchase_command', p_workspace_id, p_action, p_payload) $$;
GRANT EXECUTE ON FUNCTION public.purchase_command(text, text, jsonb) TO ostrabel_user;
