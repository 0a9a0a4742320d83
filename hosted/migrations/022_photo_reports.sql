-- Job photo reports: one visit to a job with up to eight photos, the technician's written report,
-- its approval, the sources of history reviewed for it, its linked follow-up task, and the
-- reviewed hand-off of its operational changes (stock, work order, invoice, job, follow-up).
-- The `vision-api` function reads and writes these tables as the company-access role after it
-- has checked the caller's role; the records of the business it changes go through the
-- functions at the end of this file, which run as the schema's owner.

CREATE TABLE private.photo_reports (
  -- proposed by the page, so that a repeated creation finds the same report
  id uuid PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  job_id text NOT NULL CHECK (job_id <> '' AND length(job_id) <= 200),
  work_order_id text NOT NULL DEFAULT '' CHECK (length(work_order_id) <= 200),
  customer_id text NOT NULL DEFAULT '' CHECK (length(customer_id) <= 200),
  revision integer NOT NULL CHECK (revision >= 1),
  status text NOT NULL CHECK (status IN ('draft', 'approved')),
  content jsonb NOT NULL CHECK (jsonb_typeof(content) = 'object' AND length(content::text) <= 200000),
  context jsonb NOT NULL CHECK (jsonb_typeof(context) = 'object'),
  source_records jsonb NOT NULL DEFAULT '[]'::jsonb CHECK (jsonb_typeof(source_records) = 'array'),
  created_by uuid REFERENCES auth.users (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL,
  approved_at timestamptz,
  approved_by text,
  follow_up_task_id text,
  CHECK ((status = 'approved') = (approved_at IS NOT NULL))
);
CREATE INDEX photo_reports_recent ON private.photo_reports (workspace_id, updated_at DESC, id);
CREATE INDEX photo_reports_job ON private.photo_reports (workspace_id, job_id, updated_at DESC, id);
CREATE INDEX photo_reports_customer ON private.photo_reports (workspace_id, customer_id, updated_at DESC, id)
  WHERE customer_id <> '';

-- A report's photos, kept with the digest of their bytes so that a repeated upload is recognised.
CREATE TABLE private.photo_report_photos (
  id uuid PRIMARY KEY DEFAULT extensions.gen_random_uuid(),
  report_id uuid NOT NULL REFERENCES private.photo_reports (id) ON DELETE CASCADE,
  stage text NOT NULL CHECK (stage IN ('before', 'during', 'after')),
  caption text NOT NULL DEFAULT '' CHECK (length(caption) <= 500),
  content_type text NOT NULL CHECK (content_type IN ('image/jpeg', 'image/png', 'image/webp')),
  sha256 text NOT NULL CHECK (sha256 ~ '^[0-9a-f]{64}$'),
  size integer NOT NULL CHECK (size > 0 AND size <= 5242880),
  bytes bytea NOT NULL,
  created_by uuid REFERENCES auth.users (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL,
  -- the order of upload, which numbers the photos of a report
  position bigint GENERATED ALWAYS AS IDENTITY,
  CHECK (octet_length(bytes) = size)
);
CREATE INDEX photo_report_photos_report ON private.photo_report_photos (report_id, position);

-- What happened to a report, newest last.
CREATE TABLE private.photo_report_events (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  report_id uuid NOT NULL REFERENCES private.photo_reports (id) ON DELETE CASCADE,
  revision integer NOT NULL,
  kind text NOT NULL CHECK (kind ~ '^[a-z_]{1,40}$'),
  user_id uuid REFERENCES auth.users (id) ON DELETE SET NULL,
  detail jsonb NOT NULL DEFAULT '{}'::jsonb CHECK (jsonb_typeof(detail) = 'object'),
  at timestamptz NOT NULL
);
CREATE INDEX photo_report_events_report ON private.photo_report_events (report_id, id);

-- The reviewed hand-off of an approved report: its plan, the state of the review and the time
-- each step was finished, so that an interrupted hand-off resumes where it stopped.
CREATE TABLE private.photo_report_operations (
  report_id uuid PRIMARY KEY REFERENCES private.photo_reports (id) ON DELETE CASCADE,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  revision integer NOT NULL CHECK (revision >= 1),
  status text NOT NULL CHECK (status IN ('review', 'ready', 'completed', 'needs_review')),
  plan jsonb NOT NULL CHECK (jsonb_typeof(plan) = 'object'),
  steps jsonb NOT NULL DEFAULT '{}'::jsonb CHECK (jsonb_typeof(steps) = 'object'),
  reviewed_at timestamptz,
  reviewed_by uuid REFERENCES auth.users (id) ON DELETE SET NULL,
  error text NOT NULL DEFAULT '' CHECK (length(error) <= 1000),
  created_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL
);

GRANT SELECT, INSERT, UPDATE, DELETE ON private.photo_reports, private.photo_report_photos,
  private.photo_report_events, private.photo_report_operations TO ostrabel_team;

-- The function reads the business's records (jobs, work orders, customers, history) after it has
-- checked the caller's place in the business.
GRANT SELECT ON public.module_records, public.workspace_settings TO ostrabel_team;
CREATE POLICY module_records_team_read ON public.module_records FOR SELECT TO ostrabel_team USING (true);
CREATE POLICY workspace_settings_team_read ON public.workspace_settings FOR SELECT TO ostrabel_team USING (true);
GRANT EXECUTE ON FUNCTION private.workspace_currency(text), private.record_data(text), private.record_text(jsonb, text)
  TO ostrabel_team;

-- Writes of the hand-off ------------------------------------------------------------------------

-- Merges `p_patch` into the data of a record of the module, or creates the record with it when
-- `p_create` and it does not exist yet. Answers the record's data after the write, or null when
-- the record is missing and not to be created.
CREATE FUNCTION private.vision_put_record(p_workspace_id text, p_module text, p_id text, p_patch jsonb,
                                          p_create boolean) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_row public.module_records;
  v_data jsonb;
  v_now text := private.iso_time(now());
BEGIN
  SELECT * INTO v_row FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_id AND module_id = p_module FOR UPDATE;
  IF v_row.id IS NULL THEN
    IF NOT p_create THEN RETURN NULL; END IF;
    INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
    VALUES (p_id, p_workspace_id, p_module, p_patch::text, v_now, v_now);
    RETURN p_patch;
  END IF;
  v_data := private.record_data(v_row.data_json) || p_patch;
  IF v_data <> private.record_data(v_row.data_json) THEN
    UPDATE public.module_records SET data_json = v_data::text, updated_at = v_now
    WHERE workspace_id = p_workspace_id AND id = p_id;
  END IF;
  RETURN v_data;
END
$$;

-- The work order of a report, locked for the step that changes it; refused when it is gone.
CREATE FUNCTION private.vision_locked_work_order(p_workspace_id text, p_work_order_id text)
RETURNS public.module_records
LANGUAGE plpgsql
AS $$
DECLARE
  v_order public.module_records;
BEGIN
  SELECT * INTO v_order FROM public.module_records
  WHERE workspace_id = p_workspace_id AND id = p_work_order_id AND module_id = 'work-orders' FOR UPDATE;
  IF v_order.id IS NULL THEN
    PERFORM private.commerce_conflict('The work order of this report no longer exists.');
  END IF;
  RETURN v_order;
END
$$;

-- Uses the parts of a work order that are not used yet, with the same source ids as the page's
-- own consumption (a reservation is released first), so that neither posts a part twice; then
-- marks the work order's parts consumed. Answers the time of consumption (the earlier one when
-- it was consumed before).
CREATE FUNCTION private.vision_consume_work_order(p_workspace_id text, p_work_order_id text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_order public.module_records;
  v_data jsonb;
  v_prefix text;
  v_label text;
  v_line jsonb;
  v_quantity numeric;
  v_line_id text;
  v_now text := private.iso_time(now());
BEGIN
  v_order := private.vision_locked_work_order(p_workspace_id, p_work_order_id);
  v_data := private.record_data(v_order.data_json);
  IF private.record_text(v_data, 'inventory_consumed_at') <> '' THEN
    RETURN private.record_text(v_data, 'inventory_consumed_at');
  END IF;
  v_prefix := 'work-order:' || p_work_order_id
    || CASE WHEN private.record_text(v_data, 'inventory_released_at') <> ''
            THEN ':after-release:' || private.record_text(v_data, 'inventory_released_at') ELSE '' END;
  v_label := coalesce(nullif(btrim(private.record_text(v_data, 'number')), ''), p_work_order_id);
  FOR v_line IN SELECT value FROM jsonb_array_elements(
      CASE WHEN jsonb_typeof(private.vision_lines(v_data)) = 'array' THEN private.vision_lines(v_data)
           ELSE '[]'::jsonb END) LOOP
    v_line_id := v_line ->> 'id';
    v_quantity := private.payload_thousandths(v_line -> 'quantity');
    CONTINUE WHEN coalesce(v_line ->> 'inventory_id', '') = '' OR coalesce(v_line_id, '') = ''
      OR v_quantity IS NULL OR v_quantity <= 0;
    IF EXISTS (SELECT 1 FROM private.stock_sources s WHERE s.workspace_id = p_workspace_id
               AND s.source_id = v_prefix || ':reserve:' || v_line_id)
       AND NOT EXISTS (SELECT 1 FROM private.stock_sources s WHERE s.workspace_id = p_workspace_id
                       AND s.source_id = v_prefix || ':release:' || v_line_id) THEN
      PERFORM private.stock_post(p_workspace_id, v_line ->> 'inventory_id', 'Release', v_quantity,
                                 v_prefix || ':consume-release:' || v_line_id, '',
                                 'Released reservation before consumption for ' || v_label);
    END IF;
    PERFORM private.stock_post(p_workspace_id, v_line ->> 'inventory_id', 'Use', v_quantity,
                               v_prefix || ':consume:' || v_line_id, '', 'Used on ' || v_label);
  END LOOP;
  UPDATE public.module_records
  SET data_json = (v_data || jsonb_build_object('inventory_reserved_at', '', 'inventory_consumed_at', v_now))::text,
      updated_at = v_now
  WHERE workspace_id = p_workspace_id AND id = p_work_order_id;
  RETURN v_now;
END
$$;

-- The parts lines of a work order's data (its `inventory_lines_json` text), [] when unreadable.
CREATE FUNCTION private.vision_lines(p_data jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
  v jsonb;
BEGIN
  BEGIN
    v := coalesce(nullif(private.record_text(p_data, 'inventory_lines_json'), ''), '[]')::jsonb;
  EXCEPTION WHEN others THEN
    RETURN '[]'::jsonb;
  END;
  RETURN CASE WHEN jsonb_typeof(v) = 'array' THEN v ELSE '[]'::jsonb END;
END
$$;

-- The original draft invoice of a work order: the one it names, else the one prepared from it,
-- else `p_invoice` created under `p_id`; the work order is linked to it. Answers the invoice's
-- id and number.
CREATE FUNCTION private.vision_work_order_invoice(p_workspace_id text, p_work_order_id text, p_id text,
                                                  p_invoice jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
  v_order public.module_records;
  v_data jsonb;
  v_invoice public.module_records;
  v_now text := private.iso_time(now());
BEGIN
  v_order := private.vision_locked_work_order(p_workspace_id, p_work_order_id);
  v_data := private.record_data(v_order.data_json);
  SELECT * INTO v_invoice FROM public.module_records
  WHERE workspace_id = p_workspace_id AND module_id = 'invoices'
    AND (id = nullif(private.record_text(v_data, 'invoice_id'), '') OR id = p_id
         OR private.record_data(data_json) ->> 'source_work_order_id' = p_work_order_id)
  ORDER BY (id = nullif(private.record_text(v_data, 'invoice_id'), '')) DESC, created_at, id
  LIMIT 1;
  IF v_invoice.id IS NULL THEN
    INSERT INTO public.module_records (id, workspace_id, module_id, data_json, created_at, updated_at)
    VALUES (p_id, p_workspace_id, 'invoices', p_invoice::text, v_now, v_now)
    RETURNING * INTO v_invoice;
  END IF;
  IF private.record_text(v_data, 'invoice_id') <> v_invoice.id THEN
    UPDATE public.module_records
    SET data_json = (v_data || jsonb_build_object(
          'invoice_id', v_invoice.id,
          'invoice_number', private.record_text(private.record_data(v_invoice.data_json), 'number'),
          'invoice_prepared_at', v_now))::text,
        updated_at = v_now
    WHERE workspace_id = p_workspace_id AND id = p_work_order_id;
  END IF;
  RETURN jsonb_build_object('id', v_invoice.id,
                            'number', private.record_text(private.record_data(v_invoice.data_json), 'number'));
END
$$;

REVOKE EXECUTE ON FUNCTION private.vision_put_record(text, text, text, jsonb, boolean),
  private.vision_consume_work_order(text, text), private.vision_work_order_invoice(text, text, text, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION private.vision_put_record(text, text, text, jsonb, boolean),
  private.vision_consume_work_order(text, text), private.vision_work_order_invoice(text, text, text, jsonb)
  TO ostrabel_team;
