-- A business's connections to outside services (card payments, calendar, e-mail, accounting, its
-- web site's lead form): one row per business and provider, written only by the functions that
-- run the provider's authorisation, its transfers and the lead-form key. The card payments of
-- counter sales read the `stripe` row to know whether a business may take a card payment.
-- Provider access tokens are never kept in the clear: `credential_hash` holds what a function
-- must recognise (the lead-form key's SHA-256), `credential` an opaque reference the functions
-- alone read.
CREATE TABLE private.integration_connections (
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  provider text NOT NULL CHECK (provider IN ('stripe', 'google_calendar', 'google_gmail', 'quickbooks', 'website')),
  status text NOT NULL CHECK (status IN ('connected', 'error', 'pending')),
  sync_state text CHECK (sync_state IN ('running', 'retry_wait', 'needs_review', 'reconnect_required')),
  account_label text NOT NULL DEFAULT '' CHECK (length(account_label) <= 200),
  -- the provider's test mode (a practice card payment; nothing is charged)
  test_mode boolean NOT NULL DEFAULT false,
  first_synced_at timestamptz,
  last_synced_at timestamptz,
  last_sync_attempt_at timestamptz,
  last_sync_summary jsonb CHECK (last_sync_summary IS NULL OR jsonb_typeof(last_sync_summary) = 'object'),
  sync_needs_attention boolean NOT NULL DEFAULT false,
  -- at most 20 of {module, id}; the count may be larger
  waiting_records jsonb NOT NULL DEFAULT '[]'::jsonb CHECK (jsonb_typeof(waiting_records) = 'array'),
  waiting_record_count integer NOT NULL DEFAULT 0 CHECK (waiting_record_count >= 0),
  credential_hash text CHECK (credential_hash IS NULL OR credential_hash ~ '^[0-9a-f]{64}$'),
  credential text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (workspace_id, provider)
);
CREATE UNIQUE INDEX integration_connections_credential ON private.integration_connections (credential_hash)
  WHERE credential_hash IS NOT NULL;
