// The "Protected recovery backups" panel: health, status, folder and budget, the controls and
// the recovery history. Everything it does goes through the engine.
import { useEffect, useId, useRef } from 'react';
import { Modal } from '../../ui';
import { retention_label, MAX_RETENTION, MIN_RETENTION } from './protection_settings';
import { local_time_text, type ProtectedBackups, type ProtectedBackupsState } from './protected_backups';
import { RecoveryPointEntry } from './RecoveryPointEntry';
import { BackupFileButton } from '../BackupFileButton';
import './protected_backups.css';

interface PanelProps {
  engine: ProtectedBackups;
  state: ProtectedBackupsState;
  desktop: boolean;
}

function StatusCard({ label, value }: { label: string; value: string }) {
  return (
    <div className="stat-card protected-status">
      <div className="stat-label">{label}</div>
      <div className="protected-status-value">{value}</div>
    </div>
  );
}

export function ProtectedBackupsPanel({ engine, state, desktop }: PanelProps) {
  const folder_id = useId();
  const retention_id = useId();
  const { settings, busy, files, suggestion } = state;
  const health = engine.health(state);
  // A new notice is brought into view: the controls that cause it sit above the fold.
  const notice = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (state.notice) notice.current?.scrollIntoView?.({ block: 'nearest' });
  }, [state.notice]);

  return (
    <Modal
      eyebrow="BUSINESS CONTINUITY"
      title="Protected recovery backups"
      subtitle="Keep the live database local, but maintain encrypted recovery history in a separate folder. A OneDrive, Google Drive, Dropbox, network-drive, or external-drive folder can provide an off-device copy without giving Ostrabel your cloud password."
      onClose={() => engine.close_panel()}
    >
      <div className="protected-backups stack">
        <section className={`protected-health level-${health.level}`} aria-label="Backup health">
          <p className="eyebrow">BACKUP HEALTH</p>
          <strong>{health.label}</strong>
          <p>{health.summary}</p>
          <p className="protected-health-action">{health.action}</p>
        </section>

        <div className="protected-status-grid">
          <StatusCard label="Automatic backup" value={settings.enabled ? 'Enabled' : 'Off'} />
          <StatusCard
            label="Last protected copy"
            value={settings.last_backup_at ? local_time_text(settings.last_backup_at) : 'No protected backup yet'}
          />
          <StatusCard
            label="Last recovery test"
            value={settings.last_verified_at ? local_time_text(settings.last_verified_at) : 'Not tested yet'}
          />
          <StatusCard label="Recovery-point budget" value={String(settings.retention)} />
          <StatusCard label="Files found" value={desktop ? String(files.length) : 'Desktop only'} />
        </div>

        {desktop ? null : (
          <p className="alert alert-warning">
            Automatic folder backups and recovery drills require the installed desktop app. Browser development can test
            the rest of Ostrabel but does not write to protected backup folders.
          </p>
        )}

        {suggestion ? (
          <p className="protected-suggestion">
            <strong>
              {suggestion.cloud_detected ? `${suggestion.provider} detected` : 'Recommended local recovery folder'}
            </strong>
            <span className="muted">{suggestion.path}</span>
          </p>
        ) : null}

        <div className="form-grid">
          <div className="field">
            <label htmlFor={folder_id}>Backup folder</label>
            <input
              id={folder_id}
              type="text"
              value={state.folderField}
              placeholder="/home/…/Ostrabel Backups"
              spellCheck={false}
              onChange={(event) => engine.set_folder_field(event.target.value)}
            />
          </div>
          <div className="field">
            <label htmlFor={retention_id}>Recovery points to keep</label>
            <input
              id={retention_id}
              type="number"
              min={MIN_RETENTION}
              max={MAX_RETENTION}
              value={state.retentionField}
              onChange={(event) => engine.set_retention_field(event.target.value)}
            />
          </div>
        </div>
        <p className="muted">
          <strong>Tiered recovery history</strong> {retention_label(state.retentionField)}. Ostrabel keeps the newest
          copies first, then spreads older points across daily and weekly history instead of spending the entire budget
          on near-duplicate recent snapshots.
        </p>

        <div className="button-row">
          {settings.enabled ? (
            <button type="button" className="button-primary" disabled={busy} onClick={() => void engine.back_up_now()}>
              {busy ? 'Backing up…' : 'Back up now'}
            </button>
          ) : (
            <button
              type="button"
              className="button-primary"
              disabled={busy || !desktop}
              onClick={() => void engine.enable()}
            >
              {busy ? 'Protecting…' : 'Enable protected backups'}
            </button>
          )}
          <button
            type="button"
            className="button-ghost"
            disabled={busy || !settings.enabled || !desktop}
            onClick={() => void engine.test_latest()}
          >
            {busy ? 'Testing…' : 'Test latest backup'}
          </button>
          <button
            type="button"
            className="button-ghost"
            disabled={!state.hasKey}
            onClick={() => void engine.save_recovery_key()}
          >
            Save recovery key
          </button>
          <BackupFileButton
            label="Restore protected backup"
            kind="protected"
            look="button-ghost"
            onChoose={(file) => engine.restore_file(file)}
            onFailure={(message) => engine.report_choice_failure(message)}
          />
          {settings.enabled ? (
            <button type="button" className="button-danger" disabled={busy} onClick={() => engine.disable()}>
              Disable automatic backup
            </button>
          ) : null}
        </div>
        {state.notice ? (
          <p className="protected-notice" role="status" ref={notice}>
            {state.notice}
          </p>
        ) : null}

        {desktop && files.length > 0 ? (
          <section className="protected-history stack" aria-label="Recovery history">
            <div className="protected-history-heading">
              <div>
                <h3>Recovery history</h3>
                <p className="muted">
                  Test or restore a specific encrypted point. Restore always creates a fresh pre-restore recovery copy
                  first.
                </p>
              </div>
              <button type="button" className="button-ghost" disabled={busy} onClick={() => void engine.refresh()}>
                Refresh
              </button>
            </div>
            <ul className="protected-history-list">
              {files.map((file, index) => (
                <RecoveryPointEntry key={file.path} file={file} latest={index === 0}>
                  <button
                    type="button"
                    className="button-ghost"
                    disabled={busy}
                    onClick={() => void engine.test_entry(file)}
                  >
                    Test
                  </button>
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
          </section>
        ) : null}

        <section className="protected-rule">
          <strong>Recovery rule</strong>
          <p>
            The encrypted backup and recovery key must not be stored only on the same computer. Keep the recovery key in
            a password manager, secure company vault, or separate offline location. A recovery test decrypts and
            validates a snapshot in memory only; it does not overwrite the live database.
          </p>
        </section>
      </div>
    </Modal>
  );
}
