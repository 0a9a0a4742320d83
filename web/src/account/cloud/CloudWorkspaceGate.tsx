import { Fragment, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { is_desktop_runtime } from '../../host/runtime';
import { OPEN_HELP_EVENT } from '../../shell/help/help_events';
import { is_cloud_enabled } from '../hosted';
import {
  current_session,
  guest_preview_state,
  is_company_profile_session,
  is_shared_computer_paired,
  keep_session_fresh,
  session_user_id,
  set_guest_preview_state,
  type Session,
} from '../session';
import { open_demo_business, remove_demo_businesses } from '../demo/open_demo';
import { AccountEntryPage } from '../entry/AccountEntryPage';
import { PasswordRecoveryPage } from '../entry/PasswordRecoveryPage';
import { CompanyProfileSignIn } from '../team/CompanyProfileSignIn';
import { PeopleAndAccess } from '../team/PeopleAndAccess';
import type { CompanyProfile } from '../team/pin_api';
import { identity_text, use_company_identity } from '../team/use_company_identity';
import type { DataSnapshot } from './sync';
import { clear_cache_owner } from './gate/cache_owner';
import { first_load } from './gate/first_load';
import { restore_browser_copy, set_aside_browser_copy } from './gate/guest_copy';
import { SensitiveBrowserStateClearError } from './gate/private_state';
import { resume_pin_session } from './gate/resume';
import { watch_pin_session, watch_shared_computer_takeover } from './gate/session_watch';
import { save_and_sign_out } from './gate/sign_out';
import { CloudSyncLoop, RETRY_SYNC_EVENT, type Holder } from './gate/sync_loop';
import { is_pin_session_ended } from './gate/sync_notices';
import { GATE_TEXTS } from './gate/texts';
import '../entry/account_entry.css';

/** On an authorised computer the profile sign-in comes first, unless the address asks for password recovery. */
function profile_sign_in_first(): boolean {
  return is_shared_computer_paired() && new URLSearchParams(window.location.search).get('account') !== 'forgot';
}

export const SESSION_ENDED_NOTICE = 'Your session ended. Sign in again to continue.';
export const DEMO_FAILED_MESSAGE = 'The demo business could not be opened.';

const message_of = (error: unknown, fallback: string) => (error instanceof Error && error.message) || fallback;

// In web mode with a hosted backend: sign-in, the new-password page of a recovery link, the guest
// preview of the demo business, and the signed-in application under its sync banner, with the
// browser copy of the company's data kept in step with the cloud. Elsewhere it shows its
// content, on the demo business when a visitor of the public pages asked for it.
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
      .catch((error: unknown) => setFailure(message_of(error, DEMO_FAILED_MESSAGE)))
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

function CenteredState({ title, detail }: { title: string; detail: string }) {
  return (
    <main id="main-content">
      <div className="centered-state" role="status" aria-live="polite">
        <h1>{title}</h1>
        {detail ? <p>{detail}</p> : null}
      </div>
    </main>
  );
}

/** The profile whose session ended, to be resumed by the same person. */
interface EndedProfile {
  user_id: string;
}

// A sign-in that follows a guest preview leaves no demo business behind in the browser copy.
async function leave_guest_preview(): Promise<void> {
  if (guest_preview_state() === null) return;
  await remove_demo_businesses();
  set_guest_preview_state(null);
}

function HostedGate({ children }: { children: ReactNode }) {
  const [loading, setLoading] = useState(true);
  const [guest, setGuest] = useState(false);
  const [session, setSession] = useState<Session | null>(null);
  const [recovery, setRecovery] = useState<Session | null>(null);
  const [ready, setReady] = useState(false);
  const [notice, setNotice] = useState('');
  const [waiting, setWaiting] = useState('');
  const [generation, setGeneration] = useState(0);
  const [profile, setProfile] = useState<CompanyProfile | null>(null);
  const [summary, setSummary] = useState('');
  const [ended, setEnded] = useState<EndedProfile | null>(null);
  const [signing_out, setSigningOut] = useState(false);
  const [profiles_first, setProfilesFirst] = useState(profile_sign_in_first);
  const session_ref = useRef<Session | null>(null);
  const baseline = useRef<DataSnapshot | null>(null);
  const loop = useRef<CloudSyncLoop | null>(null);
  const signing_out_ref = useRef(false);

  const adopt_session = useCallback((next: Session | null) => {
    session_ref.current = next;
    setSession(next);
  }, []);

  const reset_signed_out = useCallback(
    (text: string) => {
      adopt_session(null);
      baseline.current = null;
      setProfile(null);
      setReady(false);
      setWaiting('');
      setEnded(null);
      setProfilesFirst(is_shared_computer_paired());
      setNotice(text);
    },
    [adopt_session],
  );

  const load = useCallback(
    async (next: Session) => {
      adopt_session(next);
      setRecovery(null);
      setReady(false);
      setNotice(GATE_TEXTS.connecting);
      try {
        await leave_guest_preview();
        const loaded = await first_load(next);
        baseline.current = loaded.baseline;
        // The profile the sign-in answered stands when the service does not name one.
        setProfile((known) => loaded.profile ?? known);
        setSummary(loaded.summary);
        setNotice(loaded.notice);
        if (loaded.replaced) setGeneration((n) => n + 1);
        setEnded(null);
        setReady(true);
      } catch (error) {
        setNotice(message_of(error, GATE_TEXTS.initFailed));
      }
    },
    [adopt_session],
  );

  // Start: a set-aside guest copy comes back, then the stored session decides.
  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        await restore_browser_copy();
        const found = await current_session();
        if (!live) return;
        if (!found) {
          if (guest_preview_state() === 'preview') {
            try {
              await set_aside_browser_copy();
              await open_demo_business();
              if (live) setGuest(true);
            } catch (error) {
              set_guest_preview_state(null);
              if (live) setNotice(message_of(error, DEMO_FAILED_MESSAGE));
            }
          }
        } else if (found.redirect_type === 'recovery') {
          setRecovery(found);
          setNotice(GATE_TEXTS.recovery);
        } else {
          setLoading(false);
          await load(found);
        }
      } catch (error) {
        if (live) setNotice(message_of(error, GATE_TEXTS.initFailed));
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [load]);

  const user_id = session_user_id(session);

  // The session is kept fresh; a session that ends signs the tab out.
  useEffect(() => {
    if (!session_ref.current || !user_id) return undefined;
    return keep_session_fresh(session_ref.current, {
      changed: (next) => {
        if (signing_out_ref.current) return;
        if (next && session_user_id(next) === user_id) session_ref.current = next;
        else if (session_ref.current) reset_signed_out(SESSION_ENDED_NOTICE);
      },
    });
  }, [user_id, reset_signed_out]);

  // Another person's sign-in on this shared computer hands it over to the profile sign-in.
  useEffect(() => {
    if (!user_id) return undefined;
    return watch_shared_computer_takeover(() => {
      loop.current?.stop();
      reset_signed_out(GATE_TEXTS.takeover);
      setProfilesFirst(true);
    });
  }, [user_id, reset_signed_out]);

  const end_pin_session = useCallback(() => {
    const current = session_ref.current;
    setEnded({ user_id: session_user_id(current) });
  }, []);

  // The synchronisation loop runs while signed in, ready and not ended.
  useEffect(() => {
    if (!user_id || !ready || ended) return undefined;
    const running = new CloudSyncLoop(session_ref as Holder<Session>, baseline, {
      notice: setNotice,
      waiting: setWaiting,
      // The screens are made again in the same task as the loop's check that no form is open: left
      // to a later task, a press in between would open a form on screens about to be replaced.
      replaced: () => flushSync(() => setGeneration((n) => n + 1)),
      pin_session_ended: end_pin_session,
    });
    loop.current = running;
    running.start();
    return () => {
      running.stop();
      if (loop.current === running) loop.current = null;
    };
  }, [user_id, ready, ended, end_pin_session]);

  const pin_profile = is_company_profile_session(session);
  useEffect(() => {
    if (!pin_profile || !ready || ended) return undefined;
    return watch_pin_session(session_ref as Holder<Session>, end_pin_session);
  }, [pin_profile, ready, ended, end_pin_session]);

  const signed_in = useCallback(
    (next: Session, next_profile: CompanyProfile | null = null) => {
      if (next_profile) setProfile(next_profile);
      void load(next);
    },
    [load],
  );

  async function resume(next: Session, next_profile: CompanyProfile) {
    if (!ended) return;
    try {
      const merged = await resume_pin_session(next, ended.user_id, baseline.current);
      if (!merged) {
        setProfile(next_profile);
        await load(next);
        return;
      }
      adopt_session(next);
      setProfile(next_profile);
      baseline.current = merged;
      setWaiting('');
      setGeneration((n) => n + 1);
      setEnded(null);
    } catch (error) {
      setNotice(message_of(error, GATE_TEXTS.initFailed));
    }
  }

  async function sign_out() {
    const current = session_ref.current;
    if (!current || signing_out_ref.current) return;
    signing_out_ref.current = true;
    setSigningOut(true);
    const running = loop.current;
    try {
      await running?.begin_sign_out();
      await save_and_sign_out(current, baseline.current);
      // The erasure took the set-aside guest copy along; nothing may open the databases again.
      clear_cache_owner();
      set_guest_preview_state(null);
      reset_signed_out(GATE_TEXTS.signedOut);
    } catch (error) {
      if (is_pin_session_ended(error)) {
        running?.cancel_sign_out();
        end_pin_session();
      } else if (error instanceof SensitiveBrowserStateClearError) {
        reset_signed_out(error.message);
      } else {
        running?.cancel_sign_out();
        setNotice(GATE_TEXTS.signOutFailed);
      }
    } finally {
      signing_out_ref.current = false;
      setSigningOut(false);
    }
  }

  if (loading) return <CenteredState title="Opening Ostrabel Cloud…" detail="Checking your secure session." />;
  if (recovery) return <PasswordRecoveryPage session={recovery} onComplete={(next) => void load(next)} />;
  if (session && ended)
    return (
      <CompanyProfileSignIn
        resumeProfileId={profile?.id || undefined}
        notice={notice}
        onReady={(next, next_profile) => void resume(next, next_profile)}
        onOwnerSignIn={() => {
          reset_signed_out('');
          setProfilesFirst(false);
        }}
      />
    );
  if (guest)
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
              restore_browser_copy().then(
                () => {
                  set_guest_preview_state('auth');
                  setGuest(false);
                  setNotice('');
                },
                (error: unknown) => setNotice(message_of(error, GATE_TEXTS.guestUnreadable)),
              );
            }}
          >
            Sign in / Create account
          </button>
          {notice ? (
            <p className="alert" role="alert">
              {notice}
            </p>
          ) : null}
        </div>
        {children}
      </>
    );
  if (!session && profiles_first)
    return <CompanyProfileSignIn onReady={signed_in} onOwnerSignIn={() => setProfilesFirst(false)} notice={notice} />;
  if (session && signing_out) return <CenteredState title={GATE_TEXTS.savingTitle} detail={GATE_TEXTS.savingDetail} />;
  if (session && ready)
    return (
      <>
        <SyncBanner
          session={session}
          profile={profile}
          summary={summary}
          notice={notice}
          waiting={waiting}
          signing_out={signing_out}
          sign_out={() => void sign_out()}
        />
        <Fragment key={generation}>{children}</Fragment>
      </>
    );
  if (session)
    return (
      <main id="main-content">
        <div className="centered-state" role="status" aria-live="polite">
          <h1>Syncing your workspace…</h1>
          <p>{notice}</p>
          {notice !== GATE_TEXTS.connecting ? (
            <button type="button" className="button-primary" onClick={() => void load(session)}>
              Try again
            </button>
          ) : null}
        </div>
      </main>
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
      <AccountEntryPage onReady={signed_in} notice={notice} />
    </>
  );
}

interface SyncBannerProps {
  session: Session;
  profile: CompanyProfile | null;
  /** The access summary read with the sign-in. */
  summary: string;
  notice: string;
  waiting: string;
  signing_out: boolean;
  sign_out: () => void;
}

function SyncBanner({ session, profile, summary, notice, waiting, signing_out, sign_out }: SyncBannerProps) {
  const identity = use_company_identity(session, profile, summary);
  return (
    <>
      <div className="cloud-banner" role="region" aria-label="Cloud account">
        <strong>Ostrabel</strong>
        <span>Signed in</span>
        <span className="cloud-banner-identity">{identity_text(session, identity)}</span>
        <span className="cloud-banner-notice">{notice || GATE_TEXTS.active}</span>
        <PeopleAndAccess session={session} />
        <button type="button" className="button-ghost" disabled={signing_out} onClick={sign_out}>
          {signing_out ? 'Saving before sign-out…' : 'Switch person / Sign out'}
        </button>
      </div>
      {waiting ? (
        <div className="cloud-waiting" role="status" aria-label="Waiting to sync">
          <strong>Waiting to sync</strong>
          <span>{waiting}</span>
          <button
            type="button"
            className="button-ghost"
            onClick={() => window.dispatchEvent(new Event(RETRY_SYNC_EVENT))}
          >
            Retry sync
          </button>
          <button
            type="button"
            className="button-ghost"
            onClick={() => window.dispatchEvent(new Event(OPEN_HELP_EVENT))}
          >
            Get help
          </button>
        </div>
      ) : null}
    </>
  );
}
