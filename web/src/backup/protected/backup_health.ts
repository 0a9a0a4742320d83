// How safe the protected backups are: where the folder lives, when a backup or a recovery
// test is due, and the one verdict the panel and the warning strip show.

export const BACKUP_INTERVAL_MS = 6 * 60 * 60 * 1000;
const HOUR_MS = 60 * 60 * 1000;
const RECENT_BACKUP_MS = 8 * HOUR_MS;
const DAY_MS = 24 * HOUR_MS;
const STALE_TEST_MS = 72 * HOUR_MS;

export type BackupDestinationKind = 'cloud' | 'network' | 'local-or-unknown';

export interface BackupDestination {
  offDeviceCapable: boolean;
  kind: BackupDestinationKind;
  label: string;
  summary: string;
}

export type BackupHealthLevel = 'off' | 'critical' | 'warning' | 'healthy';

export interface BackupHealth {
  level: BackupHealthLevel;
  label: string;
  summary: string;
  action: string;
}

const CLOUD_MARKS = [
  '\\onedrive\\',
  '\\onedrive - ',
  '\\dropbox\\',
  '\\google drive\\',
  '\\icloud drive\\',
  '\\mobile documents\\com~apple~clouddocs\\',
];
const NETWORK_SHARE = /^\\\\[^\\]+\\[^\\]+/;

/** Whether the folder looks like it survives the loss of this computer. */
export function classify_backup_destination(folder: string): BackupDestination {
  const trimmed = folder.trim();
  if (trimmed === '') {
    return {
      offDeviceCapable: false,
      kind: 'local-or-unknown',
      label: 'No backup destination',
      summary: 'No protected backup folder is configured.',
    };
  }
  const path = trimmed.toLowerCase().replace(/\//g, '\\');
  if (CLOUD_MARKS.some((mark) => path.includes(mark))) {
    return {
      offDeviceCapable: true,
      kind: 'cloud',
      label: 'Cloud-style recovery destination detected',
      summary:
        'The configured backup path appears to be inside a cloud-synced folder. Ostrabel cannot independently verify that the provider has finished syncing the latest file.',
    };
  }
  if (NETWORK_SHARE.test(path)) {
    return {
      offDeviceCapable: true,
      kind: 'network',
      label: 'Network recovery destination detected',
      summary:
        'The configured backup path appears to be a network share, which can provide separation from the local computer.',
    };
  }
  return {
    offDeviceCapable: false,
    kind: 'local-or-unknown',
    label: 'Off-device copy not confirmed',
    summary:
      'The backup folder looks local or Ostrabel cannot tell whether it is stored somewhere that survives loss of this computer.',
  };
}

/** How long ago the stored time was (never below 0), or null when there is no readable time. */
export function age_ms(time: string, now: Date): number | null {
  if (time.trim() === '') return null;
  const at = Date.parse(time);
  if (Number.isNaN(at)) return null;
  return Math.max(0, now.getTime() - at);
}

export function backup_due(last_backup_at: string, now: Date = new Date()): boolean {
  const age = age_ms(last_backup_at, now);
  return age === null || age >= BACKUP_INTERVAL_MS;
}

export function recovery_test_due(
  last_verified_at: string,
  last_backup_path: string,
  last_verified_path: string,
  now: Date = new Date(),
): boolean {
  if (last_backup_path === '' || last_verified_path !== last_backup_path) return true;
  const age = age_ms(last_verified_at, now);
  return age === null || age >= DAY_MS;
}

export interface BackupHealthInput {
  enabled: boolean;
  directory: string;
  hasKey: boolean;
  filesFound: number;
  lastBackupAt: string;
  lastBackupPath: string;
  lastVerifiedAt: string;
  lastVerifiedPath: string;
  lastVerifyError: string;
}

function verdict(level: BackupHealthLevel, label: string, summary: string, action: string): BackupHealth {
  return { level, label, summary, action };
}

/** The first rule that applies gives the verdict. */
export function backup_health(input: BackupHealthInput, now: Date = new Date()): BackupHealth {
  if (!input.enabled) {
    return verdict(
      'off',
      'Protection off',
      'Automatic protected backups are not enabled.',
      'Enable protected backups and keep the recovery key somewhere separate from this device.',
    );
  }
  if (input.directory.trim() === '') {
    return verdict(
      'critical',
      'Backup folder missing',
      'Automatic protection is enabled but no backup folder is configured.',
      'Choose a protected backup folder before relying on recovery.',
    );
  }
  if (!input.hasKey) {
    return verdict(
      'critical',
      'Recovery key missing',
      'Encrypted snapshots cannot be recovery-tested without the customer recovery key.',
      'Restore the recovery key or create a new protected backup set.',
    );
  }
  if (input.filesFound === 0) {
    return verdict(
      'critical',
      'No recovery snapshots found',
      'Ostrabel cannot find a protected backup file in the configured folder.',
      'Run Back Up Now and confirm the backup folder is available.',
    );
  }
  const backup_age = age_ms(input.lastBackupAt, now);
  if (backup_age === null) {
    return verdict(
      'critical',
      'Backup timestamp missing',
      'Ostrabel cannot confirm when the last protected snapshot was created.',
      'Run Back Up Now to establish a known recovery point.',
    );
  }
  if (backup_age > DAY_MS) {
    return verdict(
      'critical',
      'Backup is stale',
      'The newest protected snapshot is more than 24 hours old.',
      'Check the backup folder or sync provider and create a fresh protected backup now.',
    );
  }
  if (input.lastVerifyError.trim() !== '') {
    return verdict(
      'critical',
      'Recovery test failed',
      input.lastVerifyError.trim(),
      'Run Test latest backup. Do not treat this backup set as recovery-ready until the test passes.',
    );
  }
  if (input.lastVerifiedAt.trim() === '' || input.lastVerifiedPath !== input.lastBackupPath) {
    return verdict(
      'warning',
      'Latest backup not tested',
      'The newest snapshot exists, but Ostrabel has not yet proven that exact file can be decrypted and validated.',
      'Run Test latest backup to complete a non-destructive recovery drill.',
    );
  }
  const test_age = age_ms(input.lastVerifiedAt, now);
  if (test_age === null || test_age > STALE_TEST_MS) {
    return verdict(
      'critical',
      'Recovery test is stale',
      'No successful recovery drill has been recorded in the last 72 hours.',
      'Test the latest protected backup now.',
    );
  }
  if (test_age > DAY_MS) {
    return verdict(
      'warning',
      'Recovery test due',
      'The latest successful recovery drill is more than 24 hours old.',
      'Test the latest protected backup to renew recovery confidence.',
    );
  }
  if (backup_age > RECENT_BACKUP_MS) {
    return verdict(
      'warning',
      'Backup is getting old',
      'The latest protected snapshot is more than 8 hours old.',
      'Confirm the backup location is available or create a fresh protected backup.',
    );
  }
  const destination = classify_backup_destination(input.directory);
  if (destination.offDeviceCapable) {
    const network = destination.kind === 'network';
    return verdict(
      'healthy',
      'Recovery ready',
      'The latest protected snapshot is recent, passed a decrypt-and-validate recovery test, and ' +
        (network ? 'is stored in a network-style recovery location' : 'is stored in a cloud-style recovery location') +
        '.',
      network
        ? 'No action required. Keep the recovery key separate and make sure the network recovery location is protected and backed up.'
        : 'No action required. Keep the recovery key separate. Ostrabel cannot independently verify that your cloud provider has finished syncing the latest file.',
    );
  }
  return verdict(
    'warning',
    destination.label,
    `${destination.summary} The latest protected snapshot itself is recent and has passed its recovery test.`,
    'Use a cloud-synced folder such as OneDrive, Dropbox, Google Drive/iCloud Drive, or a network location before treating this as device-loss protection.',
  );
}
