-- Counter sales: the shop's checkout settings, its sales with their lines, and returns with their
-- lines. Every amount is a whole number of minor units of the sale's currency, the sales-tax
-- rate a whole number of basis points; quantities are kept in thousandths of a unit. A sale
-- posts its stock through the stock ledger in the same transaction; a cash sale is paid at once,
-- a card sale stays "pending" with its stock reserved until the payment provider confirms it
-- (or it is cancelled). Paid sales and confirmed refunds post read-only `bookkeeping` records
-- whose ids begin with `rec_commerce_`, which synchronisation brings to the Books sheet.

INSERT INTO private.commerce_rights (name, min_role, refusal) VALUES
  ('sell', 'member', 'You have view access. Ask a company owner for permission to record sales.'),
  ('manage_checkout', 'admin', 'Only an owner or admin can change checkout settings, products, returns or refunds.');

CREATE TABLE private.checkout_settings (
  workspace_id text PRIMARY KEY REFERENCES public.workspaces (id) ON DELETE CASCADE,
  mode text NOT NULL DEFAULT 'retail' CHECK (mode IN ('retail', 'oil-shop', 'general')),
  tax_bps integer NOT NULL DEFAULT 0 CHECK (tax_bps BETWEEN 0 AND 10000),
  tax_confirmed boolean NOT NULL DEFAULT false,
  -- the number the next sale gets
  next_sale_number bigint NOT NULL DEFAULT 1,
  updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE private.commerce_sales (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  -- the cart's id, so that a resent sale is the same sale
  id text NOT NULL,
  number text NOT NULL,
  customer_id text NOT NULL DEFAULT '',
  customer text NOT NULL DEFAULT '',
  method text NOT NULL CHECK (method IN ('cash', 'card')),
  status text NOT NULL CHECK (status IN ('pending', 'paid', 'refunded', 'cancelled')),
  currency text NOT NULL,
  tax_bps integer NOT NULL,
  subtotal_minor bigint NOT NULL CHECK (subtotal_minor >= 0),
  tax_minor bigint NOT NULL CHECK (tax_minor >= 0),
  total_minor bigint NOT NULL CHECK (total_minor = subtotal_minor + tax_minor),
  context jsonb NOT NULL DEFAULT '{}'::jsonb,
  job_id text NOT NULL DEFAULT '',
  exchange_sale_id text NOT NULL DEFAULT '',
  -- the payment provider's checkout session of a card sale and its payment page
  checkout_session text,
  checkout_url text,
  user_id uuid NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  paid_at timestamptz,
  closed_at timestamptz,
  PRIMARY KEY (workspace_id, id)
);
CREATE INDEX commerce_sales_recent ON private.commerce_sales (workspace_id, created_at DESC, id);
CREATE INDEX commerce_sales_paid ON private.commerce_sales (workspace_id, paid_at) WHERE paid_at IS NOT NULL;
CREATE INDEX commerce_sales_job ON private.commerce_sales (workspace_id, job_id) WHERE job_id <> '';
CREATE INDEX commerce_sales_exchange ON private.commerce_sales (workspace_id, exchange_sale_id) WHERE exchange_sale_id <> '';
CREATE UNIQUE INDEX commerce_sales_session ON private.commerce_sales (checkout_session) WHERE checkout_session IS NOT NULL;

CREATE TABLE private.commerce_sale_lines (
  workspace_id text NOT NULL,
  sale_id text NOT NULL,
  line_no integer NOT NULL,
  inventory_id text NOT NULL,
  item text NOT NULL,
  size text NOT NULL,
  color text NOT NULL,
  sku text NOT NULL,
  barcode text NOT NULL,
  unit text NOT NULL,
  quantity numeric NOT NULL CHECK (quantity > 0),
  unit_price_minor bigint NOT NULL,
  subtotal_minor bigint NOT NULL,
  tax_minor bigint NOT NULL,
  total_minor bigint NOT NULL,
  -- the item's unit cost when the sale was made (null when it had none)
  unit_cost_minor bigint,
  PRIMARY KEY (workspace_id, sale_id, line_no),
  FOREIGN KEY (workspace_id, sale_id) REFERENCES private.commerce_sales (workspace_id, id) ON DELETE CASCADE
);

CREATE TABLE private.commerce_returns (
  workspace_id text NOT NULL,
  id text NOT NULL,
  sale_id text NOT NULL,
  status text NOT NULL CHECK (status IN ('pending', 'succeeded', 'failed')),
  amount_minor bigint NOT NULL CHECK (amount_minor >= 0),
  subtotal_minor bigint NOT NULL,
  user_id uuid NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  settled_at timestamptz,
  PRIMARY KEY (workspace_id, id),
  FOREIGN KEY (workspace_id, sale_id) REFERENCES private.commerce_sales (workspace_id, id) ON DELETE CASCADE
);
CREATE INDEX commerce_returns_sale ON private.commerce_returns (workspace_id, sale_id, created_at);
CREATE INDEX commerce_returns_settled ON private.commerce_returns (workspace_id, settled_at) WHERE status = 'succeeded';

CREATE TABLE private.commerce_return_lines (
  workspace_id text NOT NULL,
  return_id text NOT NULL,
  line_no integer NOT NULL,
  sale_line_no integer NOT NULL,
  inventory_id text NOT NULL,
  quantity numeric NOT NULL CHECK (quantity > 0),
  restock boolean NOT NULL,
  refund_minor bigint NOT NULL,
  subtotal_minor bigint NOT NULL,
  -- the share of the line's frozen cost that comes back with usable goods (0 when damaged)
  cost_minor bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (workspace_id, return_id, line_no),
  FOREIGN KEY (workspace_id, return_id) REFERENCES private.commerce_returns (workspace_id, id) ON DELETE CASCADE
);

-- Money -------------------------------------------------------------------------------------

-- Decimal places of a currency's minor unit.
CREATE FUNCTION private.currency_minor_units(p_currency text) RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE upper(p_currency) WHEN 'JPY' THEN 0 ELSE 2 END $$;

-- Halves upward: the rounding of every amount of a sale.
CREATE FUNCTION private.round_half_up(p_value numeric) RETURNS bigint
LANGUAGE sql IMMUTABLE
AS $$ SELECT floor(p_value + 0.5)::bigint $$;

-- A price of decimal text in major units as minor units (blank reads as 0); null unless it is a
-- plain decimal from 0 to 1,000,000.
CREATE FUNCTION private.price_minor(p_text text, p_currency text) RETURNS bigint
LANGUAGE sql IMMUTABLE
AS $$
  SELECT CASE
    WHEN t = '' THEN 0
    WHEN t ~ '^([0-9]{1,7}(\.[0-9]*)?|\.[0-9]+)$' AND t::numeric <= 1000000
      THEN private.round_half_up(t::numeric * (10 ^ private.currency_minor_units(p_currency))::numeric)
  END
  FROM (SELECT btrim(coalesce(p_text, '')) AS t) AS x
$$;

-- Minor units as decimal text in major units: 1234 USD -> "12.34", -5 -> "-0.05".
CREATE FUNCTION private.minor_text(p_minor bigint, p_currency text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
  SELECT round(p_minor::numeric / (10 ^ private.currency_minor_units(p_currency))::numeric,
               private.currency_minor_units(p_currency))::text
$$;

-- The exact share of an amount that `p_quantity` more of `p_total_quantity` carries after
-- `p_before` went already: partial shares always add up to the amount.
CREATE FUNCTION private.proportional_share(p_amount bigint, p_before numeric, p_quantity numeric,
                                           p_total_quantity numeric) RETURNS bigint
LANGUAGE sql IMMUTABLE
AS $$
  SELECT private.round_half_up(p_amount * (p_before + p_quantity) / p_total_quantity)
       - private.round_half_up(p_amount * p_before / p_total_quantity)
$$;

-- Settings ----------------------------------------------------------------------------------

CREATE FUNCTION private.checkout_settings_json(p_workspace_id text) RETURNS jsonb
LANGUAGE sql STABLE
AS $$
  SELECT coalesce(
    (SELECT jsonb_build_object('mode', s.mode, 'tax_bps', s.tax_bps, 'tax_confirmed', s.tax_confirmed)
     FROM private.checkout_settings s WHERE s.workspace_id = p_workspace_id),
    jsonb_build_object('mode', 'retail', 'tax_bps', 0, 'tax_confirmed', false))
$$;

-- settings: payload {mode, tax_bps}; confirms the checkout settings. Answers the settings.
CREATE FUNCTION private.commerce_settings(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_mode text := private.payload_text(p_payload, 'mode', 'Choose how you sell.');
  v_tax bigint;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'manage_checkout');
  IF v_mode NOT IN ('retail', 'oil-shop', 'general') THEN
    PERFORM private.commerce_refuse('Choose how you sell.');
  END IF;
  v_tax := private.payload_integer(p_payload, 'tax_bps', 'Enter a tax rate between 0 and 100%.');
  IF v_tax < 0 OR v_tax > 10000 THEN
    PERFORM private.commerce_refuse('Enter a tax rate between 0 and 100%.');
  END IF;
  INSERT INTO private.checkout_settings (workspace_id, mode, tax_bps, tax_confirmed)
  VALUES (p_workspace_id, v_mode, v_tax, true)
  ON CONFLICT (workspace_id) DO UPDATE
  SET mode = excluded.mode, tax_bps = excluded.tax_bps, tax_confirmed = true, updated_at = now();
  RETURN private.checkout_settings_json(p_workspace_id);
END
$$;

-- Reading sales -----------------------------------------------------------------------------

CREATE FUNCTION private.commerce_sale_json(s private.commerce_sales) RETURNS jsonb
LANGUAGE sql STABLE
AS $$
  SELECT jsonb_build_object(
    'id', s.id, 'number', s.number, 'customer', s.customer, 'customer_id', s.customer_id,
    'created_at', private.iso_time(s.created_at), 'paid_at', private.iso_time(s.paid_at),
    'status', s.status, 'method', s.method, 'currency', s.currency, 'tax_bps', s.tax_bps,
    'subtotal_minor', s.subtotal_minor, 'tax_minor', s.tax_minor, 'total_minor', s.total_minor,
    'checkout_url', s.checkout_url, 'context', s.context,
    'lines', coalesce((
      SELECT jsonb_agg(jsonb_build_object(
               'inventory_id', l.inventory_id, 'item', l.item, 'size', l.size, 'color', l.color, 'sku', l.sku,
               'barcode', l.barcode, 'unit', l.unit, 'quantity', to_jsonb(trim_scale(l.quantity)),
               'unit_price_minor', l.unit_price_minor, 'subtotal_minor', l.subtotal_minor,
               'tax_minor', l.tax_minor, 'total_minor', l.total_minor) ORDER BY l.line_no)
      FROM private.commerce_sale_lines l WHERE l.workspace_id = s.workspace_id AND l.sale_id = s.id), '[]'::jsonb))
$$;

CREATE FUNCTION private.commerce_return_json(r private.commerce_returns) RETURNS jsonb
LANGUAGE sql STABLE
AS $$
  SELECT jsonb_build_object(
    'id', r.id, 'sale_id', r.sale_id, 'status', r.status, 'amount_minor', r.amount_minor,
    'created_at', private.iso_time(r.created_at),
    'lines', coalesce((
      SELECT jsonb_agg(jsonb_build_object('inventory_id', l.inventory_id, 'quantity', to_jsonb(trim_scale(l.quantity)),
                                          'restock', l.restock, 'refund_minor', l.refund_minor) ORDER BY l.line_no)
      FROM private.commerce_return_lines l WHERE l.workspace_id = r.workspace_id AND l.return_id = r.id), '[]'::jsonb))
$$;

CREATE FUNCTION private.commerce_sale_row(p_workspace_id text, p_id text) RETURNS private.commerce_sales
LANGUAGE sql STABLE
AS $$ SELECT * FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = p_id $$;

-- The records of a module as the page keeps them.
CREATE FUNCTION private.module_rows_json(p_workspace_id text, p_module text) RETURNS jsonb
LANGUAGE sql STABLE
AS $$
  SELECT coalesce(jsonb_agg(private.record_json(r) ORDER BY r.id), '[]'::jsonb)
  FROM public.module_records r WHERE r.workspace_id = p_workspace_id AND r.module_id = p_module
$$;

-- How each job is billed already: "checkout" when a sale that is not cancelled names it, else
-- "invoice" or "work order" when one of those names it.
CREATE FUNCTION private.commerce_job_paths(p_workspace_id text) RETURNS jsonb
LANGUAGE sql STABLE
AS $$
  SELECT coalesce(jsonb_agg(jsonb_build_object('job_id', job_id, 'path', path) ORDER BY job_id), '[]'::jsonb)
  FROM (
    SELECT DISTINCT ON (job_id) job_id, path FROM (
      SELECT s.job_id, 'checkout' AS path, 1 AS rank FROM private.commerce_sales s
      WHERE s.workspace_id = p_workspace_id AND s.job_id <> '' AND s.status <> 'cancelled'
      UNION ALL
      SELECT private.record_text(private.record_data(r.data_json), 'job_id'),
             CASE r.module_id WHEN 'invoices' THEN 'invoice' ELSE 'work order' END,
             CASE r.module_id WHEN 'invoices' THEN 2 ELSE 3 END
      FROM public.module_records r
      WHERE r.workspace_id = p_workspace_id AND r.module_id IN ('invoices', 'work-orders')
    ) AS paths
    WHERE job_id <> ''
    ORDER BY job_id, rank
  ) AS firsts
$$;

-- overview: the page's whole picture of checkout in a business: the catalogue, customers and
-- jobs, how jobs are billed, the latest 100 sales and their returns, the settings, the currency
-- and what the caller may do.
CREATE FUNCTION private.commerce_overview(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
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
    'customers', private.module_rows_json(p_workspace_id, 'contacts'),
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

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('commerce_command', 'overview', 'private.commerce_overview(text, jsonb, text)'),
  ('commerce_command', 'settings', 'private.commerce_settings(text, jsonb, text)');

-- Writing sales ------------------------------------------------------------------------------

-- The name of a customer record: its name, else first and last name, else its company.
CREATE FUNCTION private.contact_name(p_data jsonb) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
  SELECT coalesce(
    nullif(btrim(private.record_text(p_data, 'name')), ''),
    nullif(btrim(concat_ws(' ', nullif(btrim(private.record_text(p_data, 'first_name')), ''),
                                nullif(btrim(private.record_text(p_data, 'last_name')), ''))), ''),
    nullif(btrim(private.record_text(p_data, 'company')), ''),
    'Selected customer')
$$;

-- The read-only row of the Books sheet that a paid sale or a confirmed refund posts, once.
CREATE FUNCTION private.commerce_post_books(p_workspace_id text, p_id text, p_date timestamptz, p_description text,
                                            p_party text, p_category text, p_method text, p_amount_minor bigint,
                                            p_tax_minor bigint, p_currency text, p_memo text, p_source_id text)
RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
  v_now text := private.iso_time(now());
BEGIN
  INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
  VALUES (p_id, p_workspace_id, 'bookkeeping',
          json_build_object('date', to_char(p_date AT TIME ZONE 'UTC', 'YYYY-MM-DD'), 'type', 'Income',
                            'description', p_description, 'party', p_party, 'category', p_category,
                            'account', 'Business Checking', 'payment_method', p_method,
                            'amount', private.minor_text(p_amount_minor, p_currency),
                            'tax', private.minor_text(p_tax_minor, p_currency), 'memo', p_memo, 'cleared', 'No',
                            'source_module', 'retail-sales', 'source_id', p_source_id)::text,
          v_now, v_now)
  ON CONFLICT DO NOTHING;
END
$$;

CREATE FUNCTION private.payment_method_label(p_method text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE p_method WHEN 'card' THEN 'Card' ELSE 'Cash' END $$;

-- A sale becomes paid: its stock leaves (a card sale's reservation is released first) and its
-- Books row is posted. Only a pending sale changes.
CREATE FUNCTION private.commerce_sale_paid(p_workspace_id text, p_sale_id text) RETURNS private.commerce_sales
LANGUAGE plpgsql
AS $$
DECLARE
  v_sale private.commerce_sales;
  v_line private.commerce_sale_lines;
BEGIN
  SELECT * INTO v_sale FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = p_sale_id FOR UPDATE;
  IF v_sale.id IS NULL OR v_sale.status <> 'pending' THEN RETURN v_sale; END IF;
  FOR v_line IN SELECT * FROM private.commerce_sale_lines WHERE workspace_id = p_workspace_id AND sale_id = p_sale_id
                ORDER BY inventory_id, line_no LOOP
    IF v_sale.method = 'card' THEN
      PERFORM private.stock_post(p_workspace_id, v_line.inventory_id, 'Release', v_line.quantity * 1000,
                                 'sale-release:' || p_sale_id || ':' || v_line.line_no, 'Sale ' || v_sale.number,
                                 'Card payment confirmed');
    END IF;
    PERFORM private.stock_post(p_workspace_id, v_line.inventory_id, 'Sale', v_line.quantity * 1000,
                               'sale:' || p_sale_id || ':' || v_line.line_no, 'Sale ' || v_sale.number,
                               'Counter sale');
  END LOOP;
  UPDATE private.commerce_sales SET status = 'paid', paid_at = now(), closed_at = now()
  WHERE workspace_id = p_workspace_id AND id = p_sale_id RETURNING * INTO v_sale;
  PERFORM private.commerce_post_books(p_workspace_id, 'rec_commerce_sale_' || p_sale_id, v_sale.paid_at,
                                      btrim('Sale ' || v_sale.number), v_sale.customer, 'Sales',
                                      private.payment_method_label(v_sale.method), v_sale.total_minor,
                                      v_sale.tax_minor, v_sale.currency, '', p_sale_id);
  RETURN v_sale;
END
$$;

-- An unpaid card sale is cancelled: its reserved stock is released.
CREATE FUNCTION private.commerce_sale_cancelled(p_workspace_id text, p_sale_id text) RETURNS private.commerce_sales
LANGUAGE plpgsql
AS $$
DECLARE
  v_sale private.commerce_sales;
  v_line private.commerce_sale_lines;
BEGIN
  SELECT * INTO v_sale FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = p_sale_id FOR UPDATE;
  IF v_sale.id IS NULL OR v_sale.status <> 'pending' THEN RETURN v_sale; END IF;
  FOR v_line IN SELECT * FROM private.commerce_sale_lines WHERE workspace_id = p_workspace_id AND sale_id = p_sale_id
                ORDER BY inventory_id, line_no LOOP
    PERFORM private.stock_post(p_workspace_id, v_line.inventory_id, 'Release', v_line.quantity * 1000,
                               'sale-release:' || p_sale_id || ':' || v_line.line_no, 'Sale ' || v_sale.number,
                               'Unpaid sale cancelled');
  END LOOP;
  UPDATE private.commerce_sales SET status = 'cancelled', closed_at = now()
  WHERE workspace_id = p_workspace_id AND id = p_sale_id RETURNING * INTO v_sale;
  RETURN v_sale;
END
$$;

-- sale: payload {id, method, customer_id, context, lines [{inventory_id, quantity, expected_price}],
-- expected_total}. The totals are worked out here from the catalogue's current prices and the
-- confirmed tax rate; a cart priced on other figures is refused and changes nothing. A sale id
-- that was posted answers that sale as it stands.
CREATE FUNCTION private.commerce_sale(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'This sale could not be read. Keep this draft and refresh checkout.';
  v_stale constant text := 'Prices or the tax rate changed since this cart was priced. Review the cart total, then take payment again.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_method text := private.payload_text(p_payload, 'method', v_invalid);
  v_customer_id text := private.payload_text(p_payload, 'customer_id', v_invalid);
  v_context jsonb := coalesce(nullif(p_payload -> 'context', 'null'::jsonb), '{}'::jsonb);
  v_lines jsonb := p_payload -> 'lines';
  v_expected_total bigint;
  v_settings private.checkout_settings;
  v_currency text := private.workspace_currency(p_workspace_id);
  v_customer text := '';
  v_contact public.module_records;
  v_line jsonb;
  v_no integer := 0;
  v_quantity numeric;
  v_item public.module_records;
  v_data jsonb;
  v_price bigint;
  v_expected_price bigint;
  v_cost bigint;
  v_subtotal bigint;
  v_tax bigint;
  v_sum_subtotal bigint := 0;
  v_sum_tax bigint := 0;
  v_available numeric;
  v_number bigint;
  v_sale private.commerce_sales;
  v_key text;
  -- thousandths taken so far by this sale's lines, per product
  v_taken jsonb := '{}'::jsonb;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'sell');
  IF v_method NOT IN ('cash', 'card') THEN PERFORM private.commerce_refuse('Choose cash or card.'); END IF;
  IF jsonb_typeof(v_context) <> 'object' THEN PERFORM private.commerce_refuse(v_invalid); END IF;
  FOR v_key IN SELECT key FROM jsonb_each(v_context)
               WHERE key NOT IN ('vehicle', 'mileage', 'job_id', 'exchange_sale_id', 'exchange_return_id')
                  OR jsonb_typeof(value) NOT IN ('string', 'null') OR length(value #>> '{}') > 200 LOOP
    PERFORM private.commerce_refuse(v_invalid);
  END LOOP;
  v_context := jsonb_strip_nulls(v_context);
  IF v_lines IS NULL OR jsonb_typeof(v_lines) <> 'array' OR jsonb_array_length(v_lines) = 0 THEN
    PERFORM private.commerce_refuse('Your cart is empty. Scan or choose a product.');
  END IF;
  IF jsonb_array_length(v_lines) > 500 THEN
    PERFORM private.commerce_refuse('Split this cart into sales of at most 500 lines.');
  END IF;
  v_expected_total := private.payload_integer(p_payload, 'expected_total', v_invalid);

  IF private.ledger_claim('commerce_command', v_id, 'sale', p_workspace_id, p_payload) IS NOT NULL THEN
    RETURN private.commerce_sale_json(private.commerce_sale_row(p_workspace_id, v_id));
  END IF;

  SELECT * INTO v_settings FROM private.checkout_settings WHERE workspace_id = p_workspace_id FOR UPDATE;
  IF v_settings.workspace_id IS NULL OR NOT v_settings.tax_confirmed THEN
    PERFORM private.commerce_conflict('Confirm your checkout settings first.');
  END IF;
  IF v_method = 'card' AND NOT EXISTS (
    SELECT 1 FROM private.integration_connections c
    WHERE c.workspace_id = p_workspace_id AND c.provider = 'stripe' AND c.status = 'connected') THEN
    PERFORM private.commerce_conflict('Connect Stripe first.');
  END IF;
  IF v_customer_id <> '' THEN
    SELECT * INTO v_contact FROM public.module_records
    WHERE workspace_id = p_workspace_id AND id = v_customer_id AND module_id = 'contacts';
    IF v_contact.id IS NULL THEN
      PERFORM private.commerce_conflict('This customer is no longer in this business. Choose the customer again.');
    END IF;
    v_customer := private.contact_name(private.record_data(v_contact.data_json));
  END IF;
  IF coalesce(v_context ->> 'exchange_sale_id', '') <> '' AND NOT EXISTS (
    SELECT 1 FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = v_context ->> 'exchange_sale_id') THEN
    PERFORM private.commerce_conflict('The original sale of this exchange was not found.');
  END IF;

  -- The products are locked in one order, so that sales of the same products wait for each other
  -- instead of deadlocking.
  PERFORM 1 FROM public.module_records
  WHERE workspace_id = p_workspace_id AND module_id = 'inventory'
    AND id IN (SELECT l ->> 'inventory_id' FROM jsonb_array_elements(v_lines) AS l WHERE jsonb_typeof(l) = 'object')
  ORDER BY id FOR UPDATE;

  UPDATE private.checkout_settings SET next_sale_number = next_sale_number + 1
  WHERE workspace_id = p_workspace_id RETURNING next_sale_number - 1 INTO v_number;
  INSERT INTO private.commerce_sales (workspace_id, id, number, customer_id, customer, method, status, currency,
                                      tax_bps, subtotal_minor, tax_minor, total_minor, context, job_id,
                                      exchange_sale_id, user_id)
  VALUES (p_workspace_id, v_id, 'S-' || lpad(v_number::text, 5, '0'), v_customer_id, v_customer, v_method, 'pending',
          v_currency, v_settings.tax_bps, 0, 0, 0, v_context, coalesce(v_context ->> 'job_id', ''),
          coalesce(v_context ->> 'exchange_sale_id', ''), auth.uid());

  FOR v_line IN SELECT value FROM jsonb_array_elements(v_lines) LOOP
    v_no := v_no + 1;
    IF jsonb_typeof(v_line) <> 'object' OR jsonb_typeof(v_line -> 'inventory_id') <> 'string'
       OR coalesce(jsonb_typeof(v_line -> 'expected_price'), 'string') NOT IN ('string', 'null') THEN
      PERFORM private.commerce_refuse(v_invalid);
    END IF;
    v_quantity := private.payload_thousandths(v_line -> 'quantity');
    IF v_quantity IS NULL OR v_quantity <= 0 OR v_quantity > 1000000000 THEN
      PERFORM private.commerce_refuse('Use a positive quantity with up to three decimal places.');
    END IF;
    SELECT * INTO v_item FROM public.module_records
    WHERE workspace_id = p_workspace_id AND id = v_line ->> 'inventory_id' AND module_id = 'inventory';
    IF v_item.id IS NULL THEN
      PERFORM private.commerce_conflict('A product is no longer available. Refresh and remove it from this cart.');
    END IF;
    v_data := private.record_data(v_item.data_json);
    IF private.item_unit(v_data) = 'each' AND v_quantity % 1000 <> 0 THEN
      PERFORM private.commerce_refuse(format('%s is sold in whole units.', private.record_text(v_data, 'item')));
    END IF;
    v_price := private.price_minor(private.record_text(v_data, 'price'), v_currency);
    IF v_price IS NULL THEN
      PERFORM private.commerce_conflict(format('%s has no valid price. Fix it in Products before selling it.',
                                               private.record_text(v_data, 'item')));
    END IF;
    v_expected_price := private.price_minor(coalesce(v_line ->> 'expected_price', ''), v_currency);
    IF v_expected_price IS DISTINCT FROM v_price THEN
      PERFORM private.commerce_conflict(v_stale);
    END IF;
    v_cost := private.price_minor(nullif(btrim(private.record_text(v_data, 'cost')), ''), v_currency);
    IF btrim(private.record_text(v_data, 'cost')) = '' THEN v_cost := NULL; END IF;
    v_subtotal := private.round_half_up(v_quantity * v_price / 1000);
    v_tax := private.round_half_up(v_subtotal::numeric * v_settings.tax_bps / 10000);
    v_sum_subtotal := v_sum_subtotal + v_subtotal;
    v_sum_tax := v_sum_tax + v_tax;
    -- Stock this line may take: what is on hand, not reserved by other sales and not taken by
    -- an earlier line of this sale.
    v_available := greatest(0, private.stock_thousandths(private.record_text(v_data, 'on_hand'))
                               - greatest(0, private.stock_thousandths(private.record_text(v_data, 'reserved')))
                               - coalesce((v_taken ->> v_item.id)::numeric, 0));
    -- (a card line's reservation below shows in the next line's figures already)
    IF v_method = 'cash' THEN
      v_taken := v_taken || jsonb_build_object(v_item.id, coalesce((v_taken ->> v_item.id)::numeric, 0) + v_quantity);
    END IF;
    IF v_quantity > v_available THEN
      PERFORM private.commerce_conflict(format('Only %s %s of %s are available.', private.stock_text(v_available),
                                               private.item_unit(v_data), private.record_text(v_data, 'item')));
    END IF;
    INSERT INTO private.commerce_sale_lines (workspace_id, sale_id, line_no, inventory_id, item, size, color, sku,
                                             barcode, unit, quantity, unit_price_minor, subtotal_minor, tax_minor,
                                             total_minor, unit_cost_minor)
    VALUES (p_workspace_id, v_id, v_no, v_item.id, private.record_text(v_data, 'item'),
            private.record_text(v_data, 'size'), private.record_text(v_data, 'color'),
            private.record_text(v_data, 'sku'), private.record_text(v_data, 'barcode'), private.item_unit(v_data),
            v_quantity / 1000, v_price, v_subtotal, v_tax, v_subtotal + v_tax, v_cost);
    -- Card sales hold their stock until the payment is confirmed or the sale cancelled.
    IF v_method = 'card' THEN
      PERFORM private.stock_post(p_workspace_id, v_item.id, 'Reserve', v_quantity, 'sale-reserve:' || v_id || ':' || v_no,
                                 'Sale S-' || lpad(v_number::text, 5, '0'), 'Awaiting card payment');
    END IF;
  END LOOP;
  IF v_sum_subtotal + v_sum_tax <> v_expected_total THEN
    PERFORM private.commerce_conflict(v_stale);
  END IF;
  UPDATE private.commerce_sales SET subtotal_minor = v_sum_subtotal, tax_minor = v_sum_tax,
                                    total_minor = v_sum_subtotal + v_sum_tax
  WHERE workspace_id = p_workspace_id AND id = v_id RETURNING * INTO v_sale;
  IF v_method = 'cash' THEN
    v_sale := private.commerce_sale_paid(p_workspace_id, v_id);
  END IF;
  PERFORM private.commerce_settle_posted('commerce_command', v_id, 'sale');
  RETURN private.commerce_sale_json(v_sale);
END
$$;

-- sale_lookup: payload {id}; the sale, or {missing: true} when no sale with that id was posted.
CREATE FUNCTION private.commerce_sale_lookup(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_sale private.commerce_sales := private.commerce_sale_row(
    p_workspace_id, private.payload_text(p_payload, 'id', 'The sale id is not valid.'));
BEGIN
  IF v_sale.id IS NULL THEN RETURN jsonb_build_object('missing', true); END IF;
  RETURN private.commerce_sale_json(v_sale);
END
$$;

-- A sale of the business by the id of a payload, else the refusal.
CREATE FUNCTION private.commerce_sale_requested(p_workspace_id text, p_id text) RETURNS private.commerce_sales
LANGUAGE plpgsql
AS $$
DECLARE
  v_sale private.commerce_sales := private.commerce_sale_row(p_workspace_id, p_id);
BEGIN
  IF v_sale.id IS NULL THEN
    PERFORM private.commerce_refuse('This sale was not found. Refresh checkout.');
  END IF;
  RETURN v_sale;
END
$$;

-- sale_detail: payload {id}; {sale, returns, exchanges} (exchanges: the replacement sales).
CREATE FUNCTION private.commerce_sale_detail(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_sale private.commerce_sales := private.commerce_sale_requested(
    p_workspace_id, private.payload_text(p_payload, 'id', 'The sale id is not valid.'));
BEGIN
  RETURN jsonb_build_object(
    'sale', private.commerce_sale_json(v_sale),
    'returns', coalesce((SELECT jsonb_agg(private.commerce_return_json(r) ORDER BY r.created_at, r.id)
                         FROM private.commerce_returns r WHERE r.workspace_id = p_workspace_id AND r.sale_id = v_sale.id),
                        '[]'::jsonb),
    'exchanges', coalesce((SELECT jsonb_agg(private.commerce_sale_json(s) ORDER BY s.created_at, s.id)
                           FROM private.commerce_sales s
                           WHERE s.workspace_id = p_workspace_id AND s.exchange_sale_id = v_sale.id), '[]'::jsonb));
END
$$;

-- find_sales: payload {query}; {sales}: up to 100 sales, newest first, whose number, customer,
-- vehicle or a line's item, size, color, SKU or barcode holds the query (every sale when it is
-- blank).
CREATE FUNCTION private.commerce_find_sales(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_query text := btrim(private.payload_text(p_payload, 'query', 'Enter the text to search for.'));
  v_pattern text;
BEGIN
  IF length(v_query) > 200 THEN PERFORM private.commerce_refuse('Search with at most 200 characters.'); END IF;
  v_pattern := '%' || replace(replace(replace(lower(v_query), '\', '\\'), '%', '\%'), '_', '\_') || '%';
  RETURN jsonb_build_object('sales', coalesce((
    SELECT jsonb_agg(private.commerce_sale_json(s) ORDER BY s.created_at DESC, s.id)
    FROM (SELECT * FROM private.commerce_sales x
          WHERE x.workspace_id = p_workspace_id
            AND (v_query = '' OR lower(x.number) LIKE v_pattern OR lower(x.customer) LIKE v_pattern
                 OR lower(coalesce(x.context ->> 'vehicle', '')) LIKE v_pattern
                 OR EXISTS (SELECT 1 FROM private.commerce_sale_lines l
                            WHERE l.workspace_id = x.workspace_id AND l.sale_id = x.id
                              AND lower(concat_ws(' ', l.item, l.size, l.color, l.sku, l.barcode)) LIKE v_pattern))
          ORDER BY x.created_at DESC, x.id LIMIT 100) AS s), '[]'::jsonb));
END
$$;

-- Returns ------------------------------------------------------------------------------------

-- A return's refund is confirmed: usable goods go back to stock, the sale is "refunded" once
-- everything it sold came back, and the refund's Books row is posted. Only a pending return
-- changes.
CREATE FUNCTION private.commerce_return_succeeded(p_workspace_id text, p_return_id text) RETURNS private.commerce_returns
LANGUAGE plpgsql
AS $$
DECLARE
  v_return private.commerce_returns;
  v_sale private.commerce_sales;
  v_line private.commerce_return_lines;
  v_tax bigint;
BEGIN
  SELECT * INTO v_return FROM private.commerce_returns WHERE workspace_id = p_workspace_id AND id = p_return_id FOR UPDATE;
  IF v_return.id IS NULL OR v_return.status <> 'pending' THEN RETURN v_return; END IF;
  SELECT * INTO v_sale FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = v_return.sale_id FOR UPDATE;
  FOR v_line IN SELECT * FROM private.commerce_return_lines
                WHERE workspace_id = p_workspace_id AND return_id = p_return_id AND restock
                ORDER BY inventory_id, line_no LOOP
    PERFORM private.stock_post(p_workspace_id, v_line.inventory_id, 'Return', v_line.quantity * 1000,
                               'sale-return:' || p_return_id || ':' || v_line.line_no, 'Sale ' || v_sale.number,
                               'Returned by the customer');
  END LOOP;
  UPDATE private.commerce_returns SET status = 'succeeded', settled_at = now()
  WHERE workspace_id = p_workspace_id AND id = p_return_id RETURNING * INTO v_return;
  IF NOT EXISTS (
    SELECT 1 FROM private.commerce_sale_lines sl
    WHERE sl.workspace_id = p_workspace_id AND sl.sale_id = v_sale.id
      AND sl.quantity > coalesce((SELECT sum(rl.quantity) FROM private.commerce_return_lines rl
                                  JOIN private.commerce_returns r ON r.workspace_id = rl.workspace_id AND r.id = rl.return_id
                                  WHERE r.workspace_id = p_workspace_id AND r.sale_id = v_sale.id
                                    AND r.status = 'succeeded' AND rl.sale_line_no = sl.line_no), 0)) THEN
    UPDATE private.commerce_sales SET status = 'refunded' WHERE workspace_id = p_workspace_id AND id = v_sale.id;
  END IF;
  v_tax := v_return.amount_minor - v_return.subtotal_minor;
  PERFORM private.commerce_post_books(p_workspace_id, 'rec_commerce_refund_' || p_return_id, v_return.settled_at,
                                      btrim('Refund of sale ' || v_sale.number), v_sale.customer, 'Refunds',
                                      private.payment_method_label(v_sale.method), -v_return.amount_minor, -v_tax,
                                      v_sale.currency, '', v_sale.id);
  RETURN v_return;
END
$$;

-- The quantity of a sale line that returns took back or may still take back (all but failed ones).
CREATE FUNCTION private.commerce_line_returned(p_workspace_id text, p_sale_id text, p_line_no integer) RETURNS numeric
LANGUAGE sql STABLE
AS $$
  SELECT coalesce(sum(rl.quantity), 0)
  FROM private.commerce_returns r
  JOIN private.commerce_return_lines rl ON rl.workspace_id = r.workspace_id AND rl.return_id = r.id
  WHERE r.workspace_id = p_workspace_id AND r.sale_id = p_sale_id AND r.status <> 'failed' AND rl.sale_line_no = p_line_no
$$;

-- return: payload {id, sale_id, lines [{inventory_id, quantity, restock}]}. Each line refunds its
-- exact share of the sale line's total: with T the line total, Q its quantity, S the quantity
-- returned before (returns that did not fail) and q this one, round(T*(S+q)/Q) - round(T*S/Q).
-- A cash sale's return is refunded at once; a card sale's stays pending until the payment
-- provider confirms its refund. A return id that was posted answers that return as it stands.
CREATE FUNCTION private.commerce_return(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_invalid constant text := 'This return could not be read. Retry this saved return or reopen the receipt.';
  v_id text := private.commerce_request_id(p_payload, v_invalid);
  v_sale_id text := private.payload_text(p_payload, 'sale_id', v_invalid);
  v_lines jsonb := p_payload -> 'lines';
  v_sale private.commerce_sales;
  v_return private.commerce_returns;
  v_line jsonb;
  v_no integer := 0;
  v_quantity numeric;
  v_sale_line private.commerce_sale_lines;
  v_before numeric;
  v_refund bigint;
  v_subtotal bigint;
  v_cost bigint;
  v_sum_refund bigint := 0;
  v_sum_subtotal bigint := 0;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'manage_checkout');
  IF v_lines IS NULL OR jsonb_typeof(v_lines) <> 'array' OR jsonb_array_length(v_lines) = 0 THEN
    PERFORM private.commerce_refuse('Choose at least one item to return.');
  END IF;
  IF jsonb_array_length(v_lines) > 500 THEN PERFORM private.commerce_refuse(v_invalid); END IF;
  IF private.ledger_claim('commerce_command', v_id, 'return', p_workspace_id, p_payload) IS NOT NULL THEN
    SELECT * INTO v_return FROM private.commerce_returns WHERE workspace_id = p_workspace_id AND id = v_id;
    RETURN private.commerce_return_json(v_return);
  END IF;
  SELECT * INTO v_sale FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = v_sale_id FOR UPDATE;
  IF v_sale.id IS NULL THEN
    PERFORM private.commerce_refuse('This sale was not found. Refresh checkout.');
  END IF;
  IF v_sale.status <> 'paid' THEN
    PERFORM private.commerce_conflict(CASE v_sale.status
      WHEN 'refunded' THEN 'Everything on this sale was returned already.'
      ELSE 'Only a paid sale can take a return.' END);
  END IF;
  INSERT INTO private.commerce_returns (workspace_id, id, sale_id, status, amount_minor, subtotal_minor, user_id)
  VALUES (p_workspace_id, v_id, v_sale.id, 'pending', 0, 0, auth.uid());

  FOR v_line IN SELECT value FROM jsonb_array_elements(v_lines) LOOP
    v_no := v_no + 1;
    IF jsonb_typeof(v_line) <> 'object' OR jsonb_typeof(v_line -> 'inventory_id') <> 'string'
       OR coalesce(jsonb_typeof(v_line -> 'restock'), 'boolean') <> 'boolean' THEN
      PERFORM private.commerce_refuse(v_invalid);
    END IF;
    v_quantity := private.payload_thousandths(v_line -> 'quantity');
    IF v_quantity IS NULL OR v_quantity <= 0 THEN
      PERFORM private.commerce_refuse('Use a positive quantity with up to three decimal places.');
    END IF;
    v_quantity := v_quantity / 1000;
    -- The sale line of the product that still has this much to return, the first such one.
    SELECT * INTO v_sale_line FROM private.commerce_sale_lines sl
    WHERE sl.workspace_id = p_workspace_id AND sl.sale_id = v_sale.id AND sl.inventory_id = v_line ->> 'inventory_id'
      AND sl.quantity - private.commerce_line_returned(p_workspace_id, v_sale.id, sl.line_no) >= v_quantity
    ORDER BY sl.line_no LIMIT 1;
    v_before := private.commerce_line_returned(p_workspace_id, v_sale.id, v_sale_line.line_no);
    IF v_sale_line.line_no IS NULL THEN
      IF NOT EXISTS (SELECT 1 FROM private.commerce_sale_lines
                     WHERE workspace_id = p_workspace_id AND sale_id = v_sale.id AND inventory_id = v_line ->> 'inventory_id') THEN
        PERFORM private.commerce_refuse('This item is not on the sale.');
      END IF;
      PERFORM private.commerce_conflict('Return at most the quantity that remains on the sale.');
    END IF;
    IF v_sale_line.unit = 'each' AND v_quantity <> trunc(v_quantity) THEN
      PERFORM private.commerce_refuse(format('%s is sold in whole units.', v_sale_line.item));
    END IF;
    v_refund := private.proportional_share(v_sale_line.total_minor, v_before, v_quantity, v_sale_line.quantity);
    v_subtotal := private.proportional_share(v_sale_line.subtotal_minor, v_before, v_quantity, v_sale_line.quantity);
    v_cost := CASE WHEN coalesce((v_line -> 'restock')::boolean, false) AND v_sale_line.unit_cost_minor IS NOT NULL
                   THEN private.proportional_share(private.round_half_up(v_sale_line.unit_cost_minor * v_sale_line.quantity),
                                                   v_before, v_quantity, v_sale_line.quantity)
                   ELSE 0 END;
    INSERT INTO private.commerce_return_lines (workspace_id, return_id, line_no, sale_line_no, inventory_id, quantity,
                                               restock, refund_minor, subtotal_minor, cost_minor)
    VALUES (p_workspace_id, v_id, v_no, v_sale_line.line_no, v_sale_line.inventory_id, v_quantity,
            coalesce((v_line -> 'restock')::boolean, false), v_refund, v_subtotal, v_cost);
    v_sum_refund := v_sum_refund + v_refund;
    v_sum_subtotal := v_sum_subtotal + v_subtotal;
  END LOOP;
  UPDATE private.commerce_returns SET amount_minor = v_sum_refund, subtotal_minor = v_sum_subtotal
  WHERE workspace_id = p_workspace_id AND id = v_id RETURNING * INTO v_return;
  IF v_sale.method = 'cash' THEN
    v_return := private.commerce_return_succeeded(p_workspace_id, v_id);
  END IF;
  PERFORM private.commerce_settle_posted('commerce_command', v_id, 'return');
  RETURN private.commerce_return_json(v_return);
END
$$;

-- Shop report -------------------------------------------------------------------------------

-- shop_report: payload {from, to} (ISO times). Per currency, over sales paid and refunds
-- confirmed in [from, to): sales and returns before tax, what was collected and refunded with
-- tax, the frozen cost of what left for good, the lines sold without a cost, and the gross
-- margin (null while a cost is missing).
CREATE FUNCTION private.commerce_shop_report(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_refusal constant text := 'Choose the period of the report.';
  v_from timestamptz;
  v_to timestamptz;
BEGIN
  IF private.payload_text(p_payload, 'from', v_refusal) !~ '^\d{4}-\d{2}-\d{2}T'
     OR private.payload_text(p_payload, 'to', v_refusal) !~ '^\d{4}-\d{2}-\d{2}T' THEN
    PERFORM private.commerce_refuse(v_refusal);
  END IF;
  BEGIN
    v_from := private.payload_text(p_payload, 'from', v_refusal)::timestamptz;
    v_to := private.payload_text(p_payload, 'to', v_refusal)::timestamptz;
  EXCEPTION WHEN invalid_datetime_format OR datetime_field_overflow THEN
    PERFORM private.commerce_refuse(v_refusal);
  END;
  IF v_from IS NULL OR v_to IS NULL OR v_from > v_to THEN PERFORM private.commerce_refuse(v_refusal); END IF;
  RETURN jsonb_build_object('currencies', coalesce((
    SELECT jsonb_agg(jsonb_build_object(
             'currency', currency, 'sales_minor', sales, 'refunds_minor', refunds, 'net_sales_minor', sales - refunds,
             'collected_minor', collected, 'refunded_minor', refunded, 'known_cost_minor', cost - cost_back,
             'missing_cost_lines', missing,
             'gross_margin_minor', CASE WHEN missing = 0 THEN (sales - refunds) - (cost - cost_back) END)
           ORDER BY currency)
    FROM (
      SELECT currency, sum(sales)::bigint AS sales, sum(refunds)::bigint AS refunds, sum(collected)::bigint AS collected,
             sum(refunded)::bigint AS refunded, sum(cost)::bigint AS cost, sum(cost_back)::bigint AS cost_back,
             sum(missing)::bigint AS missing
      FROM (
        SELECT s.currency, s.subtotal_minor AS sales, 0 AS refunds, s.total_minor AS collected, 0 AS refunded,
               coalesce((SELECT sum(private.round_half_up(l.unit_cost_minor * l.quantity)) FROM private.commerce_sale_lines l
                         WHERE l.workspace_id = s.workspace_id AND l.sale_id = s.id AND l.unit_cost_minor IS NOT NULL), 0) AS cost,
               0 AS cost_back,
               (SELECT count(*) FROM private.commerce_sale_lines l
                WHERE l.workspace_id = s.workspace_id AND l.sale_id = s.id AND l.unit_cost_minor IS NULL) AS missing
        FROM private.commerce_sales s
        WHERE s.workspace_id = p_workspace_id AND s.paid_at >= v_from AND s.paid_at < v_to
        UNION ALL
        SELECT s.currency, 0, r.subtotal_minor, 0, r.amount_minor, 0,
               coalesce((SELECT sum(rl.cost_minor) FROM private.commerce_return_lines rl
                         WHERE rl.workspace_id = r.workspace_id AND rl.return_id = r.id), 0), 0
        FROM private.commerce_returns r
        JOIN private.commerce_sales s ON s.workspace_id = r.workspace_id AND s.id = r.sale_id
        WHERE r.workspace_id = p_workspace_id AND r.status = 'succeeded' AND r.settled_at >= v_from AND r.settled_at < v_to
      ) AS movements
      GROUP BY currency
    ) AS totals), '[]'::jsonb));
END
$$;

-- A job is billed through checkout while a sale that is not cancelled names it.
CREATE OR REPLACE FUNCTION private.commerce_job_billing(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_job text := private.payload_text(p_payload, 'job_id', 'The job is not valid.');
BEGIN
  IF v_job <> '' AND (
    EXISTS (SELECT 1 FROM private.commerce_sales s
            WHERE s.workspace_id = p_workspace_id AND s.job_id = v_job AND s.status <> 'cancelled')
    OR EXISTS (
    SELECT 1 FROM public.module_records r
    WHERE r.workspace_id = p_workspace_id AND r.module_id = 'retail-sales'
      AND private.record_text(private.record_data(r.data_json), 'job_id') = v_job
      AND lower(private.record_text(private.record_data(r.data_json), 'status')) <> 'cancelled')) THEN
    RETURN jsonb_build_object('path', 'checkout');
  END IF;
  RETURN jsonb_build_object('path', 'none');
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('commerce_command', 'sale', 'private.commerce_sale(text, jsonb, text)'),
  ('commerce_command', 'sale_lookup', 'private.commerce_sale_lookup(text, jsonb, text)'),
  ('commerce_command', 'sale_detail', 'private.commerce_sale_detail(text, jsonb, text)'),
  ('commerce_command', 'find_sales', 'private.commerce_find_sales(text, jsonb, text)'),
  ('commerce_command', 'return', 'private.commerce_return(text, jsonb, text)'),
  ('commerce_command', 'shop_report', 'private.commerce_shop_report(text, jsonb, text)');

-- The rows a sale or refund posted to the Books sheet are read-only: an upload keeps them as
-- they were.
CREATE FUNCTION private.keep_posted_books_rows() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
  IF current_user = 'ostrabel_user' AND OLD.id LIKE 'rec\_commerce\_%' THEN
    NEW.data_json := OLD.data_json;
    NEW.module_id := OLD.module_id;
    NEW.workspace_id := OLD.workspace_id;
  END IF;
  RETURN NEW;
END
$$;
CREATE TRIGGER module_records_posted_books BEFORE UPDATE ON public.module_records
FOR EACH ROW EXECUTE FUNCTION private.keep_posted_books_rows();

-- Card payments --------------------------------------------------------------------------------
-- The steps of a card payment that the `commerce-api` function takes around its calls to the
-- payment provider. They run as the role of that function (never through the page's procedures):
-- the provider's word, checked by that function, is what marks a sale paid or a refund done.

-- The business's card connection: {status, test_mode} ({status: null} without one).
CREATE FUNCTION private.card_connection(p_workspace_id text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'read');
  RETURN coalesce((SELECT jsonb_build_object('status', c.status, 'test_mode', c.test_mode)
                   FROM private.integration_connections c WHERE c.workspace_id = p_workspace_id AND c.provider = 'stripe'),
                  jsonb_build_object('status', NULL, 'test_mode', false));
END
$$;

-- A card sale the caller may act on with the given right: {sale, session}.
CREATE FUNCTION private.card_sale(p_workspace_id text, p_sale_id text, p_right text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_sale private.commerce_sales;
BEGIN
  IF auth.uid() IS NULL THEN RAISE EXCEPTION 'Sign in to continue.' USING ERRCODE = '42501'; END IF;
  PERFORM private.commerce_require(p_workspace_id, 'read');
  PERFORM private.commerce_require(p_workspace_id, p_right);
  v_sale := private.commerce_sale_requested(p_workspace_id, coalesce(p_sale_id, ''));
  IF v_sale.method <> 'card' THEN PERFORM private.commerce_refuse('This sale was not paid by card.'); END IF;
  RETURN jsonb_build_object('sale', private.commerce_sale_json(v_sale), 'session', v_sale.checkout_session);
END
$$;

-- Keeps the payment page the provider opened for a pending card sale, unless another one was
-- kept since `p_previous` was read. Answers the sale and whether this page was kept.
CREATE FUNCTION private.card_session_started(p_workspace_id text, p_sale_id text, p_previous text, p_session text,
                                             p_url text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_sale private.commerce_sales;
  v_kept boolean := false;
BEGIN
  SELECT * INTO v_sale FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = p_sale_id FOR UPDATE;
  IF v_sale.status = 'pending' AND v_sale.checkout_session IS NOT DISTINCT FROM p_previous THEN
    UPDATE private.commerce_sales SET checkout_session = p_session, checkout_url = p_url
    WHERE workspace_id = p_workspace_id AND id = p_sale_id RETURNING * INTO v_sale;
    v_kept := true;
  END IF;
  RETURN jsonb_build_object('sale', private.commerce_sale_json(v_sale), 'kept', v_kept);
END
$$;

-- What the provider says of a payment page: "paid" marks its sale paid (once, and only for the
-- sale's own amount and currency); "declined" or "expired" closes the page so that a new one can
-- be made. Answers the sale, or null for a page no sale knows.
CREATE FUNCTION private.card_session_outcome(p_session text, p_status text, p_amount_minor bigint, p_currency text)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_sale private.commerce_sales;
BEGIN
  SELECT * INTO v_sale FROM private.commerce_sales WHERE checkout_session = p_session FOR UPDATE;
  IF v_sale.id IS NULL THEN RETURN NULL; END IF;
  IF p_status = 'paid' AND v_sale.status = 'pending' THEN
    IF p_amount_minor IS DISTINCT FROM v_sale.total_minor OR upper(coalesce(p_currency, '')) <> v_sale.currency THEN
      PERFORM private.commerce_conflict('The payment does not match this sale. Check it with your payment provider.');
    END IF;
    v_sale := private.commerce_sale_paid(v_sale.workspace_id, v_sale.id);
  ELSIF p_status IN ('declined', 'expired') AND v_sale.status = 'pending' THEN
    UPDATE private.commerce_sales SET checkout_session = NULL, checkout_url = NULL
    WHERE workspace_id = v_sale.workspace_id AND id = v_sale.id RETURNING * INTO v_sale;
  END IF;
  RETURN private.commerce_sale_json(v_sale);
END
$$;

-- Cancels an unpaid card sale whose payment page was closed; its stock is released.
CREATE FUNCTION private.card_sale_cancel(p_workspace_id text, p_sale_id text, p_session text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_sale private.commerce_sales;
BEGIN
  SELECT * INTO v_sale FROM private.commerce_sales WHERE workspace_id = p_workspace_id AND id = p_sale_id FOR UPDATE;
  IF v_sale.status = 'pending' AND v_sale.checkout_session IS DISTINCT FROM p_session THEN
    PERFORM private.commerce_conflict('A new payment link was made for this sale meanwhile. Check payment, then cancel again.');
  END IF;
  RETURN private.commerce_sale_json(private.commerce_sale_cancelled(p_workspace_id, p_sale_id));
END
$$;

-- A return of a card sale whose refund the caller may confirm: {sale, return, session}.
CREATE FUNCTION private.card_refund_target(p_workspace_id text, p_sale_id text, p_return_id text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_target jsonb := private.card_sale(p_workspace_id, p_sale_id, 'manage_checkout');
  v_return private.commerce_returns;
BEGIN
  SELECT * INTO v_return FROM private.commerce_returns
  WHERE workspace_id = p_workspace_id AND id = coalesce(p_return_id, '') AND sale_id = p_sale_id;
  IF v_return.id IS NULL THEN PERFORM private.commerce_refuse('This return was not found. Reopen the receipt.'); END IF;
  RETURN v_target || jsonb_build_object('return', private.commerce_return_json(v_return));
END
$$;

-- What the provider says of a refund: "succeeded" confirms the return (restock, Books row),
-- "failed" marks it failed so its quantities may be returned again. Answers {sale, return}.
CREATE FUNCTION private.card_refund_outcome(p_workspace_id text, p_return_id text, p_status text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_return private.commerce_returns;
BEGIN
  IF p_status = 'succeeded' THEN
    v_return := private.commerce_return_succeeded(p_workspace_id, p_return_id);
  ELSE
    UPDATE private.commerce_returns SET status = 'failed', settled_at = now()
    WHERE workspace_id = p_workspace_id AND id = p_return_id AND status = 'pending';
    SELECT * INTO v_return FROM private.commerce_returns WHERE workspace_id = p_workspace_id AND id = p_return_id;
  END IF;
  RETURN jsonb_build_object('sale', private.commerce_sale_json(private.commerce_sale_row(p_workspace_id, v_return.sale_id)),
                            'return', private.commerce_return_json(v_return));
END
$$;

REVOKE EXECUTE ON FUNCTION private.card_connection(text), private.card_sale(text, text, text),
  private.card_session_started(text, text, text, text, text), private.card_session_outcome(text, text, bigint, text),
  private.card_sale_cancel(text, text, text), private.card_refund_target(text, text, text),
  private.card_refund_outcome(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION private.card_connection(text), private.card_sale(text, text, text),
  private.card_session_started(text, text, text, text, text), private.card_session_outcome(text, text, bigint, text),
  private.card_sale_cancel(text, text, text), private.card_refund_target(text, text, text),
  private.card_refund_outcome(text, text, text) TO ostrabel_team;
