// The desktop update banner at the top of every screen; renders nothing outside the desktop runtime.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { drain_writes_for_update } from '../data/store';
import { Modal } from '../ui';
import {
  desktop_updates_supported,
  listen_update_progress,
  request_update_check,
  request_update_install,
} from './update_client';
import {
  UpdateBanner,
  has_offer,
  is_busy,
  progress_percent,
  status_line,
  type UpdateBannerDeps,
} from './update_banner';
import './updates.css';

const DESKTOP_DEPS: UpdateBannerDeps = {
  check: request_update_check,
  install: request_update_install,
  drain: () => drain_writes_for_update(),
  listen: listen_update_progress,
  now: () => new Date(),
  page_hidden: () => document.visibilityState === 'hidden',
  offline: () => navigator.onLine === false,
};

export interface DesktopUpdateBannerProps {
  /** What the banner talks to; the desktop host's commands by default. */
  deps?: UpdateBannerDeps;
  /** Whether updates run here; decided from the runtime by default. */
  supported?: boolean;
}

export function DesktopUpdateBanner({ deps = DESKTOP_DEPS, supported }: DesktopUpdateBannerProps) {
  const [shown] = useState(() => supported ?? desktop_updates_supported());
  if (!shown) return null;
  return <UpdateBannerView deps={deps} />;
}

function UpdateBannerView({ deps }: { deps: UpdateBannerDeps }) {
  const [banner] = useState(() => new UpdateBanner(deps));
  const state = useSyncExternalStore(banner.subscribe, banner.state);
  useEffect(() => {
    banner.start();
    return () => banner.stop();
  }, [banner]);

  const busy = is_busy(state.phase);
  const checking = state.phase === 'checking';
  const installed = state.phase === 'installed';
  const offer = has_offer(state);
  const status = status_line(state);
  const percent = progress_percent(state.progress);
  const version = state.result?.version ?? null;
  // On one line beside the status; where it is cut short, its tooltip holds the whole of it.
  const hint = `Checks automatically when you open the app and while you work. You choose when to install.${
    state.last_checked
      ? ` Last checked ${state.last_checked.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}.`
      : ''
  }`;

  return (
    <section className="update-banner" aria-label="Desktop updates">
      <div className="update-banner-summary">
        <strong>Ostrabel desktop{state.result ? ` · ${state.result.currentVersion}` : ''}</strong>
        <p className="update-banner-status" aria-live="polite">
          {status}
        </p>
      </div>
      <div className="update-banner-actions">
        {offer && !installed ? (
          <button type="button" className="primary" disabled={checking || busy} onClick={() => banner.open_dialog()}>
            Review update
          </button>
        ) : null}
        <button type="button" disabled={checking || busy || installed} onClick={() => void banner.check()}>
          Check for updates
        </button>
      </div>
      {/* A failure takes the hint's place on the line; the hint stays as the line's tooltip. */}
      {state.error && !state.dialog_open ? (
        <p className="update-banner-error" role="alert" title={hint}>
          {state.error}
        </p>
      ) : (
        <p className="update-banner-hint" title={hint}>
          {hint}
        </p>
      )}
      {state.dialog_open ? (
        <Modal
          title={version ? `Update Ostrabel to ${version}` : 'Update Ostrabel'}
          onClose={() => banner.close_dialog()}
          locked={busy}
        >
          {state.result?.notes ? (
            <section className="update-notes">
              <h3>What’s new</h3>
              <p>{state.result.notes}</p>
            </section>
          ) : null}
          {installed ? (
            <p aria-live="polite">{status}</p>
          ) : (
            <>
              <p>
                Save your open forms and finish any imports before installing. Ostrabel may close during installation.
                Reopen the app after the installer finishes.
              </p>
              <p>Ostrabel creates a local recovery copy of your saved data before the installer starts.</p>
              <label className="update-confirm">
                <input
                  type="checkbox"
                  checked={state.confirmed}
                  disabled={busy}
                  onChange={(event) => banner.set_confirmed(event.target.checked)}
                />
                My work is saved and I am ready to close Ostrabel.
              </label>
              {busy ? (
                <>
                  <p aria-live="polite">{status}</p>
                  <progress
                    aria-label="Update download progress"
                    max={100}
                    {...(percent === null ? {} : { value: percent })}
                  />
                </>
              ) : null}
              {state.error ? <p role="alert">{state.error}</p> : null}
            </>
          )}
          <div className="form-actions">
            <button type="button" disabled={busy} onClick={() => banner.close_dialog()}>
              {installed ? 'Done' : 'Later'}
            </button>
            {installed ? null : (
              <button
                type="button"
                className="primary"
                disabled={!state.confirmed || busy || !offer}
                onClick={() => void banner.install()}
              >
                {busy ? 'Updating…' : 'Download and install'}
              </button>
            )}
          </div>
        </Modal>
      ) : null}
    </section>
  );
}
