import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { is_desktop_runtime } from '../../host/runtime';
import { is_cloud_enabled } from '../hosted';
import {
  current_session,
  guest_preview_state,
  is_shared_computer_paired,
  keep_session_fresh,
  release_shared_window_lock,
  set_guest_preview_state,
  sign_out_session,
  type Session,
} from '../session';
import { open_demo_business, remove_demo_businesses } from '../demo/open_demo';
import { AccountEntryPage } from '../entry/AccountEntryPage';
import { PasswordRecoveryPage } from '../entry/PasswordRecoveryPage';
import { CompanyProfileSignIn } from '../team/CompanyProfileSignIn';
import { PeopleAndAccess } from '../team/PeopleAndAccess';
import type { CompanyProfile } from '../team/pin_api';
import { identity_text, use_company_identity } from '../team/use_company_identity';
import '../entry/account_entry.css';

type GateState =
  | { phase: 'loading' }
  | { phase: 'guest' }
  | { phase: 'signed-out'; notice: string }
  | { phase: 'recovery'; session: Session }
  | { phase: 'ready'; session: Session; notice: string; profile: CompanyProfile | null };

/** On an authorised computer the profile sign-in comes first, unless the address asks for password recovery. */
function profile_sign_in_first(): boolean {
  return is_shared_computer_paired() && new URLSearchParams(window.location.search).get('account') !== 'forgot';
}

export const SESSION_ENDED_NOTICE = 'Your session ended. Sign in again to continue.';
export const DEMO_FAILED_MESSAGE = 'The demo business could not be opened.';

// In web mode with a hosted backend: sign-in, the new-password page of a recovery link, the guest
// preview of the demo business, and the signed-in application under its account banner, whose
// session is kept fresh. Elsewhere it shows its content, on the demo business when a visitor of
// the public pages asked for it.
export function CloudWorkspaceGate({ children }: { children: ReactNode }) {
  if (!is_cloud_enabled()) return <LocalDemo>{children}</LocalDemo>;
  return <HostedGate>{children}</HostedGate>;
}

function LocalDemo({ children }: { children: ReactNode }) {
  const [opening, setOpening] = useState(() => !is_desktop_runtime() && guest_preview_state() === 'preview');
  const [failure, setFailure] = useState('');
  useEffect(() => {
    if (!opening) return;
    open_demo_business()
      .catch((error: unknown) => setFailure((error instanceof Error && error.message) || DEMO_FAILED_MESSAGE))
      .finally(() => {
        set_guest_preview_state(null);
        setOpening(false);
      });
  }, [opening]);
  if (opening) return <OpeningDemo />;
  return (
    <>
      {failure ? (
        <p className="alert" role="alert">
          {failure}
        </p>
      ) : null}
      {children}
    </>
  );
}

function OpeningDemo() {
  return (
    <main id="main-content">
      <div className="centered-state" role="status" aria-live="polite">
        <h1>Opening the demo business…</h1>
        <p>Sample records of a small home-services business, kept in this browser.</p>
      </div>
    </main>
  );
}

function HostedGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GateState>({ phase: 'loading' });
  const [signing_out, setSigningOut] = useState(false);
  const [profiles_first, setProfilesFirst] = useState(profile_sign_in_first);

  useEffect(() => {
    let live = true;
    current_session()
      .then(async (session) => {
        if (!live) return;
        if (!session && guest_preview_state() === 'preview') {
          try {
            await open_demo_business();
            if (live) setState({ phase: 'guest' });
          } catch (error) {
            set_guest_preview_state(null);
            if (live)
              setState({
                phase: 'signed-out',
                notice: (error instanceof Error && error.message) || DEMO_FAILED_MESSAGE,
              });
          }
        } else if (!session) setState({ phase: 'signed-out', notice: '' });
        else if (session.redirect_type === 'recovery') setState({ phase: 'recovery', session });
        else setState({ phase: 'ready', session, notice: await after_guest_preview(), profile: null });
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
        setState((current) =>
          next
            ? {
                phase: 'ready',
                session: next,
                notice: '',
                // The same person keeps their profile; another one reads their own.
                profile: current.phase === 'ready' && current.session.user.id === next.user.id ? current.profile : null,
              }
            : { phase: 'signed-out', notice: SESSION_ENDED_NOTICE },
        ),
    });
  }, [session]);

  const ready = useCallback((next: Session, profile: CompanyProfile | null = null) => {
    void after_guest_preview().then((notice) => setState({ phase: 'ready', session: next, notice, profile }));
  }, []);

  async function sign_out() {
    if (signing_out) return;
    setSigningOut(true);
    try {
      await sign_out_session();
    } finally {
      release_shared_window_lock();
      setSigningOut(false);
      setProfilesFirst(is_shared_computer_paired());
      setState({ phase: 'signed-out', notice: 'Signed out.' });
    }
  }

  switch (state.phase) {
    case 'guest':
      return (
        <>
          <div className="cloud-banner guest-banner" role="region" aria-label="Guest Preview">
            <strong>Guest Preview</strong>
            <span className="cloud-banner-notice">
              No email required · sample data stays in this browser · cloud sync is off
            </span>
            <button
              type="button"
              className="button-primary"
              onClick={() => {
                set_guest_preview_state('auth');
                setState({ phase: 'signed-out', notice: '' });
              }}
            >
              Sign in / Create account
            </button>
          </div>
          {children}
        </>
      );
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
      if (profiles_first)
        return (
          <CompanyProfileSignIn onReady={ready} onOwnerSignIn={() => setProfilesFirst(false)} notice={state.notice} />
        );
      return (
        <>
          {is_shared_computer_paired() ? (
            <nav className="profile-return" aria-label="Company profiles">
              <button type="button" className="button-ghost" onClick={() => setProfilesFirst(true)}>
                Back to company profiles
              </button>
            </nav>
          ) : null}
          <AccountEntryPage onReady={ready} notice={state.notice} />
        </>
      );
    case 'recovery':
      return <PasswordRecoveryPage session={state.session} onComplete={ready} />;
    case 'ready':
      return (
        <>
          <CloudBanner
            session={state.session}
            profile={state.profile}
            notice={state.notice}
            signing_out={signing_out}
            sign_out={() => void sign_out()}
          />
          {children}
        </>
      );
  }
}

interface CloudBannerProps {
  session: Session;
  profile: CompanyProfile | null;
  notice: string;
  signing_out: boolean;
  sign_out: () => void;
}

function CloudBanner({ session, profile, notice, signing_out, sign_out }: CloudBannerProps) {
  const identity = use_company_identity(session, profile);
  return (
    <div className="cloud-banner" role="region" aria-label="Cloud account">
      <strong>Ostrabel</strong>
      <span>Signed in</span>
      <span className="cloud-banner-identity">{identity_text(session, identity)}</span>
      <span className="cloud-banner-notice">{notice}</span>
      <PeopleAndAccess session={session} />
      <button type="button" className="button-ghost" disabled={signing_out} onClick={sign_out}>
        {signing_out ? 'Signing out…' : 'Switch person / Sign out'}
      </button>
    </div>
  );
}

// A sign-in that follows a guest preview leaves no demo business behind in the browser copy.
async function after_guest_preview(): Promise<string> {
  if (guest_preview_state() === null) return '';
  try {
    await remove_demo_businesses();
    set_guest_preview_state(null);
    return '';
  } catch {
    return 'The demo business could not be removed from this browser. Delete it from Businesses.';
  }
}
