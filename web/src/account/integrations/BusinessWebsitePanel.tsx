import { useEffect, useState } from 'react';
import type { Workspace } from '../../data/types';
import { Field, failure_message } from '../../ui';
import { WEBSITE_LOAD_FAILED, WEBSITE_SAVED, read_business_website, save_business_website } from './business_website';
import { list_integrations } from './integration_api';

const ACCESS_UNKNOWN = 'Sign in and reopen this section to check lead-form access.';

/** The business's web site address and, where the hosted service exists, its lead form. */
export function BusinessWebsitePanel({ business }: { business: Workspace }) {
  const [text, set_text] = useState('');
  const [saved_address, set_saved_address] = useState('');
  const [status, set_status] = useState('');
  const [error, set_error] = useState('');
  const [access, set_access] = useState('');
  const [busy, set_busy] = useState(false);

  useEffect(() => {
    let current = true;
    read_business_website(business.id).then(
      (address) => {
        if (!current) return;
        set_text(address);
        set_saved_address(address);
      },
      () => current && set_error(WEBSITE_LOAD_FAILED),
    );
    list_integrations(business.id).then(
      () => current && set_access(''),
      (reason: unknown) => current && set_access(failure_message(reason, ACCESS_UNKNOWN)),
    );
    return () => {
      current = false;
    };
  }, [business.id]);

  const save = () => {
    set_busy(true);
    set_error('');
    set_status('');
    save_business_website(business.id, text).then(
      (address) => {
        set_busy(false);
        set_text(address);
        set_saved_address(address);
        set_status(WEBSITE_SAVED);
      },
      (reason: unknown) => {
        set_busy(false);
        set_error(failure_message(reason, 'Could not finish. Please try again.'));
      },
    );
  };

  return (
    <section className="business-website stack">
      <Field label="Business website">
        {(id) => (
          <input
            id={id}
            value={text}
            placeholder="yourbusiness.com"
            onChange={(event) => set_text(event.target.value)}
          />
        )}
      </Field>
      <div className="button-row">
        <button type="button" className="button-primary" disabled={busy} onClick={save}>
          Save website
        </button>
        {saved_address ? (
          <a href={saved_address} target="_blank" rel="noopener noreferrer">
            Open website ↗
          </a>
        ) : null}
      </div>
      {status ? <p role="status">{status}</p> : null}
      {error ? <p role="alert">{error}</p> : null}
      <p className="muted">No lead-form key connected.</p>
      {access ? <p className="muted">{access}</p> : null}
    </section>
  );
}
