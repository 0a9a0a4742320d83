// The engine behind the protected backups panel: the state it shows, every operation of its
// controls, and the automatic schedule that writes an encrypted backup every six hours and
// re-tests the newest one daily. Plain TypeScript: the root component renders its state and
// calls its operations; tests drive it with fake timers and a fake host.
import type { BackupBundle } from '../bundle';
import { backup_due, backup_health, recovery_test_due, type BackupHealth } from './backup_health';
import {
  ProtectedBackupError,
  UNDECRYPTABLE_MESSAGE,
  decrypt_protected_backup,
  is_decryption_failure,
  is_protected_envelope_text,
} from './envelope';
import {
  clamp_retention,
  load_protection_settings,
  save_protection_settings,
  type BackupProtectionSettings,
} from './protection_settings';
import type {
  BackupDirectorySuggestion,
  ProtectedBackupFile,
  ProtectedStore,
  ProtectedBackupWriteResult,
} from './protected_store';
import {
  INVALID_RECOVERY_KEY_MESSAGE,
  RECOVERY_KEY_FILE_NAME,
  RECOVERY_KEY_FILE_TYPE,
  new_recovery_key,
  normalize_recovery_key,
  read_recovery_key,
  recovery_key_file_text,
  store_recovery_key,
} from './recovery_key';
import { pre_restore_file_name } from '../recovery_copies';
import type { ChosenBackupSummary, HostChosenBackup } from '../../host/commands';

export const OPEN_BACKUPS_EVENT = 'ostrabel:open-backups';
export const FIRST_RUN_DELAY_MS = 5_000;
export const RUN_EVERY_MS = 3_600_000;

export const KEY_PROMPT = 'Paste the Ostrabel recovery key for this protected backup:';
const CHOOSE_FOLDER = 'Choose a backup folder first.';
const KEY_NOT_GIVEN = 'Recovery cancelled because a recovery key was not provided.';
const NOT_A_PROTECTED_FILE = 'Choose a .ldvbackup file created by Ostrabel protected backup.';
const MISSING_KEY_ERROR = 'The local recovery key is missing.';

/**
 * Protected backups chosen in the desktop host's file chooser: the host reads, decrypts, checks
 * and restores them, so that the page never holds the file or its bundle.
 */
export interface ChosenProtectedFiles {
  /** Decrypts and checks the file with the key, changing nothing (`protected` false: no protected backup). */
  open(chosen: HostChosenBackup, key: string): Promise<ChosenBackupSummary>;
  /** Replaces all data with the file; its handle is used up. */
  restore(chosen: HostChosenBackup, key: string): Promise<void>;
  /** Lets go of a file that will not be restored; never fails. */
  forget(chosen: HostChosenBackup): Promise<void>;
}

/** What the page around the engine provides; tests give stand-ins. */
export interface ProtectedBackupsDeps {
  is_desktop(): boolean;
  store: ProtectedStore;
  chosen_files: ChosenProtectedFiles;
  restore_bundle(bundle: BackupBundle): Promise<void>;
  /** Saves a backup file of all data; resolves once it counts as saved (on disk in the desktop runtime). */
  save_backup_file(file_name: string): Promise<unknown>;
  /** Saves a text file; resolves once it counts as saved. */
  save_text_file(text: string, file_name: string, type: string): Promise<unknown>;
  confirm(message: string): boolean;
  prompt(message: string): string | null;
  reload(): void;
  now(): Date;
  storage: Storage;
  /**
   * The current data cannot be read: `lindenvale.db` is damaged. A restore then takes no
   * recovery copy of it; the host keeps the damaged file aside and restores into a new one.
   */
  damaged_data?: boolean;
}

export interface ProtectedBackupsState {
  settings: BackupProtectionSettings;
  folderField: string;
  retentionField: number;
  suggestion: BackupDirectorySuggestion | null;
  files: readonly ProtectedBackupFile[];
  open: boolean;
  busy: boolean;
  notice: string;
  hasKey: boolean;
  /** When the state was last looked at by the schedule (health depends on the time). */
  checkedAt: number;
}

function failure_text(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/** "<n> B", "<x> KB" or "<x> MB" (one decimal). */
export function file_size_text(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** A moment as local date and time in the user's locale. */
export function local_time_text(moment: number | string): string {
  return new Date(moment).toLocaleString();
}

function counted(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

/** What a decrypted and checked backup holds, and where it was read. */
interface TestedBackup {
  path: string;
  workspaces: number;
  records: number;
  workflows: number;
}

function decrypted_counts(tested: TestedBackup): string {
  return (
    `${counted(tested.workspaces, 'business', 'businesses')} and ` +
    `${counted(tested.records, 'record', 'records')} decrypted and validated without changing live data.`
  );
}

function restore_question(
  what: string,
  tested: { workspaces: number; records: number; workflows: number },
  damaged: boolean,
): string {
  return [
    `Restore ${what}?`,
    '',
    `${tested.workspaces} businesses, ${tested.records} records, and ${tested.workflows} workflows will replace ${damaged ? 'the damaged data' : 'current data'}.`,
    '',
    damaged
      ? 'Ostrabel keeps the damaged database file in its data folder.'
      : 'Ostrabel will save a recovery copy of the current data first.',
  ].join('\n');
}

function saved_notice(result: ProtectedBackupWriteResult): string {
  const tiers = `Tiered history: ${result.kept_recent} recent · ${result.kept_daily} daily · ${result.kept_weekly} weekly. `;
  const removed =
    result.removed > 0
      ? `${result.removed} redundant ${result.removed === 1 ? 'snapshot' : 'snapshots'} removed.`
      : 'No redundant snapshots needed removal.';
  return `Protected backup saved and recovery-tested. ${tiers}${removed}`;
}

const TEST_FAILED_AFTER_SAVE =
  'Protected backup was saved, but its recovery test failed. Treat backup health as critical until Test latest backup passes.';

interface BackupOutcome {
  result: ProtectedBackupWriteResult;
  tested: boolean;
}

export class ProtectedBackups {
  private state: ProtectedBackupsState;
  private readonly listeners = new Set<() => void>();
  private readonly deps: ProtectedBackupsDeps;
  /** Settles when the backup write in progress ends; null when none runs. */
  private writing: Promise<void> | null = null;
  private started = false;
  private schedule_key = '';
  private schedule_generation = 0;
  private first_timer: ReturnType<typeof setTimeout> | undefined;
  private hourly_timer: ReturnType<typeof setInterval> | undefined;
  private refresh_ticket = 0;

  constructor(deps: ProtectedBackupsDeps) {
    this.deps = deps;
    const settings = load_protection_settings(deps.storage);
    this.state = {
      settings,
      folderField: settings.directory,
      retentionField: settings.retention,
      suggestion: null,
      files: [],
      open: false,
      busy: false,
      notice: '',
      hasKey: read_recovery_key(deps.storage) !== '',
      checkedAt: deps.now().getTime(),
    };
  }

  readonly get_state = (): ProtectedBackupsState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The health verdict of the state as last shown. */
  health(state: ProtectedBackupsState = this.state): BackupHealth {
    const s = state.settings;
    return backup_health(
      {
        enabled: s.enabled,
        directory: s.directory,
        hasKey: state.hasKey,
        filesFound: state.files.length,
        lastBackupAt: s.last_backup_at,
        lastBackupPath: s.last_backup_path,
        lastVerifiedAt: s.last_verified_at,
        lastVerifiedPath: s.last_verified_path,
        lastVerifyError: s.last_verify_error,
      },
      new Date(state.checkedAt),
    );
  }

  private set(patch: Partial<ProtectedBackupsState>): void {
    this.state = { ...this.state, ...patch, hasKey: read_recovery_key(this.deps.storage) !== '' };
    for (const listener of this.listeners) listener();
  }

  private notice(text: string): void {
    this.set({ notice: text });
  }

  /** Applies the changes to the settings as they are now, stores them and keeps them. */
  private update_settings(patch: Partial<BackupProtectionSettings>): BackupProtectionSettings {
    const saved = save_protection_settings({ ...this.state.settings, ...patch }, this.deps.storage);
    this.set({ settings: saved });
    this.sync_schedule();
    return saved;
  }

  // ---- lifecycle ---------------------------------------------------------------------------

  /** Starts the schedule and looks at the backup folder once. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.sync_schedule();
    void this.refresh();
  }

  stop(): void {
    this.started = false;
    this.sync_schedule();
  }

  open_panel(): void {
    this.set({ open: true });
    void this.refresh();
  }

  close_panel(): void {
    this.set({ open: false });
  }

  set_folder_field(text: string): void {
    this.set({ folderField: text });
  }

  set_retention_field(value: unknown): void {
    this.set({ retentionField: clamp_retention(value) });
  }

  // ---- the schedule ------------------------------------------------------------------------

  private sync_schedule(): void {
    const s = this.state.settings;
    const active = this.started && this.deps.is_desktop() && s.enabled && s.directory.trim() !== '';
    const key = active
      ? JSON.stringify([
          s.enabled,
          s.directory,
          s.last_backup_at,
          s.last_backup_path,
          s.last_verified_at,
          s.last_verified_path,
          s.retention,
        ])
      : '';
    if (key === this.schedule_key) return;
    this.schedule_key = key;
    this.schedule_generation += 1;
    clearTimeout(this.first_timer);
    clearInterval(this.hourly_timer);
    this.first_timer = undefined;
    this.hourly_timer = undefined;
    if (!active) return;
    const generation = this.schedule_generation;
    this.first_timer = setTimeout(() => void this.scheduled_run(generation), FIRST_RUN_DELAY_MS);
    this.hourly_timer = setInterval(() => void this.scheduled_run(generation), RUN_EVERY_MS);
  }

  private async scheduled_run(generation: number): Promise<void> {
    if (generation !== this.schedule_generation) return;
    // A backup being written is tested before it ends, and its outcome restarts the schedule:
    // a run now would only test the same file a second time, beside the first test.
    if (this.writing) return;
    const now = this.deps.now();
    this.set({ checkedAt: now.getTime() });
    const key = read_recovery_key(this.deps.storage);
    if (key === '') {
      this.update_settings({ last_verify_error: MISSING_KEY_ERROR });
      this.notice('Automatic backup needs attention: the local recovery key is missing.');
      return;
    }
    const s = this.state.settings;
    try {
      if (backup_due(s.last_backup_at, now)) await this.back_up({}, key, true);
      else if (recovery_test_due(s.last_verified_at, s.last_backup_path, s.last_verified_path, now))
        await this.recovery_test(s.directory, key, true);
    } catch {
      // A silent run leaves its failure in the notice and the settings.
    }
  }

  // ---- the folder --------------------------------------------------------------------------

  /** Asks for the suggested folder and lists the backup folder (desktop only). */
  async refresh(folder: string = this.state.settings.directory): Promise<void> {
    if (!this.deps.is_desktop()) return;
    const ticket = ++this.refresh_ticket;
    try {
      const suggestion = await this.deps.store.suggest();
      if (ticket !== this.refresh_ticket) return;
      let field = this.state.folderField;
      if (folder.trim() === '' && field.trim() === '') field = suggestion.path;
      this.set({ suggestion, folderField: field });
      const target = [folder, field, suggestion.path].find((candidate) => candidate.trim() !== '') ?? '';
      const files = await this.deps.store.list(target.trim());
      if (ticket !== this.refresh_ticket) return;
      this.set({ files });
    } catch (error) {
      this.notice(failure_text(error) || 'Could not inspect the backup location.');
    }
  }

  // ---- decryption, tests and backups -------------------------------------------------------

  /** Opens the envelope with the stored key; asks for the key only when there is none or it did not fit. */
  private async decrypt_with_key_or_ask(text: string): Promise<BackupBundle> {
    const stored = read_recovery_key(this.deps.storage);
    try {
      // Without a key this still checks the envelope, so that a wrong file is named before any prompt.
      return await decrypt_protected_backup(text, stored);
    } catch (error) {
      const no_key = stored === '' && error instanceof ProtectedBackupError && error.failure === 'invalid-key';
      if (!no_key && !is_decryption_failure(error)) throw error;
    }
    return decrypt_protected_backup(text, this.asked_key());
  }

  /** The key the user pastes; fails when none is given. */
  private asked_key(): string {
    const answer = this.deps.prompt(KEY_PROMPT);
    if (answer === null || answer.trim() === '') throw new Error(KEY_NOT_GIVEN);
    return answer;
  }

  /**
   * Runs a host operation on a file of the folder with the stored key; asks for the key only
   * when there is none or it did not open the file (the host reads the file before it looks at
   * the key, so a wrong file is named before any prompt). Answers its outcome and the key used.
   */
  private async with_key_or_ask<T>(open: (key: string) => Promise<T>): Promise<{ value: T; key: string }> {
    const stored = read_recovery_key(this.deps.storage);
    try {
      return { value: await open(stored), key: stored };
    } catch (error) {
      const message = failure_text(error);
      const no_key = stored === '' && message === INVALID_RECOVERY_KEY_MESSAGE;
      if (!no_key && message !== UNDECRYPTABLE_MESSAGE) throw error;
    }
    const key = normalize_recovery_key(this.asked_key());
    return { value: await open(key), key };
  }

  /**
   * Decrypts and checks a file of the folder (`name` "" for the newest) on the host. A bundle
   * the host's check refuses is opened once more in the page, so that the failure reads as the
   * page's own check words it (or passes where that check passes).
   */
  private async tested_backup(folder: string, name: string, key: string): Promise<TestedBackup> {
    const tested = await this.deps.store.test(folder, name, key);
    if (tested.refusal === null) return tested;
    const read = name === '' ? await this.deps.store.read_latest(folder) : await this.deps.store.read(folder, name);
    const bundle = await decrypt_protected_backup(read.contents, key);
    return {
      path: read.path,
      workspaces: bundle.workspaces.length,
      records: bundle.records.length,
      workflows: bundle.workflows.length,
    };
  }

  /** Decrypts and checks the newest backup of the folder, and records the outcome. */
  private async recovery_test(directory: string, key: string, silent: boolean): Promise<TestedBackup> {
    if (!this.deps.is_desktop()) throw new Error('Recovery testing is available in the installed desktop app.');
    const folder = directory.trim();
    if (folder === '') throw new Error(CHOOSE_FOLDER);
    try {
      const tested = await this.tested_backup(folder, '', key);
      this.update_settings({
        last_verified_at: this.deps.now().toISOString(),
        last_verified_path: tested.path,
        last_verify_error: '',
      });
      if (!silent) this.notice(`Recovery test passed. ${decrypted_counts(tested)}`);
      return tested;
    } catch (error) {
      const message = failure_text(error);
      this.update_settings({ last_verify_error: message || 'Recovery test failed.' });
      if (!silent) this.notice(message ? `Recovery test failed: ${message}` : 'Recovery test failed.');
      throw error;
    }
  }

  /**
   * Writes one encrypted backup of all data into the folder of the settings as they are with
   * `changes` applied, which are saved with its outcome; then tests it. Answers nothing when a
   * write is already in progress.
   */
  private async back_up(
    changes: Partial<BackupProtectionSettings>,
    key: string,
    silent: boolean,
  ): Promise<BackupOutcome | undefined> {
    if (!this.deps.is_desktop()) {
      throw new Error('Automatic protected backups are available in the installed desktop app.');
    }
    const settings = { ...this.state.settings, ...changes };
    const folder = settings.directory.trim();
    if (folder === '') throw new Error(CHOOSE_FOLDER);
    if (this.writing) return undefined;
    let done!: () => void;
    this.writing = new Promise<void>((resolve) => {
      done = resolve;
    });
    try {
      let result: ProtectedBackupWriteResult;
      try {
        const retention = clamp_retention(settings.retention);
        result = await this.deps.store.write_snapshot(folder, key, retention);
        this.update_settings({
          ...changes,
          retention,
          last_backup_at: result.saved_at,
          last_backup_path: result.path,
          last_verify_error: '',
        });
        this.set({ files: await this.deps.store.list(folder) });
      } catch (error) {
        const message = failure_text(error) || 'Protected backup failed.';
        this.notice(silent ? `Automatic backup needs attention: ${message}` : message);
        throw error;
      }
      let tested = true;
      try {
        await this.recovery_test(folder, key, true);
      } catch {
        tested = false;
      }
      if (!silent) {
        const notice = tested ? saved_notice(result) : TEST_FAILED_AFTER_SAVE;
        this.notice(result.prune_error ? `${notice} ${result.prune_error}` : notice);
      } else if (result.prune_error) {
        this.notice(`Automatic backup needs attention: ${result.prune_error}`);
      }
      return { result, tested };
    } finally {
      this.writing = null;
      done();
    }
  }

  /**
   * The copy of the current data a restore takes first, once any backup being written has
   * finished: a fresh protected backup when protection is set up, else a downloaded bundle.
   * Resolves only once the copy is saved.
   */
  private async pre_restore_copy(): Promise<void> {
    while (this.writing) await this.writing;
    const settings = this.state.settings;
    const key = read_recovery_key(this.deps.storage);
    if (settings.enabled && key !== '' && settings.directory.trim() !== '') {
      const outcome = await this.back_up({}, key, true);
      if (!outcome) throw new Error('Another protected backup is being written. Try again when it has finished.');
      return;
    }
    await this.deps.save_backup_file(pre_restore_file_name(this.deps.now()));
  }

  /**
   * Asks, takes the copy of the current data, then replaces the data with `restore`; reloads
   * once it is done. Declined, or without its copy, it changes nothing.
   */
  private async confirmed_restore(question: string, restore: () => Promise<void>): Promise<void> {
    const damaged = this.deps.damaged_data === true;
    if (!this.deps.confirm(question)) {
      this.notice('Restore cancelled.');
      return;
    }
    try {
      if (!damaged) await this.pre_restore_copy();
    } catch (error) {
      const message = failure_text(error);
      throw new Error(message ? `Restore failed: ${message}` : 'Restore failed.');
    }
    await restore();
    this.notice('Protected restore completed. Reloading Ostrabel…');
    this.deps.reload();
  }

  /** A chosen file's text: decrypted and checked in the page, then restored. */
  private async restore_from_text(text: string, description: string): Promise<void> {
    if (!is_protected_envelope_text(text)) throw new Error(NOT_A_PROTECTED_FILE);
    const bundle = await this.decrypt_with_key_or_ask(text);
    const counts = {
      workspaces: bundle.workspaces.length,
      records: bundle.records.length,
      workflows: bundle.workflows.length,
    };
    await this.confirmed_restore(restore_question(description, counts, this.deps.damaged_data === true), () =>
      this.deps.restore_bundle(bundle),
    );
  }

  /** Runs a control's operation with the buttons busy; its failure becomes the notice. */
  private async user_operation(operation: () => Promise<void>, fallback: string): Promise<void> {
    this.set({ busy: true });
    try {
      await operation();
    } catch (error) {
      this.notice(failure_text(error) || fallback);
    } finally {
      this.set({ busy: false });
    }
  }

  private async save_key_file(key: string): Promise<void> {
    await this.deps.save_text_file(recovery_key_file_text(key), RECOVERY_KEY_FILE_NAME, RECOVERY_KEY_FILE_TYPE);
  }

  // ---- the controls ------------------------------------------------------------------------

  /** "Enable protected backups". */
  enable(): Promise<void> {
    if (!this.deps.is_desktop()) {
      this.notice(
        'Open the installed desktop build to enable automatic protected backups. Browser development can still test the rest of Ostrabel.',
      );
      return Promise.resolve();
    }
    const { suggestion, folderField, retentionField } = this.state;
    const folder = folderField.trim() || suggestion?.path || '';
    if (folder === '') {
      this.notice(CHOOSE_FOLDER);
      return Promise.resolve();
    }
    return this.user_operation(async () => {
      let key = read_recovery_key(this.deps.storage);
      const key_is_new = key === '';
      if (key_is_new) {
        store_recovery_key(new_recovery_key(), this.deps.storage);
        key = read_recovery_key(this.deps.storage);
      }
      const suggested = suggestion !== null && folder === suggestion.path;
      const changes: Partial<BackupProtectionSettings> = {
        enabled: true,
        directory: folder,
        retention: clamp_retention(retentionField),
        provider: suggested ? suggestion.provider : 'Custom folder',
        cloud_detected: suggested ? suggestion.cloud_detected : false,
      };
      let outcome: BackupOutcome | undefined;
      try {
        outcome = await this.back_up(changes, key, false);
      } catch (error) {
        this.update_settings({ ...changes, enabled: false });
        throw error;
      }
      if (!outcome || !key_is_new) return;
      try {
        await this.save_key_file(key);
      } catch (error) {
        this.notice(
          `Protected backups are enabled, but the recovery-key file could not be saved: ${failure_text(error) || 'the download failed.'} Use Save recovery key to try again.`,
        );
        return;
      }
      this.notice(
        outcome.tested
          ? 'Protected backups are enabled, the first backup was recovery-tested, and a recovery-key file was downloaded. Store that key somewhere separate from this computer.'
          : `${TEST_FAILED_AFTER_SAVE} A recovery-key file was downloaded. Store that key somewhere separate from this computer.`,
      );
    }, 'Protected backup failed.');
  }

  /** "Back up now". */
  back_up_now(): Promise<void> {
    const key = read_recovery_key(this.deps.storage);
    if (key === '') {
      this.notice(
        'Recovery key is missing. Disable and re-enable protected backups to create a new protected backup set.',
      );
      return Promise.resolve();
    }
    const { folderField, retentionField, settings } = this.state;
    return this.user_operation(async () => {
      await this.back_up(
        { directory: folderField.trim() || settings.directory, retention: clamp_retention(retentionField) },
        key,
        false,
      );
    }, 'Protected backup failed.');
  }

  /** "Test latest backup". */
  test_latest(): Promise<void> {
    const key = read_recovery_key(this.deps.storage);
    if (key === '') {
      this.notice('Recovery key is missing. Ostrabel cannot prove this backup can be restored.');
      return Promise.resolve();
    }
    return this.user_operation(async () => {
      try {
        await this.recovery_test(this.state.settings.directory, key, false);
      } catch {
        return; // the test has put its failure in the notice
      }
      await this.refresh();
    }, 'Recovery test failed.');
  }

  /** "Save recovery key". */
  save_recovery_key(): Promise<void> {
    const key = read_recovery_key(this.deps.storage);
    if (key === '') {
      this.notice('No recovery key exists yet. Enable protected backups first.');
      return Promise.resolve();
    }
    return this.user_operation(async () => {
      try {
        await this.save_key_file(key);
      } catch (error) {
        throw new Error(`The recovery-key file could not be saved: ${failure_text(error) || 'the download failed.'}`);
      }
      this.notice(
        'Recovery key downloaded. Keep it separate from the computer and separate from the encrypted backup folder.',
      );
    }, 'The recovery-key file could not be saved.');
  }

  /**
   * "Restore protected backup" with a chosen file: a file of the page (the browser's) is read,
   * decrypted and checked here; one the desktop host opened is decrypted, checked and restored
   * by the host.
   */
  restore_file(file: { name: string; text(): Promise<string> } | HostChosenBackup): Promise<void> {
    return this.user_operation(async () => {
      if ('handle' in file) await this.restore_host_file(file);
      else await this.restore_from_text(await file.text(), `protected backup ${file.name}`);
    }, 'Protected restore failed.');
  }

  /** Says why a chosen file could not be opened. */
  report_choice_failure(message: string): void {
    this.notice(message);
  }

  /** A file the host opened: checked with the stored key (or the one asked for), then restored. */
  private async restore_host_file(chosen: HostChosenBackup): Promise<void> {
    const files = this.deps.chosen_files;
    let used = false;
    try {
      const { value: tested, key } = await this.with_key_or_ask(async (key) => {
        const opened = await files.open(chosen, key);
        if (!opened.protected) throw new Error(NOT_A_PROTECTED_FILE);
        return opened;
      });
      const question = restore_question(`protected backup ${chosen.name}`, tested, this.deps.damaged_data === true);
      await this.confirmed_restore(question, () => {
        used = true;
        return files.restore(chosen, key);
      });
    } finally {
      if (!used) await files.forget(chosen);
    }
  }

  /** "Disable automatic backup". */
  disable(): void {
    if (
      !this.deps.confirm('Disable automatic protected backups? Existing encrypted backup files will not be deleted.')
    ) {
      return;
    }
    this.update_settings({ enabled: false });
    this.notice('Automatic backups are disabled. Existing protected backup files were left untouched.');
  }

  /** The folder of the recovery history. */
  private history_folder(): string {
    const folder = this.state.settings.directory.trim();
    if (!this.deps.is_desktop() || folder === '') {
      throw new Error('Recovery history requires the installed desktop app and configured backup folder.');
    }
    return folder;
  }

  /** "Test" on a history entry. */
  test_entry(entry: ProtectedBackupFile): Promise<void> {
    return this.user_operation(async () => {
      try {
        const folder = this.history_folder();
        const { value: tested } = await this.with_key_or_ask((key) => this.tested_backup(folder, entry.name, key));
        if (entry.path === this.state.settings.last_backup_path) {
          this.update_settings({
            last_verified_at: this.deps.now().toISOString(),
            last_verified_path: entry.path,
            last_verify_error: '',
          });
        }
        this.notice(`${local_time_text(entry.modified_ms)} passed a recovery test: ${decrypted_counts(tested)}`);
      } catch (error) {
        const message = failure_text(error);
        throw new Error(message ? `Historical recovery test failed: ${message}` : 'Historical recovery test failed.');
      }
    }, 'Historical recovery test failed.');
  }

  /** "Restore" on a history entry: the host decrypts, checks and restores the file itself. */
  restore_entry(entry: ProtectedBackupFile): Promise<void> {
    return this.user_operation(async () => {
      const folder = this.history_folder();
      const { value: tested, key } = await this.with_key_or_ask((key) => this.tested_backup(folder, entry.name, key));
      const question = restore_question(
        `recovery point from ${local_time_text(entry.modified_ms)}`,
        tested,
        this.deps.damaged_data === true,
      );
      await this.confirmed_restore(question, () => this.deps.store.restore(folder, entry.name, key));
    }, 'Historical protected restore failed.');
  }
}
