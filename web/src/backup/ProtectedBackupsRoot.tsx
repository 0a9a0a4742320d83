// Automatic protected backups around the private application: the application itself first,
// always; the schedule; a warning strip while backup health is critical; and the panel,
// opened by the window event `ostrabel:open-backups` or by the strip.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { is_desktop_runtime } from '../host/runtime';
import { page_protected_backups_deps } from './protected/page_deps';
import { OPEN_BACKUPS_EVENT, ProtectedBackups } from './protected/protected_backups';
import { ProtectedBackupsPanel } from './protected/ProtectedBackupsPanel';
import './protected/protected_backups.css';

export interface ProtectedBackupsRootProps {
  children: ReactNode;
  /** The engine to show (tests); by default one made for this page. */
  engine?: ProtectedBackups;
}

export function ProtectedBackupsRoot({ children, engine: given }: ProtectedBackupsRootProps) {
  const [engine] = useState(() => given ?? new ProtectedBackups(page_protected_backups_deps()));
  const state = useSyncExternalStore(engine.subscribe, engine.get_state);
  const desktop = is_desktop_runtime();

  useEffect(() => {
    engine.start();
    return () => engine.stop();
  }, [engine]);

  useEffect(() => {
    const open = () => engine.open_panel();
    window.addEventListener(OPEN_BACKUPS_EVENT, open);
    return () => window.removeEventListener(OPEN_BACKUPS_EVENT, open);
  }, [engine]);

  const critical = desktop && engine.health(state).level === 'critical';
  return (
    <>
      {children}
      {critical ? (
        <div className="backup-warning-strip" role="alert">
          Backup needs attention.{' '}
          <button type="button" className="button-ghost" onClick={() => engine.open_panel()}>
            Review backup settings
          </button>
        </div>
      ) : null}
      {state.open ? <ProtectedBackupsPanel engine={engine} state={state} desktop={desktop} /> : null}
    </>
  );
}
