import { describe, expect, it, vi } from 'vitest';
import { check_backup_bundle, type BackupBundle } from '../bundle';
import {
  export_backup_file,
  export_file_name,
  restore_backup_file,
  type BackupFileSteps,
  type RestoreOutcome,
} from './backup_files';

const at = '2026-03-04T09:15:02.123Z';
const sound: BackupBundle = {
  version: 1,
  exported_at: at,
  workspaces: [{ id: 'ws_a', name: 'Harbor Bakery', industry: 'Bakery', created_at: at }],
  records: [1, 2, 3].map((i) => ({
    id: `rec_${i}`,
    workspace_id: 'ws_a',
    module_id: 'contacts',
    data_json: '{}',
    created_at: at,
    updated_at: at,
  })),
  workflows: [],
  workflow_runs: [],
  settings: [],
};

function steps(events: string[], changes: Partial<BackupFileSteps> = {}): BackupFileSteps {
  return {
    save_backup_file: async (name) => {
      events.push(`save ${name}`);
    },
    // The whole bundle checked before asking, as in the browser.
    open_file: async (source) => ({
      bytes: await (source as Blob).arrayBuffer(),
      bundle: check_backup_bundle(JSON.parse(await (source as Blob).text())),
    }),
    restore_file: async () => {
      events.push('restore');
    },
    confirm: () => true,
    now: () => new Date('2026-03-05T00:30:00.000Z'),
    ...changes,
  };
}

describe('manual backup files', () => {
  it('names the export with the UTC date', () => {
    // Half past midnight in UTC is still the previous evening in the Americas.
    expect(export_file_name(new Date('2026-03-05T00:30:00.000Z'))).toBe('lindenvale-backup-2026-03-05.json');
  });

  it('exports all data, or says why not', async () => {
    const events: string[] = [];
    expect(await export_backup_file(steps(events))).toBe('');
    expect(events).toEqual(['save lindenvale-backup-2026-03-05.json']);
    expect(
      await export_backup_file(
        steps([], { save_backup_file: () => Promise.reject(new Error('Could not save it: Permission denied')) }),
      ),
    ).toBe('Backup export failed: Could not save it: Permission denied');
    expect(await export_backup_file(steps([], { save_backup_file: () => Promise.reject(new Error('')) }))).toBe(
      'Backup export failed. Keep browser data and retry when storage is available.',
    );
  });

  it('restores in four steps, with the recovery copy saved before any change', async () => {
    const events: string[] = [];
    const said: string[] = [];
    const confirm = vi.fn(() => true);
    const outcome = await restore_backup_file(new Blob([JSON.stringify(sound)]), steps(events, { confirm }), (m) =>
      said.push(m),
    );
    expect(outcome).toBe('restored');
    expect(confirm).toHaveBeenCalledWith(
      'Restore this backup?\n\n1 businesses, 3 records, and 0 workflows will replace current data.\n\nOstrabel will download a recovery copy of your current data first.',
    );
    expect(events).toEqual(['save lindenvale-pre-restore-recovery-2026-03-05T00-30-00-000Z.json', 'restore']);
    expect(said).toEqual([
      'Validating backup relationships…',
      'Saving pre-restore recovery copy…',
      'Recovery copy saved. Restoring backup…',
      'Restore complete: 1 businesses and 3 records recovered.',
    ]);
  });

  it('restores over damaged data without a recovery copy, which could not be read', async () => {
    const events: string[] = [];
    const said: string[] = [];
    const confirm = vi.fn(() => true);
    const outcome = await restore_backup_file(
      new Blob([JSON.stringify(sound)]),
      steps(events, {
        confirm,
        save_backup_file: () => Promise.reject('The local business database is damaged: file is not a database'),
      }),
      (m) => said.push(m),
      { damaged: true },
    );
    expect(outcome).toBe('restored');
    expect(confirm).toHaveBeenCalledWith(
      'Restore this backup?\n\n1 businesses, 3 records, and 0 workflows will replace the damaged data.\n\nOstrabel keeps the damaged database file in its data folder.',
    );
    expect(events).toEqual(['restore']);
    expect(said).toEqual([
      'Validating backup relationships…',
      'Restoring backup…',
      'Restore complete: 1 businesses and 3 records recovered.',
    ]);

    const declined: string[] = [];
    expect(
      await restore_backup_file(
        new Blob([JSON.stringify(sound)]),
        steps(declined, { confirm: () => false }),
        (m) => said.push(m),
        { damaged: true },
      ),
    ).toBe('cancelled');
    expect(declined).toEqual([]);
    expect(said.at(-1)).toBe('Restore cancelled.');
  });

  it.each<[string, string, Partial<BackupFileSteps>, string, string[]]>([
    ['text that is not JSON', '{', {}, /^Restore failed: .+/.source, []],
    [
      'a broken relationship',
      JSON.stringify({ ...sound, records: [{ ...sound.records[0], workspace_id: 'ws_x' }] }),
      {},
      '^Restore failed: Backup is corrupted: record rec_1 references missing workspace ws_x\\.$',
      [],
    ],
    ['a declined confirmation', JSON.stringify(sound), { confirm: () => false }, '^Restore cancelled\\.$', []],
    [
      'a recovery copy that is not saved',
      JSON.stringify(sound),
      { save_backup_file: () => Promise.reject(new Error('Could not create the download folder /x: Not a directory')) },
      '^Restore failed: Could not create the download folder /x: Not a directory$',
      [],
    ],
    [
      'a failed restore',
      JSON.stringify(sound),
      { restore_file: () => Promise.reject('Backup restoration failed; previous data was preserved: disk full') },
      '^Restore failed: Backup restoration failed; previous data was preserved: disk full$',
      ['save lindenvale-pre-restore-recovery-2026-03-05T00-30-00-000Z.json'],
    ],
  ])('stops at %s', async (_what, text, changes, last_message, expected_events) => {
    const events: string[] = [];
    const said: string[] = [];
    const outcome = await restore_backup_file(new Blob([text]), steps(events, changes), (m) => said.push(m));
    expect(outcome).not.toBe('restored');
    expect(said.at(-1)).toMatch(new RegExp(last_message));
    expect(events).toEqual(expected_events);
  });

  it('lets go of a file the desktop host holds unless its restore began', async () => {
    const chosen = { handle: 'a1b2', name: 'lindenvale-backup-2026-03-05.json' };
    // The host checked the file: the page holds its handle and counts only.
    const host_steps = (events: string[], changes: Partial<BackupFileSteps> = {}) =>
      steps(events, {
        open_file: async (source) => {
          events.push(`open ${(source as typeof chosen).handle}`);
          return { handle: (source as typeof chosen).handle, counts: { workspaces: 2, records: 3_000, workflows: 1 } };
        },
        close_file: async (source) => {
          events.push(`close ${(source as typeof chosen).handle}`);
        },
        ...changes,
      });
    const cases: [string, Partial<BackupFileSteps>, RestoreOutcome, string[]][] = [
      [
        'restored',
        {},
        'restored',
        ['open a1b2', 'save lindenvale-pre-restore-recovery-2026-03-05T00-30-00-000Z.json', 'restore'],
      ],
      ['declined', { confirm: () => false }, 'cancelled', ['open a1b2', 'close a1b2']],
      [
        'refused by the host',
        { open_file: () => Promise.reject('Backup contains a duplicate records ID.') },
        'failed',
        ['close a1b2'],
      ],
      [
        'without its recovery copy',
        { save_backup_file: () => Promise.reject(new Error('Could not save it')) },
        'failed',
        ['open a1b2', 'close a1b2'],
      ],
      [
        'failed in the restore, which used the file up',
        { restore_file: () => Promise.reject('Backup restoration failed; previous data was preserved: disk full') },
        'failed',
        ['open a1b2', 'save lindenvale-pre-restore-recovery-2026-03-05T00-30-00-000Z.json'],
      ],
    ];
    for (const [what, changes, outcome, expected] of cases) {
      const events: string[] = [];
      const confirm = vi.fn(() => true);
      expect(
        await restore_backup_file(chosen, host_steps(events, { confirm, ...changes }), () => undefined),
        what,
      ).toBe(outcome);
      expect(events, what).toEqual(expected);
    }
    const confirm = vi.fn(() => true);
    await restore_backup_file(chosen, host_steps([], { confirm }), () => undefined);
    expect(confirm).toHaveBeenCalledWith(
      'Restore this backup?\n\n2 businesses, 3000 records, and 1 workflows will replace current data.\n\nOstrabel will download a recovery copy of your current data first.',
    );
  });
});
