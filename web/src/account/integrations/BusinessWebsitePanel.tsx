// The business's web site address and its lead form: owners and admins issue the form key that
// the site's script sends leads with. The script is shown once, when the key is made; the key
// itself cannot be shown again.
import { useEffect, useRef, useState } from 'react';
import type { Workspace } from '../../data/types';
import { Field, failure_message } from '../../ui';
import { WEBSITE_LOAD_FAILED, WEBSITE_SAVED, read_business_website, save_business_website } from './business_website';
import { create_website_form_key, delete_website_form_key, list_integrations } from './integration_api';
import { lead_form_snippet } from './lead_form_snippet';

const ACCESS_UNKNOWN = 'Sign in and reopen this section to check lead-form access.';
const ACTION_FAILED = 'Could not finish. Please try again.';
const KEY_UNREADABLE = 'The lead-form key was not confirmed. Rotate the key to issue a new one.';

export function BusinessWebsitePanel({ business }: { business: Workspace }) {
  const [text, set_text] = useState('');
  const [saved_address, set_saved_address] = useState('');
  const [status, set_status] = useState('');
  const [error, set_error] = useState('');
  const [access, set_access] = useState('');
  const [manage, set_manage] = useState(false);
  const [active, set_active] = useState(false);
  const [snippet, set_snippet] = useState('');
  const [busy, set_busy] = useState(false);
  const busy_ref = useRef(false);

  useEffect(() => {
    let current = true;
    set_snippet('');
    read_business_website(business.id).then(
      (address) => {
        if (!current) return;
        set_text(address);
        set_saved_address(address);
      },
      () => current && set_error(WEBSITE_LOAD_FAILED),
    );
    list_integrations(business.id).then(
      (list) => {
        if (!current) return;
        set_access('');
        set_manage(list.currentRole === 'owner' || list.currentRole === 'admin');
        set_active(list.connections.some((entry) => entry.provider === 'website' && entry.status === 'connected'));
      },
      (reason: unknown) => {
        if (!current) return;
        set_manage(false);
        set_access(failure_message(reason, ACCESS_UNKNOWN));
      },
    );
    return () => {
      current = false;
    };
  }, [business.id]);

  /** Runs one action at a time; its failure is shown. */
  const run = async (work: () => Promise<string>) => {
    if (busy_ref.current) return;
    busy_ref.current = true;
    set_busy(true);
    set_error('');
    set_status('');
    try {
      set_status(await work());
    } catch (reason) {
      set_error(failure_message(reason, ACTION_FAILED));
    } finally {
      busy_ref.current = false;
      set_busy(false);
    }
  };

  const save = () =>
    run(async () => {
      const address = await save_business_website(business.id, text);
      set_text(address);
      set_saved_address(address);
      return WEBSITE_SAVED;
    });

  const issue_key = () => {
    if (active && !window.confirm('Replace the website form key? Your old form key will stop accepting leads.')) return;
    void run(async () => {
      const answer = await create_website_form_key(business.id);
      if (typeof answer.endpoint !== 'string' || typeof answer.formKey !== 'string') throw new Error(KEY_UNREADABLE);
      set_snippet(lead_form_snippet(business.id, { endpoint: answer.endpoint, formKey: answer.formKey }));
      set_active(true);
      return 'Save the integration code before leaving this page.';
    });
  };

  const remove_key = () => {
    if (!window.confirm('Disconnect the website form? New form submissions will stop entering this business.')) return;
    void run(async () => {
      await delete_website_form_key(business.id);
      set_snippet('');
      set_active(false);
      return 'Lead form disconnected.';
    });
  };

  const copy = () =>
    run(async () => {
      await navigator.clipboard.writeText(snippet);
      return 'Integration code copied.';
    });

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
        <button type="button" className="button-primary" disabled={busy} onClick={() => void save()}>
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
      <p className="muted">
        {active
          ? 'Lead-form key active. Confirm delivery by submitting a test from your website.'
          : 'No lead-form key connected.'}
      </p>
      {access ? <p className="muted">{access}</p> : null}
      {manage ? (
        <div className="button-row">
          <button type="button" className="button-secondary" disabled={busy} onClick={issue_key}>
            {active ? 'Rotate lead key' : 'Create lead-form key'}
          </button>
          {active ? (
            <button type="button" className="button-ghost" disabled={busy} onClick={remove_key}>
              Disconnect lead form
            </button>
          ) : null}
        </div>
      ) : null}
      {snippet ? (
        <div className="stack">
          <Field label="Website integration snippet">
            {(id) => (
              <textarea id={id} readOnly rows={12} value={snippet} onFocus={(event) => event.currentTarget.select()} />
            )}
          </Field>
          <button type="button" className="button-ghost" disabled={busy} onClick={() => void copy()}>
            Copy integration code
          </button>
          <p className="muted">
            Save this code now. The same form key cannot be shown again. Replacing it invalidates the previous key.
          </p>
        </div>
      ) : null}
    </section>
  );
}
