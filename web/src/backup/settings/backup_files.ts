// The settings page's manual backups: export of all data to a JSON file, and restore from one
// with a recovery copy of the current data saved first. Steps report their progress through
// `say`; every failure ends as one sentence and a restore changes nothing unless its recovery
// copy counts as saved.
import { backup_file_counts, type BackupFile, type ChosenBackup } from '../backup_transfer';
import { pre_restore_file_name } from '../recovery_copies';

export const OWNER_ONLY_MESSAGE = 'Only the company owner can export or restore the complete company backup.';

export interface BackupFileSteps {
  /** Saves a backup file of all data; resolves once it counts as saved (on disk in the desktop runtime). */
  save_backup_file(file_name: string): Promise<unknown>;
  /** Reads a chosen backup file; throws the sentence to show when it holds no bundle. */
  open_file(file: ChosenBackup): Promise<BackupFile>;
  /** Replaces all data with an opened file. */
  restore_file(file: BackupFile): Promise<void>;
  /** Lets go of a chosen file that will not be restored (the desktop host holds it open). */
  close_file?(file: ChosenBackup): Promise<void>;
  confirm(message: string): boolean;
  now(): Date;
}

function failure_text(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/** "lindenvale-backup-<UTC date>.json". */
export function export_file_name(now: Date): string {
  return `lindenvale-backup-${now.toISOString().slice(0, 10)}.json`;
}

/** Saves all data as the export file; answers "" when saved, else the message to show. */
export async function export_backup_file(steps: BackupFileSteps): Promise<string> {
  try {
    await steps.save_backup_file(export_file_name(steps.now()));
    return '';
  } catch (error) {
    const message = failure_text(error);
    return message
      ? `Backup export failed: ${message}`
      : 'Backup export failed. Keep browser data and retry when storage is available.';
  }
}

export type RestoreOutcome = 'restored' | 'cancelled' | 'failed';

export interface RestoreOptions {
  /**
   * The current data cannot be read: `lindenvale.db` is damaged. No recovery copy can be taken
   * of it, and none is needed: the host keeps the damaged file aside and restores into a new one.
   */
  damaged?: boolean;
}

/**
 * Restores a chosen backup file: checks it, asks, saves a recovery copy of the current data
 * (unless the data is damaged, see RestoreOptions), and only then replaces the data.
 */
export async function restore_backup_file(
  chosen: ChosenBackup,
  steps: BackupFileSteps,
  say: (message: string) => void,
  options: RestoreOptions = {},
): Promise<RestoreOutcome> {
  // The chosen file, until the restore uses it up.
  let unused: ChosenBackup | null = chosen;
  try {
    say('Validating backup relationships…');
    const file = await steps.open_file(chosen);
    const held = backup_file_counts(file);
    const counts = `${held.workspaces} businesses, ${held.records} records, and ${held.workflows} workflows`;
    const question = options.damaged
      ? [
          'Restore this backup?',
          '',
          `${counts} will replace the damaged data.`,
          '',
          'Ostrabel keeps the damaged database file in its data folder.',
        ]
      : [
          'Restore this backup?',
          '',
          `${counts} will replace current data.`,
          '',
          'Ostrabel will download a recovery copy of your current data first.',
        ];
    if (!steps.confirm(question.join('\n'))) {
      say('Restore cancelled.');
      await steps.close_file?.(chosen);
      return 'cancelled';
    }
    if (options.damaged) {
      say('Restoring backup…');
    } else {
      say('Saving pre-restore recovery copy…');
      await steps.save_backup_file(pre_restore_file_name(steps.now()));
      say('Recovery copy saved. Restoring backup…');
    }
    unused = null; // the restore uses it up, whatever its outcome
    await steps.restore_file(file);
    say(`Restore complete: ${held.workspaces} businesses and ${held.records} records recovered.`);
    return 'restored';
  } catch (error) {
    if (unused) await steps.close_file?.(unused);
    const message = failure_text(error);
    say(message ? `Restore failed: ${message}` : 'Restore failed.');
    return 'failed';
  }
}
