// The account entry page of web mode: sign in, resend the confirmation e-mail, reset the password.
import { useState, type FormEvent } from 'react';
import { request_password_reset, resend_confirmation, sign_in_with_password, type Session } from '../session';
import {
  FORGOT_NOTE,
  HEADINGS,
  INTROS,
  RESEND_NOTICE,
  RESET_NOTICE,
  SUBMIT_LABELS,
  failure_text,
  start_mode,
  type EntryMode,
} from './texts';
import './account_entry.css';

export interface AccountEntryPageProps {
  onReady: (session: Session) => void;
  notice?: string;
}

export function AccountEntryPage({ onReady, notice: initial_notice = '' }: AccountEntryPageProps) {
  const [mode, setMode] = useState<EntryMode>(() => start_mode(window.location.search));
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(initial_notice);
  const [error, setError] = useState('');

  const switch_to = (next: EntryMode) => {
    setMode(next);
    setError('');
  };

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError('');
    setNotice('');
    const address = email.trim();
    try {
      if (mode === 'resend') {
        await resend_confirmation(address);
        setNotice(RESEND_NOTICE);
      } else if (mode === 'forgot') {
        await request_password_reset(address);
        setNotice(RESET_NOTICE);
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

  return (
    <main id="main-content" className="account-entry">
      <a className="skip-link" href="#ostrabel-account">
        Skip to your account
      </a>
      <section id="ostrabel-account" className="account-card" aria-labelledby="account-heading">
        <p className="account-kicker">YOUR OSTRABEL WORKSPACE</p>
        {mode === 'sign-in' ? null : (
          <button type="button" className="button-ghost" onClick={() => switch_to('sign-in')}>
            ← Back to sign in
          </button>
        )}
        <h1 id="account-heading">{HEADINGS[mode]}</h1>
        <p className="account-intro">{INTROS[mode]}</p>
        <form className="stack" onSubmit={(event) => void submit(event)}>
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
          {mode === 'sign-in' ? (
            <label className="account-field">
              <span>Password</span>
              <input
                type="password"
                name="password"
                autoComplete="current-password"
                required
                minLength={8}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
          ) : null}
          {mode === 'sign-in' ? (
            <button type="button" className="button-ghost account-link" onClick={() => switch_to('forgot')}>
              Forgot password?
            </button>
          ) : null}
          {error ? (
            <p className="alert alert-error" role="alert">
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
        <p className="account-notice" role="status" aria-live="polite">
          {notice}
        </p>
        <p className="account-note">Your company’s workspace is private. You choose who joins your team.</p>
      </section>
    </main>
  );
}
