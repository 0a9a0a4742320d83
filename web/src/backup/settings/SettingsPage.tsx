// The settings page: tutorial controls, the business currency, the door to protected backups,
// and the manual full backup (export, and restore with a recovery copy saved first).
import { useEffect, useId, useRef, useState } from 'react';
import type { Workspace } from '../../data/types';
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import { ServiceToolsCard } from '../../account/businesses/ServiceToolsCard';
import { industry_family } from '../../data/catalogue';
import { is_desktop_runtime } from '../../host/runtime';
import { CURRENCY_SETTING_KEY, normalize_currency_code, supported_currencies } from '../../money/currency';
import { PageHeader } from '../../ui';
import { BackupFileButton } from '../BackupFileButton';
import type { ChosenBackup } from '../backup_transfer';
import { failure_message } from '../../ui';
import type { RuntimeProfile } from '../../shell/runtime_profile';
import { OPEN_BACKUPS_EVENT } from '../protected/protected_backups';
import { OWNER_ONLY_MESSAGE, export_backup_file, restore_backup_file, type BackupFileSteps } from './backup_files';
import { page_backup_file_steps } from './page_steps';
import './settings_page.css';

export interface SettingsPageProps {
  workspace: Workspace | null;
  /** False while a company team member's session is active: the full backup is the owner's. */
  canManageBackups: boolean;
  /** Runs after a restore replaced the data (the shell reloads the business list). */
  onRestored: () => void;
  profile: RuntimeProfile;
  /** How backups are read and written (tests); by default the page's own. */
  steps?: BackupFileSteps;
}

const TUTORIAL_BUTTONS = [
  ['Start tutorial', 'ostrabel:tutorial-start'],
  ['Resume tutorial', 'ostrabel:tutorial-resume'],
  ['Restart tutorial', 'ostrabel:tutorial-restart'],
  ['Turn tutorial off', 'ostrabel:tutorial-off'],
] as const;

function CurrencyPanel({ workspace }: { workspace: Workspace | null }) {
  const select_id = useId();
  const [code, set_code] = useState('USD');
  const [message, set_message] = useState('');
  const workspace_id = workspace?.id ?? null;

  useEffect(() => {
    set_message('');
    if (workspace_id === null) {
      set_code('USD');
      return;
    }
    // The answer of a read overtaken by a newer one, or arriving after the page closed, is dropped.
    let current = true;
    get_workspace_setting(workspace_id, CURRENCY_SETTING_KEY).then(
      (stored) => {
        if (current) set_code(normalize_currency_code(stored));
      },
      (error: unknown) => {
        if (current) set_message(failure_message(error, 'The saved currency could not be read.'));
      },
    );
    return () => {
      current = false;
    };
  }, [workspace_id]);

  if (!workspace) {
    return (
      <section className="card stack">
        <h3>Business currency</h3>
        <p className="muted">Create or select a business to choose its currency.</p>
      </section>
    );
  }

  const save = async () => {
    try {
      await set_workspace_setting(workspace.id, CURRENCY_SETTING_KEY, code);
      set_message(`${workspace.name} will use ${code} for money displays.`);
    } catch (error) {
      const text = failure_message(error);
      set_message(
        text ? `Currency was not saved: ${text}` : 'Currency was not saved. Retry when storage is available.',
      );
    }
  };

  return (
    <section className="card stack">
      <h3>Business currency</h3>
      <p className="muted">
        Choose how money should be displayed for {workspace.name}. This setting is stored only for this business and is
        included in backups.
      </p>
      <div className="field">
        <label htmlFor={select_id}>Currency</label>
        <select
          id={select_id}
          value={code}
          onChange={(event) => {
            set_code(normalize_currency_code(event.target.value));
            set_message('');
          }}
        >
          {supported_currencies.map((currency) => (
            <option key={currency.code} value={currency.code}>
              {currency.label}
            </option>
          ))}
        </select>
      </div>
      <div className="button-row">
        <button type="button" className="button-primary" data-tutorial-id="save-currency" onClick={() => void save()}>
          Save currency
        </button>
      </div>
      {message ? (
        <p className="status-text" role="status">
          {message}
        </p>
      ) : null}
    </section>
  );
}

export function SettingsPage({ workspace, canManageBackups, onRestored, profile, steps }: SettingsPageProps) {
  const [backup_message, set_backup_message] = useState('');
  const [backup_steps] = useState(() => steps ?? page_backup_file_steps());
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const say = (text: string) => {
    if (live.current) set_backup_message(text);
  };
  // Each new message is brought into view: it answers a control that may sit above it.
  const message_line = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (backup_message) message_line.current?.scrollIntoView?.({ block: 'nearest' });
  }, [backup_message]);

  const export_all = async () => {
    if (!canManageBackups) {
      say(OWNER_ONLY_MESSAGE);
      return;
    }
    say('');
    say(await export_backup_file(backup_steps));
  };

  const restore_chosen = async (file: ChosenBackup) => {
    const outcome = await restore_backup_file(file, backup_steps, say);
    if (outcome === 'restored') onRestored();
  };

  const retail = workspace !== null && industry_family(workspace.industry) === 'retail-commerce';
  return (
    <div className="settings-page">
      <PageHeader eyebrow="SYSTEM" title="Settings" subtitle={profile.settingsSubtitle} />
      <div className="settings-grid">
        <section className="card stack">
          <h3>Tutorial Mode</h3>
          <p className="muted">
            Learn the actual Ostrabel screens at your own pace. Your place is saved for this account and business on
            this device.
          </p>
          <div className="button-row">
            {TUTORIAL_BUTTONS.map(([label, event]) => (
              <button
                key={event}
                type="button"
                className="button-ghost"
                onClick={() => window.dispatchEvent(new Event(event))}
              >
                {label}
              </button>
            ))}
          </div>
        </section>

        {workspace && retail ? <ServiceToolsCard workspaceId={workspace.id} /> : null}

        <CurrencyPanel workspace={workspace} />

        <section className="card stack">
          <h3>Backup settings</h3>
          <p className="muted">
            Keep recovery tools here while you work. Use Export backup for a copy of business records. Photo reports and
            uploaded photo files need their separate cloud backup.
          </p>
          {is_desktop_runtime() ? (
            <div className="button-row">
              <button
                type="button"
                className="button-primary"
                onClick={() => window.dispatchEvent(new Event(OPEN_BACKUPS_EVENT))}
              >
                Set up automatic desktop backups
              </button>
            </div>
          ) : (
            <p className="muted">Automatic folder backups are available in the downloaded desktop app.</p>
          )}
        </section>

        <section className="card stack">
          <h3>Export backup</h3>
          <p className="muted">Save all businesses, records, workflows, run history, and workspace settings.</p>
          <div className="button-row">
            <button
              type="button"
              className="button-primary"
              data-tutorial-id="export-backup"
              disabled={!canManageBackups}
              onClick={() => void export_all()}
            >
              Export backup
            </button>
          </div>
          {canManageBackups ? null : (
            <p className="muted">Only the company owner can export the complete company backup.</p>
          )}
        </section>

        <section className="card stack">
          <h3>Restore backup</h3>
          <p className="muted">
            Ostrabel validates IDs and relationships, then saves a recovery copy before replacing current data.
          </p>
          <div className="button-row">
            <BackupFileButton
              label="Choose backup file"
              kind="backup"
              look="button-ghost"
              tutorialId="restore-backup"
              disabled={!canManageBackups}
              onChoose={(file) => (canManageBackups ? restore_chosen(file) : say(OWNER_ONLY_MESSAGE))}
              onFailure={(message) => say(`Restore failed: ${message}`)}
            />
          </div>
          {canManageBackups ? null : (
            <p className="muted">Only the company owner can restore the complete company backup.</p>
          )}
          {backup_message ? (
            <p className="status-text" role="status" ref={message_line}>
              {backup_message}
            </p>
          ) : null}
        </section>

        <section className="card stack">
          <h3>Privacy</h3>
          <p className="muted">{profile.privacy}</p>
        </section>
      </div>
    </div>
  );
}

export default SettingsPage;
