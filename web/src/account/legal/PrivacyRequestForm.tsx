// The privacy request form of the support page: a signed-in user files a request (kept under one
// id until they start another, so a retried submission is the same request) and sees the
// requests already filed; anyone else is told how to write to support.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { support_email_address } from '../../build_config';
import { is_cloud_enabled } from '../hosted';
import { current_session } from '../session';
import { call_legal_command, type PrivacyRequest, type PrivacyRequestKind } from './legal_command';
import {
  PRIVACY_DETAIL_LIMIT,
  PRIVACY_REQUEST_FAILED_MESSAGE,
  PRIVACY_REQUEST_KINDS,
  initial_privacy_kind,
  new_privacy_request_id,
  privacy_request_line,
  privacy_request_received_text,
} from './privacy_requests';
import '../entry/account_entry.css';
import './legal.css';

const local_date = (iso: string) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleDateString();
};

export function PrivacyRequestForm() {
  const [signed_in, setSignedIn] = useState<boolean | null>(null);
  const support = support_email_address();

  useEffect(() => {
    let live = true;
    const read = is_cloud_enabled() ? current_session() : Promise.resolve(null);
    read
      .then((session) => {
        if (live) setSignedIn(Boolean(session?.access_token));
      })
      .catch(() => {
        if (live) setSignedIn(false);
      });
    return () => {
      live = false;
    };
  }, []);

  if (signed_in === null) return null;
  if (!signed_in)
    return (
      <p className="privacy-request-signed-out">
        Email {support || 'support'} from your account email address with the type of request and enough detail for us
        to find the record. Never send passwords, identity documents or full payment details.
      </p>
    );
  return <SignedInPrivacyForm />;
}

function SignedInPrivacyForm() {
  const [kind, setKind] = useState<PrivacyRequestKind>(() => initial_privacy_kind(window.location.search));
  const [detail, setDetail] = useState('');
  const [request_id, setRequestId] = useState(new_privacy_request_id);
  const [busy, setBusy] = useState(false);
  const [received, setReceived] = useState<PrivacyRequest | null>(null);
  const [error, setError] = useState('');
  const [requests, setRequests] = useState<PrivacyRequest[] | null>(null);
  const [list_failed, setListFailed] = useState(false);

  const load = useCallback(async () => {
    try {
      setRequests(await call_legal_command('requests'));
      setListFailed(false);
    } catch {
      setListFailed(true);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || received) return;
    setBusy(true);
    setError('');
    try {
      setReceived(await call_legal_command('request', { id: request_id, kind, detail }));
      void load();
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || PRIVACY_REQUEST_FAILED_MESSAGE);
    } finally {
      setBusy(false);
    }
  };

  const start_another = () => {
    setRequestId(new_privacy_request_id());
    setReceived(null);
    setDetail('');
    setError('');
  };

  const locked = busy || received !== null;
  return (
    <div className="privacy-request">
      <p>
        Requests are reviewed and verified before anything is done. This form itself deletes nothing, and a marketing
        opt-out stops only optional promotional messages.
      </p>
      <form className="stack" onSubmit={(event) => void submit(event)}>
        <label className="account-field">
          <span>Request type</span>
          <select
            value={kind}
            disabled={locked}
            onChange={(event) => setKind(event.target.value as PrivacyRequestKind)}
          >
            {PRIVACY_REQUEST_KINDS.map((option) => (
              <option key={option.kind} value={option.kind}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <label className="account-field">
          <span>Details (optional, maximum 2,000 characters)</span>
          <textarea
            value={detail}
            maxLength={PRIVACY_DETAIL_LIMIT}
            rows={4}
            disabled={locked}
            onChange={(event) => setDetail(event.target.value.slice(0, PRIVACY_DETAIL_LIMIT))}
          />
        </label>
        {error ? (
          <p className="alert" role="alert">
            {error}
          </p>
        ) : null}
        {received ? (
          <p className="status-text success" role="status">
            {privacy_request_received_text(received)}
          </p>
        ) : null}
        <div className="button-row">
          {/* Keys of their own: were the element shared, the click that starts another request
              would end on a submit button and send the fresh form at once. */}
          {received ? (
            <button key="another" type="button" className="button-ghost" onClick={start_another}>
              Start another request
            </button>
          ) : (
            <button key="send" type="submit" className="button-primary" disabled={busy}>
              {busy ? 'Sending…' : 'Send privacy request'}
            </button>
          )}
          <button type="button" className="button-ghost" onClick={() => void load()}>
            Check request status
          </button>
        </div>
      </form>
      {list_failed ? (
        <p className="muted">
          Saved requests are unavailable right now. You can still write to the support address above.
        </p>
      ) : null}
      {requests && requests.length > 0 ? (
        <ul className="privacy-request-list" aria-label="Your privacy requests">
          {requests.map((request) => (
            <li key={request.id}>
              <span>{privacy_request_line(request, local_date)}</span>
              {request.response ? <span className="muted"> {request.response}</span> : null}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
