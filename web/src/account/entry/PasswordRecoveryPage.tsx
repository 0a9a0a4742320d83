// The new-password page that follows a recovery link.
import { useState, type FormEvent } from 'react';
import { update_password, type Session } from '../session';
import { PASSWORDS_DIFFER_MESSAGE, RECOVERY_START_NOTICE } from './texts';
import './account_entry.css';

export interface PasswordRecoveryPageProps {
  session: Session;
  onComplete: (session: Session) => void;
}

export function PasswordRecoveryPage({ session, onComplete }: PasswordRecoveryPageProps) {
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(RECOVERY_START_NOTICE);
  const [error, setError] = useState('');

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setError('');
    if (password !== confirm) {
      setError(PASSWORDS_DIFFER_MESSAGE);
      return;
    }
    setBusy(true);
    setNotice('Updating your password…');
    try {
      const next = await update_password(session, password);
      onComplete(next);
    } catch (failure) {
      setNotice('');
      setError((failure instanceof Error && failure.message) || 'Could not update your password.');
    } finally {
      setBusy(false);
    }
  }

  return (
    <main id="main-content" className="account-recovery">
      <section className="account-card" aria-labelledby="recovery-heading">
        <h1 id="recovery-heading">Choose a new password</h1>
        <p className="account-notice" role="status" aria-live="polite">
          {notice}
        </p>
        <form className="stack" onSubmit={(event) => void submit(event)}>
          <label className="account-field">
            <span>New password</span>
            <input
              type="password"
              autoComplete="new-password"
              required
              minLength={8}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <label className="account-field">
            <span>Confirm new password</span>
            <input
              type="password"
              autoComplete="new-password"
              required
              minLength={8}
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
            />
          </label>
          {error ? (
            <p className="alert alert-error" role="alert">
              {error}
            </p>
          ) : null}
          <button type="submit" className="button-primary" disabled={busy}>
            {busy ? 'Updating…' : 'Update password'}
          </button>
        </form>
      </section>
      <aside className="account-card account-aside">
        <p className="account-kicker">ACCOUNT RECOVERY</p>
        <h2>Choose a new password and get back to your business.</h2>
        <ul>
          <li>✓ Secure recovery link</li>
          <li>✓ Minimum 8 characters</li>
          <li>✓ Existing cloud data stays intact</li>
        </ul>
        <p className="account-note">After the password changes, Ostrabel will securely reopen your cloud workspace.</p>
      </aside>
    </main>
  );
}
