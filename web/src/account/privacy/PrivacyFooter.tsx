// The footer of every page: who provides the service, the policy links, the software licences and
// the cookie settings panel; and the one place that keeps the analytics tag in step with the
// visitor's choice and the page.
import { useEffect, useRef, useState } from 'react';
import { support_email_address } from '../../build_config';
import { apply_analytics_choice, save_privacy_choice } from './analytics';
import {
  PRIVACY_CHANGED_EVENT,
  PRIVACY_PREFERENCE_KEY,
  has_private_app_data,
  privacy_signal_on,
} from './privacy_preference';
import './privacy.css';

export function PolicyLinks() {
  return (
    <nav className="policy-links" aria-label="Policies and support">
      <a href="/?legal=terms">Terms</a>
      <a href="/?legal=privacy">Privacy</a>
      <a href="/?legal=cookies">Cookies</a>
      <a href="/?view=support#accessibility">Accessibility</a>
      <a href="/?view=support#support-privacy">Privacy &amp; deletion requests</a>
    </nav>
  );
}

function useAnalyticsInStep(): void {
  useEffect(() => {
    apply_analytics_choice();
    const apply = () => apply_analytics_choice();
    const on_storage = (event: StorageEvent) => {
      if (event.key === null || event.key === PRIVACY_PREFERENCE_KEY) apply_analytics_choice();
    };
    window.addEventListener(PRIVACY_CHANGED_EVENT, apply);
    window.addEventListener('hashchange', apply);
    window.addEventListener('popstate', apply);
    window.addEventListener('storage', on_storage);
    return () => {
      window.removeEventListener(PRIVACY_CHANGED_EVENT, apply);
      window.removeEventListener('hashchange', apply);
      window.removeEventListener('popstate', apply);
      window.removeEventListener('storage', on_storage);
    };
  }, []);
}

export function PrivacyFooter() {
  const [open, setOpen] = useState(false);
  const [error, setError] = useState('');
  const settings_button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const support = support_email_address();
  useAnalyticsInStep();

  const close = () => {
    setOpen(false);
    setError('');
    settings_button.current?.focus();
  };

  useEffect(() => {
    if (!open) return undefined;
    const on_key = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      setOpen(false);
      setError('');
      settings_button.current?.focus();
    };
    document.addEventListener('keydown', on_key);
    panel.current?.focus();
    return () => document.removeEventListener('keydown', on_key);
  }, [open]);

  const choose = (allow: boolean) => {
    try {
      save_privacy_choice(allow);
      close();
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || 'Optional analytics remains off.');
    }
  };

  const signal = privacy_signal_on();
  const app_data = open && has_private_app_data();
  return (
    <footer className="privacy-footer">
      <div className="privacy-footer-line">
        <span>
          Ostrabel is provided by Ostrabel Software
          {support ? (
            <>
              {' · '}
              <a href={`mailto:${support}`}>{support}</a>
            </>
          ) : null}
        </span>
        <PolicyLinks />
        <a href="/third-party-notices.txt">Software licenses</a>
        <button
          ref={settings_button}
          type="button"
          className="privacy-settings-button"
          aria-expanded={open}
          aria-controls="privacy-choice-panel"
          onClick={() => (open ? close() : setOpen(true))}
        >
          Cookie settings
        </button>
      </div>
      {open ? (
        <div
          ref={panel}
          id="privacy-choice-panel"
          className="privacy-panel"
          role="region"
          aria-labelledby="privacy-choice-heading"
          tabIndex={-1}
        >
          <h2 id="privacy-choice-heading">Your privacy choice</h2>
          <p>
            Allow optional analytics to help us improve Ostrabel, or keep it off. Essential storage still works.{' '}
            <a href="/?legal=cookies">Details</a>
          </p>
          {signal ? <p className="muted">Your browser privacy signal keeps analytics off.</p> : null}
          {app_data ? (
            <p className="muted">
              Optional analytics stays off in browsers that contain Ostrabel account or business data.
            </p>
          ) : null}
          {error ? (
            <p className="alert" role="alert">
              {error}
            </p>
          ) : null}
          <div className="button-row">
            <button type="button" className="button-ghost" onClick={() => choose(false)}>
              Essential only
            </button>
            <button type="button" className="button-primary" disabled={signal || app_data} onClick={() => choose(true)}>
              Allow analytics
            </button>
            <button type="button" className="button-ghost" aria-label="Close cookie settings" onClick={close}>
              Close
            </button>
          </div>
        </div>
      ) : null}
    </footer>
  );
}
