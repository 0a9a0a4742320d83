// At every desktop start: company sign-in (in a window of its own, on the public web site) or the
// owner's local workspace. Elsewhere it shows its content at once.
import { useState, type ReactNode } from 'react';
import { invoke } from '../../host/bridge';
import { is_desktop_runtime } from '../../host/runtime';
import './company.css';

export const COMPANY_WINDOW_OPEN = 'Company sign-in is open in its own Ostrabel window.';
export const COMPANY_WINDOW_FAILED = 'Could not open company sign-in. Check your connection and try again.';

export function DesktopEntryChooser({ children }: { children: ReactNode }) {
  // The choice lives for this page load only, so the card shows at every start.
  const [local, setLocal] = useState(() => !is_desktop_runtime());
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  if (local) return <>{children}</>;

  const open_company = async (recovery: boolean) => {
    if (busy) return;
    setBusy(true);
    setStatus('');
    try {
      await invoke('open_company_sign_in', { recovery });
      setStatus(COMPANY_WINDOW_OPEN);
    } catch (failure) {
      setStatus(typeof failure === 'string' ? failure : COMPANY_WINDOW_FAILED);
    } finally {
      setBusy(false);
    }
  };

  return (
    <main id="main-content" className="entry-chooser">
      <section className="card entry-card" aria-labelledby="entry-heading">
        <p className="eyebrow">OSTRABEL FOR WINDOWS</p>
        <h1 id="entry-heading">Open your business</h1>
        <h2>Shared company</h2>
        <p className="muted">
          Owners, admins and team members sign in with their own profiles and PINs. Company records are shared with the
          Ostrabel website, so an internet connection is required.
        </p>
        <div className="entry-actions">
          <button type="button" className="button-primary" disabled={busy} onClick={() => void open_company(false)}>
            Company sign-in / Switch person
          </button>
          <button type="button" className="button-ghost" disabled={busy} onClick={() => void open_company(true)}>
            Forgot password?
          </button>
        </div>
        <p className="muted entry-note">
          A forgotten team PIN is reset by the owner or an admin. Only the owner resets admin and owner PINs.
        </p>
        <p className="entry-status" role="status">
          {status}
        </p>
        <details className="entry-local">
          <summary>Owner’s local workspace</summary>
          <p className="muted">
            A separate offline workspace kept in the local Windows database on this computer. Company profiles and PINs
            do not apply here, and its records are not shared with the website.
          </p>
          <button type="button" className="button-ghost" disabled={busy} onClick={() => setLocal(true)}>
            Open local owner workspace
          </button>
        </details>
      </section>
    </main>
  );
}
