-- Supplier bills: the supplier's invoices of a purchase order and what happened to them
-- elsewhere (payments made, credit notes issued, refunds received, credit applied from one bill
-- to another), each correctable by a reversal, and the voiding of a bill. Nothing here moves money
-- or stock. Amounts are whole minor units of the bill's currency; every change raises the bill's
-- version, and a request built on another version is refused.

CREATE TABLE private.supplier_bills (
  id text PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  purchase_order_id text NOT NULL,
  order_number text NOT NULL,
  supplier_id text NOT NULL,
  supplier_name text NOT NULL,
  invoice_number text NOT NULL,
  invoice_date date NOT NULL,
  due_date date NOT NULL,
  currency text NOT NULL,
  notes text NOT NULL DEFAULT '',
  status text NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'void')),
  void_reason text NOT NULL DEFAULT '',
  version integer NOT NULL DEFAULT 1,
  total_minor bigint NOT NULL CHECK (total_minor BETWEEN 1 AND 1000000000),
  paid_minor bigint NOT NULL DEFAULT 0 CHECK (paid_minor >= 0),
  credited_minor bigint NOT NULL DEFAULT 0 CHECK (credited_minor >= 0 AND credited_minor <= total_minor),
  refunded_minor bigint NOT NULL DEFAULT 0 CHECK (refunded_minor >= 0),
  credit_out_minor bigint NOT NULL DEFAULT 0 CHECK (credit_out_minor >= 0),
  credit_in_minor bigint NOT NULL DEFAULT 0 CHECK (credit_in_minor >= 0),
  balance_minor bigint GENERATED ALWAYS AS
    (total_minor - paid_minor - credited_minor + refunded_minor + credit_out_minor - credit_in_minor) STORED,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX supplier_bills_list ON private.supplier_bills (workspace_id, due_date, invoice_number, id);
CREATE INDEX supplier_bills_order ON private.supplier_bills (workspace_id, purchase_order_id, due_date, id);
CREATE INDEX supplier_bills_supplier ON private.supplier_bills (workspace_id, supplier_id, currency, due_date, id);

-- Payments, credit notes, refunds and credit applications (whose `bill_id` is the source bill).
CREATE TABLE private.supplier_bill_entries (
  id text PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  kind text NOT NULL CHECK (kind IN ('payment', 'credit', 'refund', 'transfer')),
  bill_id text NOT NULL REFERENCES private.supplier_bills (id) ON DELETE CASCADE,
  target_bill_id text REFERENCES private.supplier_bills (id) ON DELETE CASCADE,
  amount_minor bigint NOT NULL CHECK (amount_minor BETWEEN 1 AND 1000000000),
  status text NOT NULL DEFAULT 'recorded' CHECK (status IN ('recorded', 'reversed')),
  entry_date date NOT NULL,
  method text NOT NULL DEFAULT '',
  reference text NOT NULL DEFAULT '',
  reason text NOT NULL DEFAULT '',
  reversal_reason text NOT NULL DEFAULT '',
  created_at timestamptz NOT NULL DEFAULT now(),
  reversed_at timestamptz,
  CHECK ((kind = 'transfer') = (target_bill_id IS NOT NULL))
);
CREATE INDEX supplier_bill_entries_bill ON private.supplier_bill_entries (bill_id, created_at, id);
CREATE INDEX supplier_bill_entries_target ON private.supplier_bill_entries (target_bill_id, created_at, id)
  WHERE target_bill_id IS NOT NULL;

CREATE FUNCTION private.bill_json(b private.supplier_bills) RETURNS jsonb
LANGUAGE sql IMMUTABLE
AS $$
  SELECT jsonb_build_object(
    'id', b.id, 'status', b.status, 'version', b.version, 'invoice_number', b.invoice_number,
    'supplier_id', b.supplier_id, 'supplier_name', b.supplier_name, 'purchase_order_id', b.purchase_order_id,
    'order_number', b.order_number, 'invoice_date', to_char(b.invoice_date, 'YYYY-MM-DD'),
    'due_date', to_char(b.due_date, 'YYYY-MM-DD'), 'currency', b.currency, 'notes', b.notes,
    'void_reason', b.void_reason, 'total_minor', b.total_minor, 'paid_minor', b.paid_minor,
    'credited_minor', b.credited_minor, 'refunded_minor', b.refunded_minor,
    'credit_out_minor', b.credit_out_minor, 'credit_in_minor', b.credit_in_minor)
$$;

-- A bill with its entries, as the dialog's open bill.
CREATE FUNCTION private.bill_detail(p_workspace_id text, p_bill_id text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_bill private.supplier_bills;
  v_answer jsonb;
BEGIN
  SELECT * INTO v_bill FROM private.supplier_bills WHERE id = p_bill_id AND workspace_id = p_workspace_id;
  IF v_bill.id IS NULL THEN
    PERFORM private.commerce_refuse('Supplier bill was not found.');
  END IF;
  SELECT jsonb_build_object(
    'payments', coalesce(jsonb_agg(jsonb_build_object(
        'id', e.id, 'amount_minor', e.amount_minor, 'status', e.status, 'payment_date', to_char(e.entry_date, 'YYYY-MM-DD'),
        'method', e.method, 'reference', e.reference, 'reversal_reason', e.reversal_reason)
      ORDER BY e.created_at, e.id) FILTER (WHERE e.kind = 'payment'), '[]'::jsonb),
    'credits', coalesce(jsonb_agg(jsonb_build_object(
        'id', e.id, 'amount_minor', e.amount_minor, 'status', e.status, 'credit_date', to_char(e.entry_date, 'YYYY-MM-DD'),
        'reference', e.reference, 'reason', e.reason, 'reversal_reason', e.reversal_reason)
      ORDER BY e.created_at, e.id) FILTER (WHERE e.kind = 'credit'), '[]'::jsonb),
    'refunds', coalesce(jsonb_agg(jsonb_build_object(
        'id', e.id, 'amount_minor', e.amount_minor, 'status', e.status, 'refund_date', to_char(e.entry_date, 'YYYY-MM-DD'),
        'method', e.method, 'reference', e.reference, 'reversal_reason', e.reversal_reason)
      ORDER BY e.created_at, e.id) FILTER (WHERE e.kind = 'refund'), '[]'::jsonb))
  INTO v_answer
  FROM private.supplier_bill_entries e WHERE e.bill_id = p_bill_id AND e.kind <> 'transfer';
  SELECT v_answer || jsonb_build_object('transfers', coalesce(jsonb_agg(jsonb_build_object(
        'id', e.id, 'amount_minor', e.amount_minor, 'status', e.status, 'source_bill_id', e.bill_id,
        'target_bill_id', e.target_bill_id, 'target_version', t.version, 'source_invoice', s.invoice_number,
        'target_invoice', t.invoice_number, 'transfer_date', to_char(e.entry_date, 'YYYY-MM-DD'),
        'reference', e.reference, 'reversal_reason', e.reversal_reason) ORDER BY e.created_at, e.id), '[]'::jsonb))
  INTO v_answer
  FROM private.supplier_bill_entries e
  JOIN private.supplier_bills s ON s.id = e.bill_id
  JOIN private.supplier_bills t ON t.id = e.target_bill_id
  WHERE e.kind = 'transfer' AND (e.bill_id = p_bill_id OR e.target_bill_id = p_bill_id);
  RETURN v_answer || jsonb_build_object('bill', private.bill_json(v_bill),
                                        'canManage', private.commerce_can(p_workspace_id, 'manage_bills'));
END
$$;

-- Payload readers of the bill actions.
CREATE FUNCTION private.bill_amount(p_payload jsonb, p_key text DEFAULT 'amount_minor') RETURNS bigint
LANGUAGE plpgsql
AS $$
DECLARE
  v_amount bigint := private.payload_integer(p_payload, p_key, 'Enter a positive amount within the supported limit.');
BEGIN
  IF v_amount < 1 OR v_amount > 1000000000 THEN
    PERFORM private.commerce_refuse('Enter a positive amount within the supported limit.');
  END IF;
  RETURN v_amount;
END
$$;

CREATE FUNCTION private.bill_date(p_payload jsonb, p_key text) RETURNS date
LANGUAGE plpgsql
AS $$
DECLARE
  v_text text := private.payload_text(p_payload, p_key, 'Enter a valid date.');
  v_date date;
BEGIN
  IF v_text !~ '^\d{4}-\d{2}-\d{2}$' THEN PERFORM private.commerce_refuse('Enter a valid date.'); END IF;
  BEGIN
    v_date := make_date(substr(v_text, 1, 4)::integer, substr(v_text, 6, 2)::integer, substr(v_text, 9, 2)::integer);
  EXCEPTION WHEN others THEN
    PERFORM private.commerce_refuse('Enter a valid date.');
  END;
  IF to_char(v_date, 'YYYY-MM-DD') <> v_text THEN PERFORM private.commerce_refuse('Enter a valid date.'); END IF;
  RETURN v_date;
END
$$;

-- The search of a bill list, lowered, of up to 200 characters.
CREATE FUNCTION private.bill_search(p_payload jsonb) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_search text := lower(btrim(private.payload_text(p_payload, 'search', 'Search with text.')));
BEGIN
  IF length(v_search) > 200 THEN PERFORM private.commerce_refuse('Search with up to 200 characters.'); END IF;
  RETURN v_search;
END
$$;

-- The offset of a bill list's page (none is the first page).
CREATE FUNCTION private.bill_offset(p_payload jsonb) RETURNS bigint
LANGUAGE plpgsql
AS $$
DECLARE
  v_offset bigint := CASE WHEN p_payload ? 'offset' THEN private.payload_integer(p_payload, 'offset', 'The page is not valid.') ELSE 0 END;
BEGIN
  IF v_offset < 0 OR v_offset > 10000000 THEN PERFORM private.commerce_refuse('The page is not valid.'); END IF;
  RETURN v_offset;
END
$$;

-- A trimmed text of 1 to 100 characters (references, invoice numbers), else the refusal.
CREATE FUNCTION private.bill_reference(p_payload jsonb, p_key text, p_refusal text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_text text := btrim(private.payload_text(p_payload, p_key, p_refusal));
BEGIN
  IF v_text = '' OR length(v_text) > 100 THEN PERFORM private.commerce_refuse(p_refusal); END IF;
  RETURN v_text;
END
$$;

-- A reason of 3 to 1,000 characters once trimmed.
CREATE FUNCTION private.bill_reason(p_payload jsonb, p_refusal text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_text text := btrim(private.payload_text(p_payload, 'reason', p_refusal));
BEGIN
  IF length(v_text) < 3 THEN PERFORM private.commerce_refuse(p_refusal); END IF;
  IF length(v_text) > 1000 THEN PERFORM private.commerce_refuse('Keep the reason within 1,000 characters.'); END IF;
  RETURN v_text;
END
$$;

CREATE FUNCTION private.bill_confirmed(p_payload jsonb, p_refusal text) RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  IF p_payload -> 'confirmed' IS DISTINCT FROM 'true'::jsonb THEN PERFORM private.commerce_refuse(p_refusal); END IF;
END
$$;

-- The confirmed reference of a refund received or a credit applied to another bill.
CREATE FUNCTION private.bill_settlement_reference(p_payload jsonb) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_refusal constant text := 'Enter a reference and confirm the refund receipt or supplier-approved application.';
BEGIN
  PERFORM private.bill_confirmed(p_payload, v_refusal);
  RETURN private.bill_reference(p_payload, 'reference', v_refusal);
END
$$;

CREATE FUNCTION private.bill_method(p_payload jsonb) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_method text := private.payload_text(p_payload, 'method', 'Choose a payment method.');
BEGIN
  IF v_method NOT IN ('bank', 'cash', 'card', 'check', 'other') THEN
    PERFORM private.commerce_refuse('Choose a payment method.');
  END IF;
  RETURN v_method;
END
$$;

-- An open bill of the business at the version the request was built on, locked for the change.
CREATE FUNCTION private.bill_lock(p_workspace_id text, p_bill_id text, p_expected_version bigint)
RETURNS private.supplier_bills
LANGUAGE plpgsql
AS $$
DECLARE
  v_bill private.supplier_bills;
BEGIN
  SELECT * INTO v_bill FROM private.supplier_bills WHERE id = p_bill_id AND workspace_id = p_workspace_id FOR UPDATE;
  IF v_bill.id IS NULL THEN
    PERFORM private.commerce_refuse('Supplier bill was not found.');
  END IF;
  IF v_bill.version <> p_expected_version THEN
    PERFORM private.commerce_conflict('This bill changed after it was opened. Review the current balances and try again.');
  END IF;
  IF v_bill.status <> 'open' THEN
    PERFORM private.commerce_conflict('This bill is voided and cannot change.');
  END IF;
  RETURN v_bill;
END
$$;

-- The bill of the request (bill_id) at the version it was built on (expected_version), locked.
CREATE FUNCTION private.bill_lock_requested(p_workspace_id text, p_payload jsonb) RETURNS private.supplier_bills
LANGUAGE sql
AS $$
  SELECT private.bill_lock(p_workspace_id, private.payload_text(p_payload, 'bill_id', 'Supplier bill was not found.'),
                           private.payload_integer(p_payload, 'expected_version', 'The bill version is not valid.'))
$$;

CREATE FUNCTION private.bill_due(b private.supplier_bills) RETURNS bigint
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN b.status = 'void' THEN 0 ELSE greatest(0, b.balance_minor) END $$;

CREATE FUNCTION private.bill_owed_back(b private.supplier_bills) RETURNS bigint
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN b.status = 'void' THEN 0 ELSE greatest(0, -b.balance_minor) END $$;

-- The answer to a write or a check: the operation and, once posted, its bill with the entries.
CREATE FUNCTION private.bill_operation_answer(p_workspace_id text, p_id text, p_action text, p_status text,
                                              p_bill_id text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_operation jsonb := jsonb_build_object('id', p_id, 'action', p_action, 'status', p_status, 'bill_id', p_bill_id);
BEGIN
  IF p_status = 'posted' AND EXISTS (SELECT 1 FROM private.supplier_bills WHERE id = p_bill_id AND workspace_id = p_workspace_id) THEN
    RETURN private.bill_detail(p_workspace_id, p_bill_id) || jsonb_build_object('operation', v_operation);
  END IF;
  RETURN jsonb_build_object('operation', v_operation, 'canManage', private.commerce_can(p_workspace_id, 'manage_bills'));
END
$$;

-- The start of every write: the right, the request id and its claim. Answers the operation's
-- answer when the id was settled before, else null (bill_write then runs the step and bill_posted).
CREATE FUNCTION private.bill_begin(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_id text := private.commerce_request_id(p_payload, 'This saved request could not be read. Keep browser data and contact support.');
  v_prior jsonb;
BEGIN
  PERFORM private.commerce_require(p_workspace_id, 'manage_bills');
  v_prior := private.ledger_claim('supplier_bill_command', v_id, p_action, p_workspace_id, p_payload);
  IF v_prior IS NULL THEN RETURN NULL; END IF;
  RETURN private.bill_operation_answer(p_workspace_id, v_id, p_action,
                                       private.commerce_request_status('supplier_bill_command', v_id),
                                       coalesce(v_prior ->> 'bill_id', p_payload ->> 'bill_id'));
END
$$;

CREATE FUNCTION private.bill_posted(p_workspace_id text, p_id text, p_action text, p_bill_id text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM private.ledger_settle('supplier_bill_command', p_id,
                                jsonb_build_object('id', p_id, 'action', p_action, 'status', 'posted', 'bill_id', p_bill_id));
  RETURN private.bill_operation_answer(p_workspace_id, p_id, p_action, 'posted', p_bill_id);
END
$$;

-- Reads --------------------------------------------------------------------------------------

-- list: payload {filter, search, offset, purchase_order_id}; 25 bills a page.
CREATE FUNCTION private.bill_list(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_filter text := coalesce(nullif(private.payload_text(p_payload, 'filter', 'Choose a bill status.'), ''), 'open');
  v_search text;
  v_order text := private.payload_text(p_payload, 'purchase_order_id', 'Purchase order was not found.');
  v_offset bigint;
  v_today date := (now() AT TIME ZONE 'UTC')::date;
  v_bills jsonb;
  v_total bigint;
  v_totals jsonb;
BEGIN
  IF v_filter NOT IN ('open', 'paid', 'credit_due', 'void', 'all') THEN
    PERFORM private.commerce_refuse('Choose a bill status.');
  END IF;
  v_search := private.bill_search(p_payload);
  v_offset := private.bill_offset(p_payload);

  WITH matching AS (
    SELECT b.* FROM private.supplier_bills b
    WHERE b.workspace_id = p_workspace_id AND (v_order = '' OR b.purchase_order_id = v_order)
      AND CASE v_filter
            WHEN 'open' THEN b.status = 'open' AND b.balance_minor > 0
            WHEN 'paid' THEN b.status = 'open' AND b.balance_minor = 0
            WHEN 'credit_due' THEN b.status = 'open' AND b.balance_minor < 0
            WHEN 'void' THEN b.status = 'void'
            ELSE true END
      AND (v_search = '' OR strpos(lower(b.invoice_number), v_search) > 0 OR strpos(lower(b.supplier_name), v_search) > 0
           OR strpos(lower(b.order_number), v_search) > 0))
  SELECT (SELECT count(*) FROM matching),
         (SELECT coalesce(jsonb_agg(private.bill_json(p) ORDER BY p.due_date, p.invoice_number, p.id), '[]'::jsonb)
          FROM (SELECT * FROM matching m ORDER BY m.due_date, m.invoice_number, m.id LIMIT 25 OFFSET v_offset) AS p)
  INTO v_total, v_bills;

  SELECT coalesce(jsonb_agg(jsonb_build_object('currency', t.currency, 'outstanding_minor', t.outstanding,
                                               'overdue_minor', t.overdue, 'supplier_owed_minor', t.owed)
                            ORDER BY t.currency), '[]'::jsonb)
  INTO v_totals
  FROM (SELECT b.currency, sum(greatest(0, b.balance_minor)) AS outstanding,
               coalesce(sum(greatest(0, b.balance_minor)) FILTER (WHERE b.due_date < v_today), 0) AS overdue,
               sum(greatest(0, -b.balance_minor)) AS owed
        FROM private.supplier_bills b
        WHERE b.workspace_id = p_workspace_id AND (v_order = '' OR b.purchase_order_id = v_order) AND b.status = 'open'
        GROUP BY b.currency) AS t;

  RETURN jsonb_build_object('bills', v_bills, 'total', v_total, 'totals', v_totals,
                            'today', to_char(v_today, 'YYYY-MM-DD'),
                            'canManage', private.commerce_can(p_workspace_id, 'manage_bills'));
END
$$;

-- order: payload {purchase_order_id}; the order and the currency its bills are kept in.
CREATE FUNCTION private.bill_order(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_order public.module_records := private.purchase_order_requested(p_workspace_id, p_payload, false);
BEGIN
  RETURN jsonb_build_object('order', private.record_json(v_order), 'currency', private.workspace_currency(p_workspace_id),
                            'canManage', private.commerce_can(p_workspace_id, 'manage_bills'));
END
$$;

-- read: payload {bill_id}.
CREATE FUNCTION private.bill_read(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
BEGIN
  RETURN private.bill_detail(p_workspace_id, private.payload_text(p_payload, 'bill_id', 'Supplier bill was not found.'));
END
$$;

-- credit_targets: payload {bill_id, offset, search}; unpaid bills of the same supplier and
-- currency in this business, 25 a page.
CREATE FUNCTION private.bill_credit_targets(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_source private.supplier_bills;
  v_search text := private.bill_search(p_payload);
  v_offset bigint := private.bill_offset(p_payload);
  v_bills jsonb;
  v_total bigint;
BEGIN
  SELECT * INTO v_source FROM private.supplier_bills
  WHERE id = private.payload_text(p_payload, 'bill_id', 'Supplier bill was not found.') AND workspace_id = p_workspace_id;
  IF v_source.id IS NULL THEN PERFORM private.commerce_refuse('Supplier bill was not found.'); END IF;
  WITH matching AS (
    SELECT b.* FROM private.supplier_bills b
    WHERE b.workspace_id = p_workspace_id AND b.supplier_id = v_source.supplier_id AND b.currency = v_source.currency
      AND b.status = 'open' AND b.balance_minor > 0 AND b.id <> v_source.id
      AND (v_search = '' OR strpos(lower(b.invoice_number), v_search) > 0 OR strpos(lower(b.order_number), v_search) > 0))
  SELECT (SELECT count(*) FROM matching),
         (SELECT coalesce(jsonb_agg(private.bill_json(p) ORDER BY p.due_date, p.invoice_number, p.id), '[]'::jsonb)
          FROM (SELECT * FROM matching m ORDER BY m.due_date, m.invoice_number, m.id LIMIT 25 OFFSET v_offset) AS p)
  INTO v_total, v_bills;
  RETURN jsonb_build_object('bills', v_bills, 'total', v_total);
END
$$;

-- Writes -------------------------------------------------------------------------------------

-- create: payload {id, purchase_order_id, expected_order_updated_at, supplier_id, invoice_number,
-- invoice_date, due_date, currency, total_minor, notes}. The bill takes the request's id.
CREATE FUNCTION private.bill_create(p_workspace_id text, p_payload jsonb, p_action text, p_id text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_order public.module_records;
  v_order_data jsonb;
  v_vendor public.module_records;
  v_invoice text;
  v_invoice_date date;
  v_due_date date;
  v_total bigint;
  v_notes text;
BEGIN
  v_order := private.purchase_order_requested(p_workspace_id, p_payload, true);
  IF v_order.updated_at <> private.payload_text(p_payload, 'expected_order_updated_at', 'Purchase order was not found.') THEN
    PERFORM private.commerce_conflict('This purchase order changed after it was opened. Reopen supplier bills before saving the bill.');
  END IF;
  SELECT * INTO v_vendor FROM public.module_records
  WHERE workspace_id = p_workspace_id AND module_id = 'vendors'
    AND id = private.payload_text(p_payload, 'supplier_id', 'Choose the supplier and enter their invoice number.');
  v_invoice := btrim(private.payload_text(p_payload, 'invoice_number', 'Choose the supplier and enter their invoice number.'));
  IF v_vendor.id IS NULL OR v_invoice = '' THEN
    PERFORM private.commerce_refuse('Choose the supplier and enter their invoice number.');
  END IF;
  IF length(v_invoice) > 100 THEN PERFORM private.commerce_refuse('Keep the invoice number within 100 characters.'); END IF;
  v_invoice_date := private.bill_date(p_payload, 'invoice_date');
  v_due_date := private.bill_date(p_payload, 'due_date');
  IF v_due_date < v_invoice_date THEN PERFORM private.commerce_refuse('The due date cannot precede the invoice date.'); END IF;
  IF private.payload_text(p_payload, 'currency', 'The bill currency is not valid.') <> private.workspace_currency(p_workspace_id) THEN
    PERFORM private.commerce_conflict('The business currency changed. Reopen supplier bills before saving the bill.');
  END IF;
  v_total := private.bill_amount(p_payload, 'total_minor');
  v_notes := private.payload_text(p_payload, 'notes', 'Bill notes are not valid.');
  IF length(v_notes) > 2000 THEN PERFORM private.commerce_refuse('Keep bill notes within 2,000 characters.'); END IF;
  v_order_data := private.record_data(v_order.data_json);
  INSERT INTO private.supplier_bills (id, workspace_id, purchase_order_id, order_number, supplier_id, supplier_name,
                                      invoice_number, invoice_date, due_date, currency, notes, total_minor)
  VALUES (p_id, p_workspace_id, v_order.id,
          coalesce(nullif(private.record_text(v_order_data, 'number'), ''), 'PO ' || left(v_order.id, 8)),
          v_vendor.id, coalesce(nullif(btrim(private.record_text(private.record_data(v_vendor.data_json), 'name')), ''), 'Unnamed supplier'),
          v_invoice, v_invoice_date, v_due_date, private.workspace_currency(p_workspace_id), v_notes, v_total);
  RETURN p_id;
END
$$;

-- record_payment, record_credit, record_refund: payload {id, bill_id, expected_version,
-- amount_minor, reference, the date, confirmed, and method (payments, refunds) or reason (credits)}.
CREATE FUNCTION private.bill_record_entry(p_workspace_id text, p_payload jsonb, p_action text, p_id text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_bill private.supplier_bills;
  v_amount bigint;
  v_kind text := CASE p_action WHEN 'record_payment' THEN 'payment' WHEN 'record_credit' THEN 'credit' ELSE 'refund' END;
  v_reference text;
  v_reason text := '';
  v_method text := '';
  v_date date;
BEGIN
  v_bill := private.bill_lock_requested(p_workspace_id, p_payload);
  v_amount := private.bill_amount(p_payload);
  IF v_kind = 'payment' THEN
    PERFORM private.bill_confirmed(p_payload, 'Confirm that this payment was already made outside Ostrabel.');
    v_reference := private.bill_reference(p_payload, 'reference', 'Enter a payment reference.');
    v_method := private.bill_method(p_payload);
    v_date := private.bill_date(p_payload, 'payment_date');
    IF v_amount > private.bill_due(v_bill) THEN
      PERFORM private.commerce_conflict('The payment exceeds the outstanding balance.');
    END IF;
    UPDATE private.supplier_bills SET paid_minor = paid_minor + v_amount, version = version + 1, updated_at = now()
    WHERE id = v_bill.id;
  ELSIF v_kind = 'credit' THEN
    PERFORM private.bill_confirmed(p_payload, 'Confirm the supplier has issued this credit note.');
    v_reference := private.bill_reference(p_payload, 'reference', 'Enter the credit note number and reason.');
    v_reason := private.bill_reason(p_payload, 'Enter the credit note number and reason.');
    v_date := private.bill_date(p_payload, 'credit_date');
    IF v_amount > v_bill.total_minor - v_bill.credited_minor THEN
      PERFORM private.commerce_conflict('Total credits cannot exceed this invoice total.');
    END IF;
    UPDATE private.supplier_bills SET credited_minor = credited_minor + v_amount, version = version + 1, updated_at = now()
    WHERE id = v_bill.id;
  ELSE
    v_reference := private.bill_settlement_reference(p_payload);
    v_method := private.bill_method(p_payload);
    v_date := private.bill_date(p_payload, 'settlement_date');
    IF v_amount > private.bill_owed_back(v_bill) THEN
      PERFORM private.commerce_conflict('The amount exceeds the credit still owed back by this supplier.');
    END IF;
    UPDATE private.supplier_bills SET refunded_minor = refunded_minor + v_amount, version = version + 1, updated_at = now()
    WHERE id = v_bill.id;
  END IF;
  INSERT INTO private.supplier_bill_entries (id, workspace_id, kind, bill_id, amount_minor, entry_date, method, reference, reason)
  VALUES (p_id, p_workspace_id, v_kind, v_bill.id, v_amount, v_date, v_method, v_reference, v_reason);
  RETURN v_bill.id;
END
$$;

-- Locks two bills in id order, so that two applications between the same bills never deadlock.
CREATE FUNCTION private.bill_lock_pair(p_workspace_id text, p_source_id text, p_source_version bigint,
                                       p_target_id text, p_target_version bigint,
                                       OUT source private.supplier_bills, OUT target private.supplier_bills)
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM 1 FROM private.supplier_bills WHERE id IN (p_source_id, p_target_id) AND workspace_id = p_workspace_id
  ORDER BY id FOR UPDATE;
  source := private.bill_lock(p_workspace_id, p_source_id, p_source_version);
  SELECT * INTO target FROM private.supplier_bills WHERE id = p_target_id AND workspace_id = p_workspace_id;
  IF target.id IS NULL OR target.id = source.id OR target.supplier_id <> source.supplier_id
     OR target.currency <> source.currency OR target.status <> 'open' THEN
    PERFORM private.commerce_refuse('Choose a bill for this supplier.');
  END IF;
  IF target.version <> p_target_version THEN
    PERFORM private.commerce_conflict('The other bill changed after it was opened. Review the current balances and try again.');
  END IF;
END
$$;

-- The source (bill_id, expected_version) and target (target_bill_id, expected_target_version)
-- bills of the request, locked.
CREATE FUNCTION private.bill_lock_pair_requested(p_workspace_id text, p_payload jsonb,
                                                 OUT source private.supplier_bills, OUT target private.supplier_bills)
LANGUAGE sql
AS $$
  SELECT * FROM private.bill_lock_pair(
    p_workspace_id, private.payload_text(p_payload, 'bill_id', 'Supplier bill was not found.'),
    private.payload_integer(p_payload, 'expected_version', 'The bill version is not valid.'),
    private.payload_text(p_payload, 'target_bill_id', 'Choose a bill for this supplier.'),
    private.payload_integer(p_payload, 'expected_target_version', 'The bill version is not valid.'))
$$;

-- transfer_credit: payload {id, bill_id (the source), expected_version, amount_minor,
-- settlement_date, reference, confirmed, target_bill_id, expected_target_version}.
CREATE FUNCTION private.bill_transfer_credit(p_workspace_id text, p_payload jsonb, p_action text, p_id text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_pair record;
  v_amount bigint;
  v_reference text;
  v_date date;
BEGIN
  v_reference := private.bill_settlement_reference(p_payload);
  v_amount := private.bill_amount(p_payload);
  v_date := private.bill_date(p_payload, 'settlement_date');
  SELECT * INTO v_pair FROM private.bill_lock_pair_requested(p_workspace_id, p_payload);
  IF v_amount > private.bill_owed_back(v_pair.source) THEN
    PERFORM private.commerce_conflict('The amount exceeds the credit still owed back by this supplier.');
  END IF;
  IF v_amount > private.bill_due(v_pair.target) THEN
    PERFORM private.commerce_conflict('The credit exceeds the target bill balance.');
  END IF;
  UPDATE private.supplier_bills SET credit_out_minor = credit_out_minor + v_amount, version = version + 1, updated_at = now()
  WHERE id = (v_pair.source).id;
  UPDATE private.supplier_bills SET credit_in_minor = credit_in_minor + v_amount, version = version + 1, updated_at = now()
  WHERE id = (v_pair.target).id;
  INSERT INTO private.supplier_bill_entries (id, workspace_id, kind, bill_id, target_bill_id, amount_minor, entry_date, reference)
  VALUES (p_id, p_workspace_id, 'transfer', (v_pair.source).id, (v_pair.target).id, v_amount, v_date, v_reference);
  RETURN (v_pair.source).id;
END
$$;

-- Marks a recorded entry (found, locked) reversed for the reason.
CREATE FUNCTION private.bill_entry_reverse(p_entry private.supplier_bill_entries, p_reason text) RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  IF p_entry.id IS NULL THEN PERFORM private.commerce_refuse('This record was not found on this bill.'); END IF;
  IF p_entry.status <> 'recorded' THEN PERFORM private.commerce_conflict('This record was already corrected.'); END IF;
  UPDATE private.supplier_bill_entries SET status = 'reversed', reversal_reason = p_reason, reversed_at = now()
  WHERE id = p_entry.id;
END
$$;

-- reverse_payment, reverse_credit, reverse_refund: payload {id, bill_id, expected_version,
-- payment_id | credit_id | refund_id, reason}.
CREATE FUNCTION private.bill_reverse_entry(p_workspace_id text, p_payload jsonb, p_action text, p_id text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_kind text := CASE p_action WHEN 'reverse_payment' THEN 'payment' WHEN 'reverse_credit' THEN 'credit' ELSE 'refund' END;
  v_bill private.supplier_bills;
  v_entry private.supplier_bill_entries;
  v_reason text;
BEGIN
  v_reason := private.bill_reason(p_payload, 'Explain why this record needs correcting.');
  v_bill := private.bill_lock_requested(p_workspace_id, p_payload);
  SELECT * INTO v_entry FROM private.supplier_bill_entries
  WHERE id = private.payload_text(p_payload, v_kind || '_id', 'This record was not found on this bill.')
    AND bill_id = v_bill.id AND kind = v_kind FOR UPDATE;
  PERFORM private.bill_entry_reverse(v_entry, v_reason);
  UPDATE private.supplier_bills
  SET paid_minor = paid_minor - CASE WHEN v_kind = 'payment' THEN v_entry.amount_minor ELSE 0 END,
      credited_minor = credited_minor - CASE WHEN v_kind = 'credit' THEN v_entry.amount_minor ELSE 0 END,
      refunded_minor = refunded_minor - CASE WHEN v_kind = 'refund' THEN v_entry.amount_minor ELSE 0 END,
      version = version + 1, updated_at = now()
  WHERE id = v_bill.id;
  RETURN v_bill.id;
END
$$;

-- reverse_transfer: payload {id, bill_id (the source), expected_version, transfer_id,
-- target_bill_id, expected_target_version, reason}.
CREATE FUNCTION private.bill_reverse_transfer(p_workspace_id text, p_payload jsonb, p_action text, p_id text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_pair record;
  v_entry private.supplier_bill_entries;
  v_reason text;
BEGIN
  v_reason := private.bill_reason(p_payload, 'Explain why this record needs correcting.');
  SELECT * INTO v_pair FROM private.bill_lock_pair_requested(p_workspace_id, p_payload);
  SELECT * INTO v_entry FROM private.supplier_bill_entries
  WHERE id = private.payload_text(p_payload, 'transfer_id', 'This record was not found on this bill.')
    AND kind = 'transfer' AND bill_id = (v_pair.source).id AND target_bill_id = (v_pair.target).id FOR UPDATE;
  PERFORM private.bill_entry_reverse(v_entry, v_reason);
  UPDATE private.supplier_bills SET credit_out_minor = credit_out_minor - v_entry.amount_minor, version = version + 1,
         updated_at = now()
  WHERE id = (v_pair.source).id;
  UPDATE private.supplier_bills SET credit_in_minor = credit_in_minor - v_entry.amount_minor, version = version + 1,
         updated_at = now()
  WHERE id = (v_pair.target).id;
  RETURN (v_pair.source).id;
END
$$;

-- void_bill: payload {id, bill_id, expected_version, reason}; only a bill with nothing recorded.
CREATE FUNCTION private.bill_void(p_workspace_id text, p_payload jsonb, p_action text, p_id text) RETURNS text
LANGUAGE plpgsql
AS $$
DECLARE
  v_bill private.supplier_bills;
  v_reason text;
BEGIN
  v_reason := private.bill_reason(p_payload, 'Explain why this record needs correcting.');
  v_bill := private.bill_lock_requested(p_workspace_id, p_payload);
  IF v_bill.paid_minor <> 0 OR v_bill.credited_minor <> 0 OR v_bill.refunded_minor <> 0 OR v_bill.credit_in_minor <> 0
     OR v_bill.credit_out_minor <> 0 THEN
    PERFORM private.commerce_conflict('Correct the recorded payments, credits, refunds and credit applications before voiding this bill.');
  END IF;
  UPDATE private.supplier_bills SET status = 'void', void_reason = v_reason, version = version + 1, updated_at = now()
  WHERE id = v_bill.id;
  RETURN v_bill.id;
END
$$;

-- Every write: bill_begin, then the step of the action, which answers the bill it changed (a
-- step's refusal undoes the whole write), then bill_posted.
CREATE FUNCTION private.bill_write(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_prior jsonb := private.bill_begin(p_workspace_id, p_payload, p_action);
  v_id text := p_payload ->> 'id';
  v_bill_id text;
BEGIN
  IF v_prior IS NOT NULL THEN RETURN v_prior; END IF;
  v_bill_id := CASE
    WHEN p_action = 'create' THEN private.bill_create(p_workspace_id, p_payload, p_action, v_id)
    WHEN p_action IN ('record_payment', 'record_credit', 'record_refund')
      THEN private.bill_record_entry(p_workspace_id, p_payload, p_action, v_id)
    WHEN p_action IN ('reverse_payment', 'reverse_credit', 'reverse_refund')
      THEN private.bill_reverse_entry(p_workspace_id, p_payload, p_action, v_id)
    WHEN p_action = 'transfer_credit' THEN private.bill_transfer_credit(p_workspace_id, p_payload, p_action, v_id)
    WHEN p_action = 'reverse_transfer' THEN private.bill_reverse_transfer(p_workspace_id, p_payload, p_action, v_id)
    WHEN p_action = 'void_bill' THEN private.bill_void(p_workspace_id, p_payload, p_action, v_id)
  END;
  RETURN private.bill_posted(p_workspace_id, v_id, p_action, v_bill_id);
END
$$;

-- cancel_request: payload the saved request. An id that has not posted can never post after
-- this; one that posted answers its operation and bill.
CREATE FUNCTION private.bill_cancel_request(p_workspace_id text, p_payload jsonb, p_action text) RETURNS jsonb
LANGUAGE plpgsql
AS $$
DECLARE
  v_id text := private.commerce_request_id(p_payload, 'This saved request could not be read. Keep browser data and contact support.');
  v_answer jsonb;
  v_status text;
BEGIN
  v_answer := private.commerce_cancel_claim('supplier_bill_command', v_id, p_workspace_id, p_payload, 'manage_bills');
  v_status := private.commerce_request_status('supplier_bill_command', v_id);
  RETURN private.bill_operation_answer(
    p_workspace_id, v_id, coalesce(nullif(private.payload_text(p_payload, 'action', 'This saved request could not be read. Keep browser data and contact support.'), ''), v_answer ->> 'action'),
    v_status, CASE WHEN v_status = 'posted' THEN coalesce(v_answer ->> 'bill_id', p_payload ->> 'bill_id') ELSE p_payload ->> 'bill_id' END);
END
$$;

INSERT INTO private.command_actions (procedure, action, handler) VALUES
  ('supplier_bill_command', 'list', 'private.bill_list(text, jsonb, text)'),
  ('supplier_bill_command', 'order', 'private.bill_order(text, jsonb, text)'),
  ('supplier_bill_command', 'read', 'private.bill_read(text, jsonb, text)'),
  ('supplier_bill_command', 'credit_targets', 'private.bill_credit_targets(text, jsonb, text)'),
  ('supplier_bill_command', 'create', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'record_payment', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'record_credit', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'record_refund', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'reverse_payment', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'reverse_credit', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'reverse_refund', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'transfer_credit', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'reverse_transfer', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'void_bill', 'private.bill_write(text, jsonb, text)'),
  ('supplier_bill_command', 'cancel_request', 'private.bill_cancel_request(text, jsonb, text)');

CREATE FUNCTION public.supplier_bill_command(p_workspace_id text, p_action text, p_payload jsonb DEFAULT '{}'::jsonb)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$ SELECT private.commerce_dispatch('supplier_bill_command', p_workspace_id, p_action, p_payload) $$;
GRANT EXECUTE ON FUNCTION public.supplier_bill_command(text, text, jsonb) TO ostrabel_user;
