// The account entry page of web mode: sign in, create an account (accepting the service terms),
// resend the confirmation e-mail, reset the password; around the card, what Ostrabel is.
import { useState, type FormEvent, type ReactNode } from 'react';
import { OPEN_HELP_EVENT } from '../../shell/help/help_events';
import { BusinessPathTour } from '../../public/BusinessPathTour';
import { LegalConfirmationCheckbox } from '../legal/LegalConfirmationCheckbox';
import { legal_acceptance_payload } from '../legal/legal_documents';
import { request_password_reset, resend_confirmation, sign_in_with_password, sign_up, type Session } from '../session';
import {
  ACCOUNT_CREATED_NOTICE,
  FORGOT_NOTE,
  HEADINGS,
  INTROS,
  RESET_NOTICE,
  SUBMIT_LABELS,
  TERMS_NOT_ACCEPTED_MESSAGE,
  failure_text,
  resend_notice,
  start_mode,
  type EntryMode,
} from './texts';
import './account_entry.css';

export interface AccountEntryPageProps {
  onReady: (session: Session) => void;
  notice?: string;
}

const REASONS: readonly [string, string][] = [
  ['One record of the work', 'The quote, the job, the parts and the invoice tell one story, so nothing is retyped.'],
  ['Your team, your rules', 'You invite the people who work with you and decide what each of them may change.'],
  ['Protected by design', 'Backups, recovery copies and signed updates keep your records safe.'],
];

const QUESTIONS: readonly [string, ReactNode][] = [
  [
    'Can I keep my web site and its lead form?',
    'Yes. Your web site stays where it is; its lead form can send new enquiries straight into your pipeline.',
  ],
  [
    'How do I move from the tools I use now?',
    <>
      Import customers and products from a spreadsheet, or <a href="/?view=support">ask support</a> to help plan the
      move.
    </>,
  ],
  [
    'What happens to photos, and is there AI?',
    'Job photos stay with the job and its report. Suggestions that use AI are optional and never change a record by themselves.',
  ],
];

export function AccountEntryPage({ onReady, notice: initial_notice = '' }: AccountEntryPageProps) {
  const [mode, setMode] = useState<EntryMode>(() => start_mode(window.location.search));
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [accepted, setAccepted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(initial_notice);
  const [error, setError] = useState('');

  const switch_to = (next: EntryMode) => {
    setMode(next);
    setError('');
  };

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setError('');
    if (mode === 'sign-up' && !accepted) {
      setError(TERMS_NOT_ACCEPTED_MESSAGE);
      return;
    }
    if (!event.currentTarget.reportValidity()) return;
    setBusy(true);
    setNotice('');
    const address = email.trim();
    try {
      if (mode === 'resend') {
        await resend_confirmation(address);
        setNotice(resend_notice());
      } else if (mode === 'forgot') {
        await request_password_reset(address);
        setNotice(RESET_NOTICE);
      } else if (mode === 'sign-up') {
        const { session } = await sign_up(address, password, legal_acceptance_payload());
        setPassword('');
        if (session) onReady(session);
        else {
          setNotice(ACCOUNT_CREATED_NOTICE);
          setMode('sign-in');
        }
      } else {
        const session = await sign_in_with_password(address, password);
        setPassword('');
        onReady(session);
      }
    } catch (failure) {
      setError(failure_text(failure, mode));
    } finally {
      setBusy(false);
    }
  }

  const with_password = mode === 'sign-in' || mode === 'sign-up';
  return (
    <div className="account-page">
      <header className="account-header">
        <a className="site-brand" href="/">
          <img src="/ostrabel-logo.webp" alt="" width="28" height="28" />
          Ostrabel
        </a>
        <span className="account-tagline">Built around your business.</span>
        <nav className="account-header-links" aria-label="Ostrabel">
          <a href="#account-showcase">Explore features</a>
          <button
            type="button"
            className="button-ghost"
            onClick={() => window.dispatchEvent(new Event(OPEN_HELP_EVENT))}
          >
            Get help <span aria-hidden="true">→</span>
          </button>
        </nav>
      </header>
      <main id="main-content" className="account-entry">
        <a className="skip-link" href="#ostrabel-account">
          Skip to your account
        </a>
        <section className="account-intro-panel" aria-labelledby="account-intro-heading">
          <p className="eyebrow">OSTRABEL</p>
          <h2 id="account-intro-heading">Customers, work and money in one place.</h2>
          <p className="muted">
            Quotes become jobs, jobs become invoices, and your team sees the same records from the office or the van.
          </p>
        </section>
        <section id="ostrabel-account" className="account-card" aria-labelledby="account-heading">
          <p className="account-kicker"> YOUR OSTRABEL WORKSPACE</p>
          {mode === 'forgot' || mode === 'resend' ? (
            <button type="button" className="button-ghost account-back" onClick={() => switch_to('sign-in')}>
              ← Back to sign in
            </button>
          ) : (
            <div className="account-toggle" role="tablist" aria-label="Account">
              <button type="button" role="tab" aria-selected={mode === 'sign-in'} onClick={() => switch_to('sign-in')}>
                Sign in
              </button>
              <button type="button" role="tab" aria-selected={mode === 'sign-up'} onClick={() => switch_to('sign-up')}>
                Create account
              </button>
            </div>
          )}
          <h1 id="account-heading">{HEADINGS[mode]}</h1>
          <p className="account-intro">{INTROS[mode]}</p>
          <form className="stack" noValidate onSubmit={(event) => void submit(event)}>
            <label className="account-field">
              <span>Email</span>
              <input
                type="email"
                name="email"
                autoComplete="email"
                required
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            {with_password ? (
              <label className="account-field">
                <span>Password</span>
                <input
                  type="password"
                  name="password"
                  autoComplete={mode === 'sign-up' ? 'new-password' : 'current-password'}
                  required
                  minLength={8}
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                />
              </label>
            ) : null}
            {mode === 'sign-up' ? <LegalConfirmationCheckbox checked={accepted} onChange={setAccepted} /> : null}
            {mode === 'sign-in' ? (
              <button type="button" className="button-ghost account-link" onClick={() => switch_to('forgot')}>
                Forgot password?
              </button>
            ) : null}
            {error ? (
              <p className="alert" role="alert">
                {error}
              </p>
            ) : null}
            <button type="submit" className="button-primary" disabled={busy}>
              {busy ? 'Please wait…' : SUBMIT_LABELS[mode]}
            </button>
            {mode === 'sign-in' ? (
              <button type="button" className="button-ghost account-link" onClick={() => switch_to('resend')}>
                Resend verification email
              </button>
            ) : null}
            {mode === 'forgot' ? <p className="account-note">{FORGOT_NOTE}</p> : null}
          </form>
          <p className="account-divider">
            <span>or</span>
          </p>
          <a href="#account-showcase">Explore the product tour</a>
          <p className="account-note">No account needed. Take a look before you decide.</p>
          <p className="account-notice" role="status" aria-live="polite">
            {notice}
          </p>
          <p className="account-note">Your company’s workspace is private. You choose who joins your team.</p>
        </section>
        <section id="account-showcase" className="account-showcase" aria-labelledby="showcase-heading">
          <h2 id="showcase-heading">Your business. Every step connected.</h2>
          <BusinessPathTour limited />
        </section>
        <section className="account-reasons" aria-label="Why Ostrabel">
          {REASONS.map(([title, text]) => (
            <article key={title} className="card">
              <h3>{title}</h3>
              <p className="muted">{text}</p>
            </article>
          ))}
        </section>
        <section className="account-questions" aria-labelledby="questions-heading">
          <h2 id="questions-heading">Questions people ask first</h2>
          {QUESTIONS.map(([question, answer]) => (
            <details key={question}>
              <summary>{question}</summary>
              <p>{answer}</p>
            </details>
          ))}
        </section>
      </main>
      <nav className="account-footer-links" aria-label="More from Ostrabel">
        <a href="/">Ostrabel website</a>
        <a href="/?view=support">Support &amp; privacy</a>
      </nav>
    </div>
  );
}
