import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BackupBundle } from './bundle';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import {
  BUSINESS_NOT_IN_BACKUP_MESSAGE,
  DOWNLOAD_FINISHED_EVENT,
  RECOVERY_COPY_TIMEOUT_MESSAGE,
  business_data_counts,
  download_json_file,
  pre_delete_file_name,
  save_recovery_copy,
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
    workspaces: [
      { id: 'ws_a', name: 'Alpha', industry: 'Plumber', created_at: '' },
      { id: 'ws_b', name: 'Beta', industry: '', created_at: '' },
    ],
    records: [row('ws_a'), row('ws_a'), row('ws_b')],
    workflows: [row('ws_a')],
    workflow_runs: [row('ws_b')],
    settings: [row('ws_a'), row('ws_a'), row('ws_a')],
  } as unknown as BackupBundle;

  it('counts the rows of one business', () => {
    expect(business_data_counts(bundle, 'ws_a')).toEqual({
      workspaceId: 'ws_a',
      workspaceName: 'Alpha',
      records: 2,
      workflows: 1,
      workflowRuns: 0,
      settings: 3,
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
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:copy';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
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
    await expect(download_json_file(undefined, 'x.json')).rejects.toThrow(
      'This data cannot be written as a JSON file.',
    );
    expect(click).not.toHaveBeenCalled();
  });
});

describe('save_recovery_copy', () => {
  let host: FakeDesktopHost | null = null;
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    host?.uninstall();
    host = null;
  });

  // Each offered download is answered by `answer` (the host's report), as the desktop host does.
  function desktop_with(answer: (name: string) => unknown[]) {
    host = install_fake_desktop_host();
    const offered: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:copy');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      offered.push(this.download);
      for (const payload of answer(this.download)) host?.emit(DOWNLOAD_FINISHED_EVENT, payload);
    });
    return offered;
  }

  it('in the browser resolves once the copy is offered', async () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:copy');
    await expect(save_recovery_copy({ a: 1 }, 'copy.json')).resolves.toBeNull();
    expect(click).toHaveBeenCalledTimes(1);
  });

  it('on the desktop resolves with the path once the host reports this file saved', async () => {
    const offered = desktop_with((name) => [
      { name: 'another.json', path: '', ok: false, error: 'not this one' },
      'not a report',
      { name, path: `/home/u/Downloads/${name}`, ok: true, error: '' },
    ]);
    await expect(save_recovery_copy({ a: 1 }, 'copy.json')).resolves.toBe('/home/u/Downloads/copy.json');
    expect(offered).toEqual(['copy.json']);
  });

  it("on the desktop rejects with the host's reason when the file was not saved", async () => {
    desktop_with((name) => [{ name, path: '', ok: false, error: 'Could not save copy.json in /d: Permission denied' }]);
    await expect(save_recovery_copy({ a: 1 }, 'copy.json')).rejects.toThrow(
      'Could not save copy.json in /d: Permission denied',
    );
  });

  it('on the desktop gives up when no report comes within the wait', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    desktop_with(() => []);
    const saving = save_recovery_copy({ a: 1 }, 'copy.json');
    const outcome = expect(saving).rejects.toThrow(RECOVERY_COPY_TIMEOUT_MESSAGE);
    await vi.advanceTimersByTimeAsync(59_999);
    let settled = false;
    void saving.then(
      () => {
        settled = true;
      },
      () => {
        settled = true;
      },
    );
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
  });

  it('on the desktop offers nothing and rejects for a value that is not JSON', async () => {
    const offered = desktop_with((name) => [{ name, path: `/d/${name}`, ok: true, error: '' }]);
    await expect(save_recovery_copy(undefined, 'copy.json')).rejects.toThrow(
      'This data cannot be written as a JSON file.',
    );
    expect(offered).toEqual([]);
  });
});
