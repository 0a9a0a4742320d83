import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BackupBundle } from './bundle';
import {
  BUSINESS_NOT_IN_BACKUP_MESSAGE, business_data_counts, download_json_file, pre_delete_file_name,
} from './recovery_copies';

const at = new Date('2025-03-04T09:15:02.123Z');

describe('pre_delete_file_name', () => {
  it.each([
    ['  Smith & Sons Plumbing, LLC  ', 'lindenvale-pre-delete-smith-sons-plumbing-llc-2025-03-04T09-15-02-123Z.json'],
    ['!!! ???', 'lindenvale-pre-delete-business-2025-03-04T09-15-02-123Z.json'],
    ['', 'lindenvale-pre-delete-business-2025-03-04T09-15-02-123Z.json'],
    ['Café Núñez', 'lindenvale-pre-delete-caf-n-ez-2025-03-04T09-15-02-123Z.json'],
    ['a'.repeat(60), `lindenvale-pre-delete-${'a'.repeat(48)}-2025-03-04T09-15-02-123Z.json`],
  ])('%j', (name, file) => {
    expect(pre_delete_file_name(name, at)).toBe(file);
  });
});

describe('business_data_counts', () => {
  const row = (workspace_id: string) => ({ workspace_id });
  const bundle = {
    version: 1,
    exported_at: at.toISOString(),
    workspaces: [{ id: 'ws_a', name: 'Alpha', industry: 'Plumber', created_at: '' }, { id: 'ws_b', name: 'Beta', industry: '', created_at: '' }],
    records: [row('ws_a'), row('ws_a'), row('ws_b')],
    workflows: [row('ws_a')],
    workflow_runs: [row('ws_b')],
    settings: [row('ws_a'), row('ws_a'), row('ws_a')],
  } as unknown as BackupBundle;

  it('counts the rows of one business', () => {
    expect(business_data_counts(bundle, 'ws_a')).toEqual({
      workspaceId: 'ws_a', workspaceName: 'Alpha', records: 2, workflows: 1, workflowRuns: 0, settings: 3,
    });
  });

  it('fails for a business missing from the bundle', () => {
    expect(() => business_data_counts(bundle, 'ws_x')).toThrow(BUSINESS_NOT_IN_BACKUP_MESSAGE);
  });
});

describe('download_json_file', () => {
  afterEach(() => vi.restoreAllMocks());

  it('offers the value as indented JSON under the name through a clicked link', async () => {
    const blobs: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => { blobs.push(blob as Blob); return 'blob:copy'; });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) { clicked.push(this); });
    await download_json_file({ a: 1, b: ['x'] }, 'copy.json');
    expect(clicked).toHaveLength(1);
    expect(clicked[0].download).toBe('copy.json');
    expect(clicked[0].href).toBe('blob:copy');
    expect(clicked[0].isConnected).toBe(false);
    expect(revoke).toHaveBeenCalledWith('blob:copy');
    expect(blobs[0].type).toBe('application/json');
    expect(await blobs[0].text()).toBe('{\n  "a": 1,\n  "b": [\n    "x"\n  ]\n}');
  });

  it('rejects and offers nothing for a value that is not JSON', async () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(download_json_file(cyclic, 'x.json')).rejects.toThrow();
    await expect(download_json_file(undefined, 'x.json')).rejects.toThrow('This data cannot be written as a JSON file.');
    expect(click).not.toHaveBeenCalled();
  });
});
