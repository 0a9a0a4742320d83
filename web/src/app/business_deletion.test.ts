import { describe, expect, it, vi } from 'vitest';
import type { BackupBundle } from '../backup/bundle';
import type { Workspace } from '../data/types';
import { NAME_MISMATCH_MESSAGE, delete_business_with_recovery } from './business_deletion';

const workspace: Workspace = { id: 'ws_a', name: 'Northside Electric', industry: 'Plumber', created_at: '' };
const bundle = {
  version: 1,
  exported_at: '',
  workspaces: [workspace],
  records: [{ workspace_id: 'ws_a' }, { workspace_id: 'ws_a' }],
  workflows: [],
  workflow_runs: [],
  settings: [{ workspace_id: 'ws_a' }],
} as unknown as BackupBundle;

function steps(answer: string | null) {
  const order: string[] = [];
  return {
    order,
    export_bundle: vi.fn(async () => bundle),
    prompt: vi.fn((_message: string) => answer),
    alert: vi.fn(),
    download: vi.fn(async (_value: unknown, name: string) => {
      order.push(`download ${name}`);
    }),
    delete_workspace: vi.fn(async (id: string) => {
      order.push(`delete ${id}`);
    }),
  };
}

describe('delete_business_with_recovery', () => {
  it('asks with the counts and downloads the whole bundle before deleting', async () => {
    const s = steps('Northside Electric');
    await expect(delete_business_with_recovery(workspace, s)).resolves.toBe('deleted');
    expect(s.prompt.mock.calls[0][0]).toBe(
      [
        'Delete Northside Electric?',
        '',
        'This will remove 2 records, 0 workflows, 0 workflow runs, and 1 workspace setting.',
        '',
        'Ostrabel will download a full recovery backup first.',
        '',
        'Type the exact business name to continue:',
        'Northside Electric',
      ].join('\n'),
    );
    expect(s.download.mock.calls[0][0]).toBe(bundle);
    expect(s.order[0]).toMatch(/^download lindenvale-pre-delete-northside-electric-.*\.json$/);
    expect(s.order[1]).toBe('delete ws_a');
  });

  it.each([
    [null, 'cancelled', false],
    ['Northside Electric ', 'name-mismatch', true],
    ['northside electric', 'name-mismatch', true],
  ])('answer %j ends %s and deletes nothing', async (answer, outcome, alerted) => {
    const s = steps(answer);
    await expect(delete_business_with_recovery(workspace, s)).resolves.toBe(outcome);
    expect(s.download).not.toHaveBeenCalled();
    expect(s.delete_workspace).not.toHaveBeenCalled();
    if (alerted) expect(s.alert).toHaveBeenCalledWith(NAME_MISMATCH_MESSAGE);
    else expect(s.alert).not.toHaveBeenCalled();
  });

  it('deletes nothing when the recovery copy could not be saved', async () => {
    const s = steps('Northside Electric');
    s.download.mockRejectedValueOnce(new Error('Invalid string length'));
    await expect(delete_business_with_recovery(workspace, s)).rejects.toThrow(
      'The recovery backup could not be saved, so nothing was deleted: Invalid string length',
    );
    expect(s.delete_workspace).not.toHaveBeenCalled();
  });

  it('stops before asking when the backup cannot be read', async () => {
    const s = steps('Northside Electric');
    s.export_bundle.mockRejectedValueOnce(new Error('Backup export failed.'));
    await expect(delete_business_with_recovery(workspace, s)).rejects.toThrow('Backup export failed.');
    expect(s.prompt).not.toHaveBeenCalled();
  });
});
