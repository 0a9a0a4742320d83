import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { is_cloud_enabled } from '../hosted';
import { current_session, keep_session_fresh, sign_out_session, type Session } from '../session';
import { AccountEntryPage } from '../entry/AccountEntryPage';
import { PasswordRecoveryPage } from '../entry/PasswordRecoveryPage';
import '../entry/account_entry.css';

type GateState =
  | { phase: 'loading' }
  | { phase: 'signed-out'; notice: string }
  | { phase: 'recovery'; session: Session }
  | { phase: 'ready'; session: Session; notice: string };

export const SESSION_ENDED_NOTICE = 'Your session ended. Sign in again to continue.';

// In web mode with a hosted backend: sign-in, the new-password page of a recovery link, and the
// signed-in application under its account banner, whose session is kept fresh; elsewhere shows
// its content unchanged.
export function CloudWorkspaceGate({ children }: { children: ReactNode }) {
  if (!is_cloud_enabled()) return <>{children}</>;
  return <HostedGate>{children}</HostedGate>;
}

function HostedGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GateState>({ phase: 'loading' });
  const [signing_out, setSigningOut] = useState(false);

  useEffect(() => {
    let live = true;
    current_session()
      .then((session) => {
        if (!live) return;
        if (!session) setState({ phase: 'signed-out', notice: '' });
        else if (session.redirect_type === 'recovery') setState({ phase: 'recovery', session });
        else setState({ phase: 'ready', session, notice: '' });
      })
      .catch((error: unknown) => {
        if (live)
          setState({
            phase: 'signed-out',
            notice: (error instanceof Error && error.message) || 'Could not initialize cloud sync.',
          });
      });
    return () => {
      live = false;
    };
  }, []);

  const session = state.phase === 'ready' ? state.session : null;
  useEffect(() => {
    if (!session) return undefined;
    return keep_session_fresh(session, {
      changed: (next) =>
        setState(
          next ? { phase: 'ready', session: next, notice: '' } : { phase: 'signed-out', notice: SESSION_ENDED_NOTICE },
        ),
    });
  }, [session]);

  const ready = useCallback((next: Session) => setState({ phase: 'ready', session: next, notice: '' }), []);

  async function sign_out() {
    if (signing_out) return;
    setSigningOut(true);
    try {
      await sign_out_session();
    } finally {
      setSigningOut(false);
      setState({ phase: 'signed-out', notice: 'Signed out.' });
    }
  }

  switch (state.phase) {
    case 'loading':
      return (
        <main id="main-content">
          <div className="centered-state" role="status" aria-live="polite">
            <h1>Opening Ostrabel Cloud…</h1>
            <p>Checking your secure session.</p>
          </div>
        </main>
      );
    case 'signed-out':
      return <AccountEntryPage onReady={ready} notice={state.notice} />;
    case 'recovery':
      return <PasswordRecoveryPage session={state.session} onComplete={ready} />;
    case 'ready':
      return (
        <>
          <div className="cloud-banner" role="region" aria-label="Cloud account">
            <strong>Ostrabel</strong>
            <span>Signed in</span>
            <span className="cloud-banner-identity">{state.session.user.email || 'Signed in'}</span>
            <span className="cloud-banner-notice">{state.notice}</span>
            <button type="button" className="button-ghost" disabled={signing_out} onClick={() => void sign_out()}>
              {signing_out ? 'Signing out…' : 'Switch person / Sign out'}
            </button>
          </div>
          {children}
        </>
      );
  }
}
