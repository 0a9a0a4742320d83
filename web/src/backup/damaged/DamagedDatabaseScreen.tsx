// What the page shows instead of the application when `lindenvale.db` is damaged: the host's
// sentence naming the cause, and the settings page's two restores, from a backup file or from a
// protected backup. A restore replaces the damaged data; the host keeps the damaged file aside in
// the data folder, so no recovery copy of it is taken first.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { is_desktop_runtime } from '../../host/runtime';
import { page_protected_backups_deps } from '../protected/page_deps';
import { ProtectedBackups } from '../protected/protected_backups';
import { RecoveryPointEntry } from '../protected/RecoveryPointEntry';
import { BackupFileButton } from '../BackupFileButton';
import type { ChosenBackup } from '../backup_transfer';
import { restore_backup_file, type BackupFileSteps } from '../settings/backup_files';
import { page_backup_file_steps } from '../settings/page_steps';
import '../protected/protected_backups.css';
import './damaged_database.css';

export interface DamagedDatabaseScreenProps {
  /** The host's sentence: "The local business database is damaged: <cause>". */
  cause: string;
  /** Runs once a backup file replaced the damaged data: the caller opens the data again. */
  onRestored: () => void;
  /** "Try again": reads the data again (a file mended by hand meanwhile). */
  onRetry: () => void;
  /** How backup files are read and restored (tests); by default the page's own. */
  steps?: BackupFileSteps;
  /** The protected backups engine (tests); by default one made for this page. */
  engine?: ProtectedBackups;
}

export function DamagedDatabaseScreen({
  cause,
  onRestored,
  onRetry,
  steps,
  engine: given,
}: DamagedDatabaseScreenProps) {
  const [file_steps] = useState(() => steps ?? page_backup_file_steps());
  const [engine] = useState(
    () => given ?? new ProtectedBackups({ ...page_protected_backups_deps(), damaged_data: true }),
  );
  const protected_state = useSyncExternalStore(engine.subscribe, engine.get_state);
  const [message, set_message] = useState('');
  const [restoring, set_restoring] = useState(false);
  const desktop = is_desktop_runtime();
  const busy = restoring || protected_state.busy;

  // The recovery points of the protected backup folder, when one is set up.
  useEffect(() => {
    void engine.refresh();
  }, [engine]);

  const restore_chosen = async (file: ChosenBackup) => {
    set_restoring(true);
    const outcome = await restore_backup_file(file, file_steps, set_message, { damaged: true });
    set_restoring(false);
    if (outcome === 'restored') onRestored();
  };

  return (
    <main className="damaged-database" id="main-content">
      <div className="damaged-database-cause" role="alert">
        <h1>Your saved business data is damaged.</h1>
        <p>{cause}</p>
      </div>
      <p className="muted">
        Restore a backup to keep working. Ostrabel keeps the damaged database file in its data folder, so nothing in it
        is deleted.
      </p>

      <section className="card stack">
        <h2>Restore from a backup file</h2>
        <p className="muted">
          A backup exported from Settings. Ostrabel validates IDs and relationships, then replaces the damaged data.
        </p>
        <div className="button-row">
          <BackupFileButton
            label="Choose backup file"
            kind="backup"
            look="button-primary"
            disabled={busy}
            onChoose={restore_chosen}
            onFailure={(failure) => set_message(`Restore failed: ${failure}`)}
          />
        </div>
        {message ? (
          <p className="status-text" role="status">
            {message}
          </p>
        ) : null}
      </section>

      <section className="card stack">
        <h2>Restore a protected backup</h2>
        <p className="muted">
          An encrypted recovery point (.ldvbackup) of this computer, opened with its recovery key.
        </p>
        <div className="button-row">
          <BackupFileButton
            label="Restore protected backup"
            kind="protected"
            look="button-ghost"
            disabled={busy}
            onChoose={(file) => engine.restore_file(file)}
            onFailure={(failure) => engine.report_choice_failure(failure)}
          />
        </div>
        {desktop && protected_state.files.length > 0 ? (
          <ul className="protected-history-list" aria-label="Recovery points">
            {protected_state.files.map((file, index) => (
              <RecoveryPointEntry key={file.path} file={file} latest={index === 0}>
                <button
                  type="button"
                  className="button-ghost"
                  disabled={busy}
                  onClick={() => void engine.restore_entry(file)}
                >
                  Restore
                </button>
              </RecoveryPointEntry>
            ))}
          </ul>
        ) : null}
        {protected_state.notice ? (
          <p className="status-text" role="status">
            {protected_state.notice}
          </p>
        ) : null}
      </section>

      <div className="button-row">
        <button type="button" className="button-ghost" disabled={busy} onClick={onRetry}>
          Try again
        </button>
      </div>
    </main>
  );
}
