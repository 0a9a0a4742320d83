import { describe, expect, it } from 'vitest';
import {
  backup_due,
  backup_health,
  classify_backup_destination,
  recovery_test_due,
  type BackupHealthInput,
} from './backup_health';

const now = new Date('2026-03-10T12:00:00.000Z');
const hours_ago = (hours: number) => new Date(now.getTime() - hours * 3_600_000).toISOString();

describe('backup destination', () => {
  it.each([
    ['', 'local-or-unknown', false, 'No backup destination'],
    ['   ', 'local-or-unknown', false, 'No backup destination'],
    ['D:/Sync/OneDrive/Backups', 'cloud', true, 'Cloud-style recovery destination detected'],
    ['/home/ana/OneDrive/Ostrabel Backups', 'cloud', true, 'Cloud-style recovery destination detected'],
    ['C:\\Users\\ana\\OneDrive - Contoso\\Backups', 'cloud', true, 'Cloud-style recovery destination detected'],
    ['/home/ana/Dropbox/Ostrabel Backups', 'cloud', true, 'Cloud-style recovery destination detected'],
    ['/home/ana/Google Drive/x', 'cloud', true, 'Cloud-style recovery destination detected'],
    [
      '/Users/ana/Library/Mobile Documents/com~apple~CloudDocs/x',
      'cloud',
      true,
      'Cloud-style recovery destination detected',
    ],
    ['\\\\nas\\backups', 'network', true, 'Network recovery destination detected'],
    ['//nas/backups/ostrabel', 'network', true, 'Network recovery destination detected'],
    ['C:\\Backups\\Ostrabel', 'local-or-unknown', false, 'Off-device copy not confirmed'],
    ['/home/ana/Documents/Ostrabel Backups', 'local-or-unknown', false, 'Off-device copy not confirmed'],
    ['/home/ana/onedrive-old/x', 'local-or-unknown', false, 'Off-device copy not confirmed'],
  ])('%j is %s', (folder, kind, off_device, label) => {
    const destination = classify_backup_destination(folder);
    expect(destination.kind).toBe(kind);
    expect(destination.offDeviceCapable).toBe(off_device);
    expect(destination.label).toBe(label);
  });
});

describe('when work is due', () => {
  it.each([
    ['', true],
    ['not a time', true],
    [hours_ago(5.99), false],
    [hours_ago(6), true],
    [hours_ago(-1), false],
  ])('a backup after %j is due: %s', (last, due) => {
    expect(backup_due(last, now)).toBe(due);
  });

  it.each([
    ['no last backup', hours_ago(1), '', '', true],
    ['another file verified', hours_ago(1), '/b/2', '/b/1', true],
    ['verified 23 h ago', hours_ago(23), '/b/1', '/b/1', false],
    ['verified exactly 24 h ago', hours_ago(24), '/b/1', '/b/1', true],
    ['never verified', '', '/b/1', '/b/1', true],
  ])('a recovery test with %s is due: %s', (_what, verified_at, backup_path, verified_path, due) => {
    expect(recovery_test_due(verified_at, backup_path, verified_path, now)).toBe(due);
  });
});

describe('backup health', () => {
  const healthy: BackupHealthInput = {
    enabled: true,
    directory: '/home/ana/OneDrive/Ostrabel Backups',
    hasKey: true,
    filesFound: 3,
    lastBackupAt: hours_ago(2),
    lastBackupPath: '/b/3',
    lastVerifiedAt: hours_ago(2),
    lastVerifiedPath: '/b/3',
    lastVerifyError: '',
  };

  it.each<[string, Partial<BackupHealthInput>, string, string]>([
    ['1 off', { enabled: false, directory: '' }, 'off', 'Protection off'],
    ['2 no folder', { directory: '  ' }, 'critical', 'Backup folder missing'],
    ['3 no key', { hasKey: false }, 'critical', 'Recovery key missing'],
    ['4 no files', { filesFound: 0 }, 'critical', 'No recovery snapshots found'],
    ['5 no backup time', { lastBackupAt: 'yesterday' }, 'critical', 'Backup timestamp missing'],
    ['6 stale backup', { lastBackupAt: hours_ago(25) }, 'critical', 'Backup is stale'],
    [
      '7 failed test',
      { lastVerifyError: '  Protected backup could not be decrypted.  ' },
      'critical',
      'Recovery test failed',
    ],
    ['8 latest untested', { lastVerifiedPath: '/b/2' }, 'warning', 'Latest backup not tested'],
    ['8 never tested', { lastVerifiedAt: '' }, 'warning', 'Latest backup not tested'],
    ['9 stale test', { lastVerifiedAt: hours_ago(80) }, 'critical', 'Recovery test is stale'],
    ['9 unreadable test time', { lastVerifiedAt: 'soon' }, 'critical', 'Recovery test is stale'],
    ['10 test due', { lastVerifiedAt: hours_ago(30) }, 'warning', 'Recovery test due'],
    ['10 not at exactly 24 h', { lastVerifiedAt: hours_ago(24) }, 'healthy', 'Recovery ready'],
    ['11 old backup', { lastBackupAt: hours_ago(9) }, 'warning', 'Backup is getting old'],
    ['12 cloud', {}, 'healthy', 'Recovery ready'],
    ['12 network', { directory: '//nas/backups' }, 'healthy', 'Recovery ready'],
    ['13 local', { directory: '/home/ana/Documents/Ostrabel Backups' }, 'warning', 'Off-device copy not confirmed'],
  ])('row %s', (_row, change, level, label) => {
    const verdict = backup_health({ ...healthy, ...change }, now);
    expect(verdict.level).toBe(level);
    expect(verdict.label).toBe(label);
  });

  it('words the verdicts whose texts vary', () => {
    expect(backup_health({ ...healthy, lastVerifyError: '  Broken.  ' }, now).summary).toBe('Broken.');
    expect(backup_health(healthy, now)).toEqual({
      level: 'healthy',
      label: 'Recovery ready',
      summary:
        'The latest protected snapshot is recent, passed a decrypt-and-validate recovery test, and is stored in a cloud-style recovery location.',
      action:
        'No action required. Keep the recovery key separate. Ostrabel cannot independently verify that your cloud provider has finished syncing the latest file.',
    });
    expect(backup_health({ ...healthy, directory: '\\\\nas\\backups' }, now).action).toBe(
      'No action required. Keep the recovery key separate and make sure the network recovery location is protected and backed up.',
    );
    expect(backup_health({ ...healthy, directory: '/srv/backups' }, now).summary).toBe(
      'The backup folder looks local or Ostrabel cannot tell whether it is stored somewhere that survives loss of this computer. The latest protected snapshot itself is recent and has passed its recovery test.',
    );
  });
});
