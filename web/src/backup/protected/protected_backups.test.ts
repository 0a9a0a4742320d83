import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackupBundle } from '../bundle';
import type { ChosenBackupSummary, HostChosenBackup } from '../../host/commands';
import {
  ProtectedBackupError,
  decrypt_protected_backup,
  encrypt_backup_bundle,
  is_protected_envelope_text,
} from './envelope';
import {
  FIRST_RUN_DELAY_MS,
  KEY_PROMPT,
  ProtectedBackups,
  RUN_EVERY_MS,
  type ChosenProtectedFiles,
  type ProtectedBackupsDeps,
  type ProtectedBackupsState,
} from './protected_backups';
import { load_protection_settings, save_protection_settings, DEFAULT_PROTECTION_SETTINGS } from './protection_settings';
import type {
  ProtectedBackupContents,
  ProtectedBackupTest,
  ProtectedStore,
  ProtectedBackupWriteResult,
} from './protected_store';
import { RECOVERY_KEY_STORAGE_KEY, new_recovery_key, read_recovery_key, store_recovery_key } from './recovery_key';

const SUGGESTED = '/home/ana/Documents/Ostrabel Backups';
const START = new Date('2026-03-10T08:00:00.000Z');

function bundle_with(names: string[]): BackupBundle {
  const at = '2026-03-01T00:00:00.000Z';
  return {
    version: 1,
    exported_at: at,
    workspaces: [{ id: 'ws_a', name: 'Harbor Bakery', industry: 'Bakery', created_at: at }],
    records: names.map((name, i) => ({
      id: `rec_${i}`,
      workspace_id: 'ws_a',
      module_id: 'contacts',
      data_json: JSON.stringify({ name }),
      created_at: at,
      updated_at: at,
    })),
    workflows: [],
    workflow_runs: [],
    settings: [],
  };
}

// A folder store in memory, newest file first, with failures to inject. Like the host, it
// writes, tests and restores whole backups itself, from the live data and the key it is given.
class FakeStore implements ProtectedStore {
  files: ProtectedBackupContents[] = [];
  writes = 0;
  fail_write = '';
  prune_error = '';
  events: string[];
  live: { bundle: BackupBundle };
  constructor(events: string[], live: { bundle: BackupBundle }) {
    this.events = events;
    this.live = live;
  }
  suggest = vi.fn(async () => ({ path: SUGGESTED, provider: 'Local Documents', cloud_detected: false }));
  list = vi.fn(async (directory: string) =>
    this.files.filter((file) => file.path.startsWith(`${directory}/`)).map(({ contents: _, ...file }) => file),
  );
  write_snapshot = vi.fn(async (directory: string, key: string): Promise<ProtectedBackupWriteResult> => {
    if (this.fail_write) throw new Error(this.fail_write);
    const contents = await encrypt_backup_bundle(structuredClone(this.live.bundle), key);
    this.writes += 1;
    const name = `lindenvale-auto-${Date.now() + this.writes}-0a1b2c3d4e5f.ldvbackup`;
    const path = `${directory}/${name}`;
    this.files.unshift({ name, path, modified_ms: Date.now(), size: contents.length, contents });
    this.events.push('write');
    const saved_at = (JSON.parse(contents) as { exported_at: string }).exported_at;
    return {
      path,
      removed: 0,
      saved_at,
      kept_recent: this.files.length,
      kept_daily: 0,
      kept_weekly: 0,
      kept_total: this.files.length,
      prune_error: this.prune_error,
    };
  });
  read = vi.fn(async (_directory: string, name: string) => {
    const file = this.files.find((entry) => entry.name === name);
    if (!file) throw new Error('The selected protected backup no longer exists in this folder.');
    return file;
  });
  read_latest = vi.fn(async () => {
    const file = this.files[0];
    if (!file) throw new Error('No protected Ostrabel backup was found in this folder.');
    return file;
  });
  /** Decrypts a file; a bundle that is not sound is no failure but a refusal, as on the host. */
  private async opened(directory: string, name: string, key: string) {
    const file = name === '' ? await this.read_latest() : await this.read(directory, name);
    try {
      return { file, bundle: await decrypt_protected_backup(file.contents, key), refusal: null };
    } catch (error) {
      if (error instanceof ProtectedBackupError) throw new Error(error.message);
      return { file, bundle: null, refusal: (error as Error).message };
    }
  }
  test = vi.fn(async (directory: string, name: string, key: string): Promise<ProtectedBackupTest> => {
    const { file, bundle, refusal } = await this.opened(directory, name, key);
    const { contents: _, ...entry } = file;
    return {
      ...entry,
      workspaces: bundle?.workspaces.length ?? 0,
      records: bundle?.records.length ?? 0,
      workflows: bundle?.workflows.length ?? 0,
      refusal,
    };
  });
  restore = vi.fn(async (directory: string, name: string, key: string) => {
    const { bundle, refusal } = await this.opened(directory, name, key);
    if (!bundle) throw new Error(refusal ?? '');
    this.events.push('restore');
    this.live.bundle = bundle;
  });
}

// Files chosen in the host's chooser, kept by handle as their text; like the host, it decrypts,
// checks and restores them itself with the key it is given.
class FakeChosenFiles implements ChosenProtectedFiles {
  texts = new Map<string, string>();
  forgotten: string[] = [];
  events: string[];
  live: { bundle: BackupBundle };
  constructor(events: string[], live: { bundle: BackupBundle }) {
    this.events = events;
    this.live = live;
  }
  /** A chosen file holding `text`. */
  choose(name: string, text: string): HostChosenBackup {
    const handle = `handle-${this.texts.size + 1}`;
    this.texts.set(handle, text);
    return { handle, name };
  }
  private async bundle(chosen: HostChosenBackup, key: string): Promise<BackupBundle | null> {
    const text = this.texts.get(chosen.handle);
    if (text === undefined) throw new Error('The chosen backup file is no longer available. Choose the file again.');
    if (!is_protected_envelope_text(text)) return null;
    try {
      return await decrypt_protected_backup(text, key);
    } catch (error) {
      throw new Error((error as Error).message);
    }
  }
  open = vi.fn(async (chosen: HostChosenBackup, key: string): Promise<ChosenBackupSummary> => {
    const bundle = await this.bundle(chosen, key);
    return {
      name: chosen.name,
      protected: bundle !== null,
      workspaces: bundle?.workspaces.length ?? 0,
      records: bundle?.records.length ?? 0,
      workflows: bundle?.workflows.length ?? 0,
    };
  });
  restore = vi.fn(async (chosen: HostChosenBackup, key: string) => {
    const bundle = await this.bundle(chosen, key);
    this.texts.delete(chosen.handle);
    if (!bundle) throw new Error('Choose a .ldvbackup file created by Ostrabel protected backup.');
    this.events.push('restore');
    this.live.bundle = bundle;
  });
  forget = vi.fn(async (chosen: HostChosenBackup) => {
    this.texts.delete(chosen.handle);
    this.forgotten.push(chosen.handle);
  });
}

function harness(options: { desktop?: boolean; damaged_data?: boolean } = {}) {
  const events: string[] = [];
  const live = { bundle: bundle_with(['Ana', 'Ben']) };
  const store = new FakeStore(events, live);
  const chosen_files = new FakeChosenFiles(events, live);
  const deps = {
    is_desktop: () => options.desktop ?? true,
    store,
    chosen_files,
    restore_bundle: vi.fn(async (bundle: BackupBundle) => {
      events.push('restore');
      live.bundle = bundle;
    }),
    save_backup_file: vi.fn(async (name: string) => {
      events.push(`copy ${name}`);
    }),
    save_text_file: vi.fn(async (_text: string, name: string) => {
      events.push(`file ${name}`);
    }),
    confirm: vi.fn((_message: string) => true),
    prompt: vi.fn((_message: string): string | null => null),
    reload: vi.fn(),
    now: () => new Date(Date.now()),
    storage: localStorage,
    damaged_data: options.damaged_data,
  } satisfies ProtectedBackupsDeps;
  return { engine: new ProtectedBackups(deps), store, chosen_files, deps, live, events };
}

type Harness = ReturnType<typeof harness>;

/** Resolves once the engine's state satisfies `check` (encryption finishes outside the fake timers). */
function state_where(engine: ProtectedBackups, check: (state: ProtectedBackupsState) => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (check(engine.get_state())) return resolve();
    const stop = engine.subscribe(() => {
      if (!check(engine.get_state())) return;
      stop();
      resolve();
    });
  });
}

function enable_settings(directory = SUGGESTED) {
  save_protection_settings({ ...DEFAULT_PROTECTION_SETTINGS, enabled: true, directory, provider: 'Local Documents' });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(START);
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('enabling protected backups', () => {
  it('uses the suggested folder, writes and tests the first backup, then saves the new key file', async () => {
    const { engine, store, events } = harness();
    await engine.refresh();
    expect(engine.get_state().folderField).toBe(SUGGESTED);
    await engine.enable();
    const state = engine.get_state();
    expect(state.notice).toBe(
      'Protected backups are enabled, the first backup was recovery-tested, and a recovery-key file was downloaded. Store that key somewhere separate from this computer.',
    );
    expect(events).toEqual(['write', 'file lindenvale-recovery-key.txt']);
    expect(state.settings).toMatchObject({
      enabled: true,
      directory: SUGGESTED,
      provider: 'Local Documents',
      cloud_detected: false,
      retention: 30,
      last_backup_path: store.files[0]?.path,
      last_verified_path: store.files[0]?.path,
      last_verify_error: '',
    });
    expect(load_protection_settings()).toEqual(state.settings);
    expect(state.files).toHaveLength(1);
    expect(state.busy).toBe(false);
    expect(engine.health().label).toBe('Off-device copy not confirmed');
  });

  it('records a typed folder as a custom folder', async () => {
    const { engine } = harness();
    await engine.refresh();
    engine.set_folder_field('  /srv/dropbox-copy/Backups ');
    engine.set_retention_field('12');
    await engine.enable();
    expect(engine.get_state().settings).toMatchObject({
      directory: '/srv/dropbox-copy/Backups',
      provider: 'Custom folder',
      cloud_detected: false,
      retention: 12,
    });
  });

  it('leaves protection off and offers no key file when the first backup fails, keeping the new key', async () => {
    const { engine, store, events } = harness();
    await engine.refresh();
    store.fail_write = 'Could not create backup folder: Permission denied';
    await engine.enable();
    expect(engine.get_state().notice).toBe('Could not create backup folder: Permission denied');
    expect(engine.get_state().settings.enabled).toBe(false);
    expect(events).toEqual([]);
    expect(read_recovery_key()).not.toBe('');
  });

  it('says so when the key file could not be saved', async () => {
    const { engine, deps } = harness();
    await engine.refresh();
    deps.save_text_file.mockRejectedValueOnce(
      new Error('Could not save lindenvale-recovery-key.txt: Read-only file system'),
    );
    await engine.enable();
    expect(engine.get_state().settings.enabled).toBe(true);
    expect(engine.get_state().notice).toBe(
      'Protected backups are enabled, but the recovery-key file could not be saved: Could not save lindenvale-recovery-key.txt: Read-only file system Use Save recovery key to try again.',
    );
  });

  it('is only for the desktop', async () => {
    const { engine, events } = harness({ desktop: false });
    await engine.enable();
    expect(engine.get_state().notice).toBe(
      'Open the installed desktop build to enable automatic protected backups. Browser development can still test the rest of Ostrabel.',
    );
    expect(events).toEqual([]);
  });
});

describe('backing up and testing', () => {
  it('reports the tiers, and a pruning failure after the file was saved', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine, store } = harness();
    await engine.back_up_now();
    expect(engine.get_state().notice).toBe(
      'Protected backup saved and recovery-tested. Tiered history: 1 recent · 0 daily · 0 weekly. No redundant snapshots needed removal.',
    );
    store.prune_error = 'Backup was saved, but an old snapshot could not be removed: Permission denied';
    await engine.back_up_now();
    const state = engine.get_state();
    expect(state.notice).toBe(
      'Protected backup saved and recovery-tested. Tiered history: 2 recent · 0 daily · 0 weekly. No redundant snapshots needed removal. Backup was saved, but an old snapshot could not be removed: Permission denied',
    );
    expect(state.settings.last_backup_path).toBe(store.files[0]?.path);
  });

  it('needs the key', async () => {
    enable_settings();
    const { engine, events } = harness();
    await engine.back_up_now();
    expect(engine.get_state().notice).toBe(
      'Recovery key is missing. Disable and re-enable protected backups to create a new protected backup set.',
    );
    await engine.test_latest();
    expect(engine.get_state().notice).toBe(
      'Recovery key is missing. Ostrabel cannot prove this backup can be restored.',
    );
    await engine.save_recovery_key();
    expect(engine.get_state().notice).toBe('No recovery key exists yet. Enable protected backups first.');
    expect(events).toEqual([]);
  });

  it('tests the newest file and counts what it holds', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine, live } = harness();
    await engine.back_up_now();
    live.bundle = bundle_with([]);
    await engine.test_latest();
    expect(engine.get_state().notice).toBe(
      'Recovery test passed. 1 business and 2 records decrypted and validated without changing live data.',
    );
    // A key that no longer fits: the failure is recorded and health turns critical.
    store_recovery_key(new_recovery_key());
    await engine.test_latest();
    expect(engine.get_state().notice).toBe(
      'Recovery test failed: Protected backup could not be decrypted. Check the recovery key and try again.',
    );
    expect(engine.get_state().settings.last_verify_error).toBe(
      'Protected backup could not be decrypted. Check the recovery key and try again.',
    );
    expect(engine.health().label).toBe('Recovery test failed');
  });

  it('saves the key file on request', async () => {
    store_recovery_key(new_recovery_key());
    const { engine, deps } = harness();
    await engine.save_recovery_key();
    expect(deps.save_text_file).toHaveBeenCalledWith(
      expect.stringContaining(read_recovery_key()),
      'lindenvale-recovery-key.txt',
      'text/plain;charset=utf-8',
    );
    expect(engine.get_state().notice).toBe(
      'Recovery key downloaded. Keep it separate from the computer and separate from the encrypted backup folder.',
    );
  });

  it('disables after confirmation without touching files', () => {
    enable_settings();
    const { engine, deps, store } = harness();
    deps.confirm.mockReturnValueOnce(false);
    engine.disable();
    expect(engine.get_state().settings.enabled).toBe(true);
    engine.disable();
    expect(deps.confirm).toHaveBeenCalledWith(
      'Disable automatic protected backups? Existing encrypted backup files will not be deleted.',
    );
    expect(engine.get_state().settings.enabled).toBe(false);
    expect(engine.get_state().notice).toBe(
      'Automatic backups are disabled. Existing protected backup files were left untouched.',
    );
    expect(store.write_snapshot).not.toHaveBeenCalled();
  });
});

describe('the schedule', () => {
  it('backs up 5 s after start, then finds nothing due until six hours have passed', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine, store } = harness();
    engine.start();
    // A run starts its write at once; encrypting it takes real time, outside the fake timers.
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS - 1);
    expect(store.write_snapshot).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(store.write_snapshot).toHaveBeenCalledTimes(1);
    await state_where(engine, (state) => state.settings.last_verified_path !== '');
    expect(store.writes).toBe(1);
    expect(engine.get_state().settings.last_verified_path).toBe(store.files[0]?.path);
    expect(engine.get_state().notice).toBe('');
    // The saved backup restarted the timers: the next run finds nothing due.
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS + 5 * RUN_EVERY_MS);
    expect(store.write_snapshot).toHaveBeenCalledTimes(1);
    expect(store.test).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(RUN_EVERY_MS);
    expect(store.write_snapshot).toHaveBeenCalledTimes(2);
    // The run ends with the new file's recovery test; until then it still changes the settings.
    await state_where(
      engine,
      (state) => state.files.length === 2 && state.settings.last_verified_path === state.files[0]?.path,
    );
    expect(store.writes).toBe(2);
    expect(store.test).toHaveBeenCalledTimes(2);
    engine.stop();
  });

  it('re-tests the newest backup once its test is a day old', async () => {
    store_recovery_key(new_recovery_key());
    enable_settings();
    const { engine, store } = harness();
    await engine.back_up_now();
    const tested = store.test.mock.calls.length;
    // The backup itself is kept fresh by another computer's clock: only the test falls due.
    const day_old = new Date(START.getTime() - 25 * RUN_EVERY_MS).toISOString();
    save_protection_settings({ ...load_protection_settings(), last_verified_at: day_old });
    const again = harness();
    again.store.files = store.files;
    again.engine.start();
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    await state_where(again.engine, (state) => state.settings.last_verified_at !== day_old);
    expect(again.store.write_snapshot).not.toHaveBeenCalled();
    expect(again.store.test.mock.calls.length).toBe(1);
    expect(tested).toBe(1);
    expect(again.engine.get_state().settings.last_verified_at).toBe(
      new Date(START.getTime() + FIRST_RUN_DELAY_MS).toISOString(),
    );
    again.engine.stop();
  });

  it('records a missing key and does nothing after it is stopped', async () => {
    enable_settings();
    const { engine, store } = harness();
    engine.start();
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    expect(engine.get_state().settings.last_verify_error).toBe('The local recovery key is missing.');
    expect(engine.get_state().notice).toBe('Automatic backup needs attention: the local recovery key is missing.');
    expect(engine.health().label).toBe('Recovery key missing');

    store_recovery_key(new_recovery_key());
    engine.stop();
    await vi.advanceTimersByTimeAsync(10 * RUN_EVERY_MS);
    expect(store.write_snapshot).not.toHaveBeenCalled();
  });

  it('restarts its timers when the settings change, and stays off while protection is off', async () => {
    store_recovery_key(new_recovery_key());
    const { engine, store } = harness();
    engine.start();
    await vi.advanceTimersByTimeAsync(2 * RUN_EVERY_MS);
    expect(store.write_snapshot).not.toHaveBeenCalled();
    await engine.refresh();
    await engine.enable();
    expect(store.writes).toBe(1);
    engine.set_folder_field('/srv/other');
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    expect(store.write_snapshot).toHaveBeenCalledTimes(1);
    engine.stop();
  });

  it('leaves a backup whose recovery test is still running to finish, testing it once', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine, store } = harness();
    const test = store.test.getMockImplementation()!;
    let release!: () => void;
    const testing = new Promise<void>((started) => {
      store.test.mockImplementationOnce(async (...args) => {
        started();
        await new Promise<void>((resolve) => {
          release = resolve;
        });
        return test(...args);
      });
    });
    engine.start();
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    await testing;
    // Saving the file restarted the timers; their first run comes while its test still runs.
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    expect(store.test).toHaveBeenCalledTimes(1);
    release();
    await state_where(engine, (state) => state.settings.last_verified_path === store.files[0]?.path);
    expect(store.write_snapshot).toHaveBeenCalledTimes(1);
    expect(store.test).toHaveBeenCalledTimes(1);
    expect(engine.get_state().settings.last_verify_error).toBe('');
    engine.stop();
  });

  it('leaves failures of a silent run in the notice', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine, store } = harness();
    store.fail_write = 'Could not write protected backup: No space left on device';
    engine.start();
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    await state_where(engine, (state) => state.notice !== '');
    expect(engine.get_state().notice).toBe(
      'Automatic backup needs attention: Could not write protected backup: No space left on device',
    );
    expect(engine.get_state().busy).toBe(false);
    engine.stop();
  });
});

describe('restoring a protected backup', () => {
  async function with_backup(): Promise<Harness> {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const h = harness();
    await h.engine.back_up_now();
    h.events.length = 0;
    h.live.bundle = bundle_with(['Ana']); // a customer deleted since
    return h;
  }

  it('asks, takes a fresh protected backup first, restores and reloads', async () => {
    const h = await with_backup();
    const entry = h.engine.get_state().files[0];
    await h.engine.restore_entry(entry);
    expect(h.deps.confirm).toHaveBeenCalledWith(
      `Restore recovery point from ${new Date(entry.modified_ms).toLocaleString()}?\n\n1 businesses, 2 records, and 0 workflows will replace current data.\n\nOstrabel will save a recovery copy of the current data first.`,
    );
    expect(h.events).toEqual(['write', 'restore']);
    expect(h.live.bundle.records).toHaveLength(2);
    expect(h.engine.get_state().notice).toBe('Protected restore completed. Reloading Ostrabel…');
    expect(h.deps.reload).toHaveBeenCalledTimes(1);
  });

  it('waits for a backup being written, then takes its own copy', async () => {
    const h = await with_backup();
    let release!: () => void;
    const write = h.store.write_snapshot.getMockImplementation();
    h.store.write_snapshot.mockImplementationOnce(async (...args) => {
      h.events.push('write (held)');
      await new Promise<void>((resolve) => {
        release = resolve;
      });
      return write!(...args);
    });
    const running = h.engine.back_up_now();
    // Once it is confirmed, the restore goes straight on to its copy, which must wait.
    const confirmed = new Promise<void>((resolve) => {
      h.deps.confirm.mockImplementationOnce(() => {
        resolve();
        return true;
      });
    });
    const restoring = h.engine.restore_entry(h.engine.get_state().files[0]);
    await confirmed;
    expect(h.events).toEqual(['write (held)']);
    release();
    await running;
    await restoring;
    expect(h.events).toEqual(['write (held)', 'write', 'write', 'restore']);
  });

  it('changes nothing when the copy cannot be taken or the restore is declined', async () => {
    const h = await with_backup();
    h.store.fail_write = 'Could not create backup file: Read-only file system';
    await h.engine.restore_entry(h.engine.get_state().files[0]);
    expect(h.engine.get_state().notice).toBe('Restore failed: Could not create backup file: Read-only file system');
    expect(h.store.restore).not.toHaveBeenCalled();

    h.store.fail_write = '';
    h.events.length = 0;
    h.deps.confirm.mockReturnValueOnce(false);
    await h.engine.restore_entry(h.engine.get_state().files[0]);
    expect(h.engine.get_state().notice).toBe('Restore cancelled.');
    expect(h.events).toEqual([]);
  });

  it('with protection off downloads a recovery copy first, and stops when it is not saved', async () => {
    store_recovery_key(new_recovery_key());
    const h = harness({ desktop: false });
    const text = await encrypt_backup_bundle(bundle_with(['Ana', 'Ben', 'Cy']), read_recovery_key());
    const file = { name: 'lindenvale-auto-1.ldvbackup', text: async () => text };
    await h.engine.restore_file(file);
    expect(h.events).toEqual([
      expect.stringMatching(/^copy lindenvale-pre-restore-recovery-2026-03-10T08-00-00-000Z\.json$/),
      'restore',
    ]);
    expect(h.deps.confirm.mock.calls[0]?.[0]).toMatch(/^Restore protected backup lindenvale-auto-1\.ldvbackup\?\n/);

    h.events.length = 0;
    h.deps.save_backup_file.mockRejectedValueOnce(
      new Error('Could not create the download folder /x: Not a directory'),
    );
    await h.engine.restore_file(file);
    expect(h.engine.get_state().notice).toBe(
      'Restore failed: Could not create the download folder /x: Not a directory',
    );
    expect(h.events).toEqual([]);
  });

  it('over damaged data restores without a recovery copy, which could not be read', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const h = harness({ damaged_data: true });
    h.store.files.unshift({
      name: 'lindenvale-auto-1-0a1b2c3d4e5f.ldvbackup',
      path: `${SUGGESTED}/lindenvale-auto-1-0a1b2c3d4e5f.ldvbackup`,
      modified_ms: START.getTime(),
      size: 10,
      contents: await encrypt_backup_bundle(bundle_with(['Ana', 'Ben']), read_recovery_key()),
    });
    await h.engine.refresh();
    h.deps.save_backup_file.mockRejectedValue('The local business database is damaged: file is not a database');
    await h.engine.restore_entry(h.engine.get_state().files[0]);
    expect(h.deps.confirm.mock.calls[0]?.[0]).toMatch(
      /\n\n1 businesses, 2 records, and 0 workflows will replace the damaged data\.\n\nOstrabel keeps the damaged database file in its data folder\.$/,
    );
    expect(h.events).toEqual(['restore']);
    expect(h.engine.get_state().notice).toBe('Protected restore completed. Reloading Ostrabel…');
    expect(h.deps.reload).toHaveBeenCalledTimes(1);
  });

  it('asks for the key only when there is none or it does not open the file', async () => {
    const key = new_recovery_key();
    const text = await encrypt_backup_bundle(bundle_with(['Ana']), key);
    const h = harness({ desktop: false });
    const file = (contents: string) => ({ name: 'chosen.ldvbackup', text: async () => contents });

    await h.engine.restore_file(file(JSON.stringify(bundle_with([]))));
    expect(h.engine.get_state().notice).toBe('Choose a .ldvbackup file created by Ostrabel protected backup.');
    expect(h.deps.prompt).not.toHaveBeenCalled();

    // No stored key: asked; no answer cancels.
    await h.engine.restore_file(file(text));
    expect(h.deps.prompt).toHaveBeenCalledWith(KEY_PROMPT);
    expect(h.engine.get_state().notice).toBe('Recovery cancelled because a recovery key was not provided.');

    // A stored key that does not fit: asked, and the pasted key file opens it.
    store_recovery_key(new_recovery_key());
    h.deps.prompt.mockReturnValueOnce(`Ostrabel Protected Backup Recovery Key\n\n${key}\n`);
    await h.engine.restore_file(file(text));
    expect(h.deps.prompt).toHaveBeenCalledTimes(2);
    expect(h.deps.restore_bundle).toHaveBeenCalledTimes(1);

    // The right stored key: no question.
    localStorage.setItem(RECOVERY_KEY_STORAGE_KEY, key);
    await h.engine.restore_file(file(text));
    expect(h.deps.prompt).toHaveBeenCalledTimes(2);
    expect(h.deps.restore_bundle).toHaveBeenCalledTimes(2);
  });
});

describe('a protected backup chosen in the chooser of the desktop host', () => {
  it('is opened, asked about and restored by the host, and let go of when it is not restored', async () => {
    const key = new_recovery_key();
    const text = await encrypt_backup_bundle(bundle_with(['Ana', 'Ben', 'Cy']), key);
    const h = harness();
    const files = h.chosen_files;

    const plain = files.choose('export.json', JSON.stringify(bundle_with([])));
    await h.engine.restore_file(plain);
    expect(h.engine.get_state().notice).toBe('Choose a .ldvbackup file created by Ostrabel protected backup.');
    expect(h.deps.prompt).not.toHaveBeenCalled();
    expect(files.forgotten).toEqual([plain.handle]);

    // No stored key: asked; no answer cancels.
    const first = files.choose('lindenvale-auto-1.ldvbackup', text);
    await h.engine.restore_file(first);
    expect(h.deps.prompt).toHaveBeenCalledWith(KEY_PROMPT);
    expect(h.engine.get_state().notice).toBe('Recovery cancelled because a recovery key was not provided.');
    expect(files.forgotten).toEqual([plain.handle, first.handle]);

    // A stored key that does not fit: asked; declined at the question, nothing is restored.
    store_recovery_key(new_recovery_key());
    const second = files.choose('lindenvale-auto-1.ldvbackup', text);
    h.deps.prompt.mockReturnValueOnce(key);
    h.deps.confirm.mockReturnValueOnce(false);
    await h.engine.restore_file(second);
    expect(h.deps.confirm).toHaveBeenLastCalledWith(
      'Restore protected backup lindenvale-auto-1.ldvbackup?\n\n1 businesses, 3 records, and 0 workflows will replace current data.\n\nOstrabel will save a recovery copy of the current data first.',
    );
    expect(h.engine.get_state().notice).toBe('Restore cancelled.');
    expect(files.forgotten).toHaveLength(3);
    expect(h.events).toEqual([]);

    // Confirmed: the copy first, then the host restores the file with the key that opened it.
    const third = files.choose('lindenvale-auto-1.ldvbackup', text);
    h.deps.prompt.mockReturnValueOnce(`Ostrabel Protected Backup Recovery Key\n\n${key}\n`);
    await h.engine.restore_file(third);
    expect(h.events).toEqual([expect.stringMatching(/^copy lindenvale-pre-restore-recovery-.+\.json$/), 'restore']);
    expect(files.restore).toHaveBeenCalledWith(third, key);
    expect(h.live.bundle.records).toHaveLength(3);
    expect(files.forgotten).toHaveLength(3);
    expect(h.deps.restore_bundle).not.toHaveBeenCalled();
    expect(h.engine.get_state().notice).toBe('Protected restore completed. Reloading Ostrabel…');
  });

  it('names a wrong key and a file the chooser could not open', async () => {
    const text = await encrypt_backup_bundle(bundle_with(['Ana']), new_recovery_key());
    const h = harness();
    store_recovery_key(new_recovery_key());
    h.deps.prompt.mockReturnValueOnce(new_recovery_key());
    await h.engine.restore_file(h.chosen_files.choose('old.ldvbackup', text));
    expect(h.engine.get_state().notice).toBe(
      'Protected backup could not be decrypted. Check the recovery key and try again.',
    );
    h.engine.report_choice_failure('Could not open old.ldvbackup: Permission denied');
    expect(h.engine.get_state().notice).toBe('Could not open old.ldvbackup: Permission denied');
    expect(h.events).toEqual([]);
  });
});

describe('the recovery history', () => {
  it('records a passed test only for the last backup', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine } = harness();
    await engine.back_up_now();
    vi.setSystemTime(new Date(START.getTime() + 60_000));
    await engine.back_up_now();
    const [newest, older] = engine.get_state().files;
    const verified = engine.get_state().settings.last_verified_at;

    vi.setSystemTime(new Date(START.getTime() + 120_000));
    await engine.test_entry(older);
    expect(engine.get_state().notice).toBe(
      `${new Date(older.modified_ms).toLocaleString()} passed a recovery test: 1 business and 2 records decrypted and validated without changing live data.`,
    );
    expect(engine.get_state().settings.last_verified_at).toBe(verified);
    await engine.test_entry(newest);
    expect(engine.get_state().settings.last_verified_at).toBe(new Date(START.getTime() + 120_000).toISOString());
  });

  it('names a failed historical test', async () => {
    enable_settings();
    store_recovery_key(new_recovery_key());
    const { engine, store } = harness();
    await engine.back_up_now();
    const entry = engine.get_state().files[0];
    store.files = [];
    await engine.test_entry(entry);
    expect(engine.get_state().notice).toBe(
      'Historical recovery test failed: The selected protected backup no longer exists in this folder.',
    );
  });
});
