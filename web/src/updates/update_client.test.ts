import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import {
  describe_update_error,
  desktop_updates_supported,
  is_update_version,
  listen_update_progress,
  read_update_check,
  request_update_check,
  request_update_install,
  type UpdateProgress,
} from './update_client';

const BUSY = 'An update check or installation is already running.';
const CHECK_FAILED = 'Ostrabel could not check for updates. You can keep working and try again later.';
const NOT_VERIFIED = 'This update could not be verified. Keep using this version and contact Ostrabel support.';
const UNCONFIRMED = 'Save your work and confirm before installing this update.';
const STALE = 'Check for updates again before installing.';
const DOWNLOAD_FAILED = 'The update could not be downloaded or verified. Nothing was installed; you can try again.';
const NO_RECOVERY =
  'Ostrabel could not save a local recovery snapshot. Nothing was installed. Check available disk space and try again.';
const INSTALLER_FAILED = 'The installer could not start. Keep using this version and try again later.';
const DRAIN_FAILED =
  'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.';

const SHOWN = {
  recovery:
    'Ostrabel could not create a local recovery copy of your saved data. Nothing was installed. Check available disk space and try again.',
  saving: DRAIN_FAILED,
  verify: 'Ostrabel could not verify this update. It was not installed. Try checking for updates again later.',
  stale: 'This update is no longer ready to install. Check for updates again.',
  unreachable: 'Ostrabel could not reach the update service. Check your internet connection and try again.',
  download: 'The update could not finish downloading. Check your internet connection and try again.',
  busy: 'An update is already in progress. Wait for it to finish.',
  check: 'Ostrabel could not check for updates. Try again later. You can keep using the app.',
  install: 'The update could not be installed. Try checking for updates again, or contact support if this continues.',
};

describe('describe_update_error', () => {
  it.each([
    [BUSY, 'check', SHOWN.busy],
    [BUSY, 'install', SHOWN.busy],
    [CHECK_FAILED, 'check', SHOWN.check],
    [NOT_VERIFIED, 'check', SHOWN.verify],
    [NOT_VERIFIED, 'install', SHOWN.verify],
    ['Invalid update response', 'check', SHOWN.check],
    [UNCONFIRMED, 'install', SHOWN.saving],
    [STALE, 'install', SHOWN.install],
    [DOWNLOAD_FAILED, 'install', SHOWN.verify],
    [NO_RECOVERY, 'install', SHOWN.recovery],
    [INSTALLER_FAILED, 'install', SHOWN.stale],
    [DRAIN_FAILED, 'install', SHOWN.saving],
    ['An update is already in progress.', 'install', SHOWN.busy],
    ['Network timed out', 'check', SHOWN.unreachable],
    ['connection reset', 'install', SHOWN.download],
    ['something else', 'install', SHOWN.install],
  ] as const)('%s (%s)', (message, kind, shown) => {
    expect(describe_update_error(new Error(message), kind)).toBe(shown);
    expect(describe_update_error(message, kind)).toBe(shown);
  });
});

describe('update versions and replies', () => {
  it.each([
    ['0.4.0', true],
    ['10.20.30-rc.1+build.5', true],
    ['0.4', false],
    ['v0.4.0', false],
    [`1.2.${'3'.repeat(96)}`, false],
    [4, false],
  ])('is_update_version(%s) is %s', (value, ok) => {
    expect(is_update_version(value)).toBe(ok);
  });

  it('keeps the reply as the page needs it', () => {
    expect(
      read_update_check({
        status: 'available',
        currentVersion: '0.3.0',
        version: '0.4.0',
        notes: 'n'.repeat(9000),
        publishedAt: 7,
        message: null,
      }),
    ).toEqual({
      status: 'available',
      currentVersion: '0.3.0',
      version: '0.4.0',
      notes: 'n'.repeat(8000),
      publishedAt: null,
      message: null,
    });
    expect(read_update_check({ status: 'up_to_date', currentVersion: '0.3.0', version: '0.4.0' }).version).toBeNull();
  });

  it.each([
    ['no object', null],
    ['unknown status', { status: 'ready', currentVersion: '0.3.0' }],
    ['same version', { status: 'available', currentVersion: '0.3.0', version: '0.3.0' }],
    ['no version', { status: 'available', currentVersion: '0.3.0' }],
    ['long current version', { status: 'up_to_date', currentVersion: `0.3.${'0'.repeat(96)}` }],
  ])('refuses a reply with %s', (_name, reply) => {
    expect(() => read_update_check(reply)).toThrow('Invalid update response');
  });
});

describe('the host calls', () => {
  let host: FakeDesktopHost;
  beforeEach(() => {
    host = install_fake_desktop_host();
  });
  afterEach(() => {
    host.uninstall();
    vi.unstubAllGlobals();
  });

  it('shares one check call among callers and forgets it once settled', async () => {
    host.handle('check_for_desktop_update', () => ({ status: 'up_to_date', currentVersion: '0.3.0' }));
    const [a, b] = await Promise.all([request_update_check(), request_update_check()]);
    expect(a).toBe(b);
    await request_update_check();
    expect(host.calls.filter((c) => c.cmd === 'check_for_desktop_update')).toHaveLength(2);
  });

  it('passes the host message of a failed check on unchanged', async () => {
    host.handle('check_for_desktop_update', () => {
      throw new Error(BUSY);
    });
    await expect(request_update_check()).rejects.toBe(BUSY);
  });

  it('installs only when confirmed, and only an install the host confirms', async () => {
    host.handle('install_desktop_update', () => ({ installed: true, restartRequired: true }));
    await expect(request_update_install('0.4.0', false)).rejects.toThrow('Update installation requires confirmation.');
    await expect(request_update_install('latest', true)).rejects.toThrow('Update installation requires confirmation.');
    expect(host.calls).toHaveLength(0);
    await request_update_install('0.4.0', true);
    expect(host.calls).toEqual([{ cmd: 'install_desktop_update', args: { version: '0.4.0', userConfirmed: true } }]);
    host.handle('install_desktop_update', () => ({ installed: 'yes' }));
    await expect(request_update_install('0.4.0', true)).rejects.toThrow('Update installation was not confirmed.');
  });

  it('passes on only readable progress', async () => {
    const seen: UpdateProgress[] = [];
    const stop = listen_update_progress((p) => seen.push(p));
    await vi.waitFor(() => {
      host.emit('desktop-update-progress', { version: '0.4.0', phase: 'downloading', downloaded: 1, total: null });
      expect(seen.length).toBeGreaterThan(0);
    });
    seen.length = 0;
    for (const payload of [
      { version: '0.4.0', phase: 'downloading', downloaded: 5, total: 10 },
      { version: 'x', phase: 'downloading', downloaded: 5, total: 10 },
      { version: '0.4.0', phase: 'done', downloaded: 5, total: 10 },
      { version: '0.4.0', phase: 'downloading', downloaded: -1, total: 10 },
      { version: '0.4.0', phase: 'installing', downloaded: 5, total: 0 },
      null,
    ]) {
      host.emit('desktop-update-progress', payload);
    }
    expect(seen).toEqual([{ version: '0.4.0', phase: 'downloading', downloaded: 5, total: 10 }]);
    stop();
    host.emit('desktop-update-progress', { version: '0.4.0', phase: 'installing', downloaded: 5, total: 10 });
    expect(seen).toHaveLength(1);
  });

  it('does nothing on phones and tablets', async () => {
    expect(desktop_updates_supported()).toBe(true);
    vi.stubGlobal('navigator', { ...navigator, userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0)', maxTouchPoints: 5 });
    expect(desktop_updates_supported()).toBe(false);
    vi.stubGlobal('navigator', { ...navigator, userAgent: 'Mozilla/5.0 (Macintosh; Intel)', maxTouchPoints: 5 });
    expect(desktop_updates_supported()).toBe(false);
    expect(await request_update_check()).toBeUndefined();
    expect(host.calls).toHaveLength(0);
  });
});

describe('outside the desktop', () => {
  it('is not supported and asks nothing', async () => {
    expect(desktop_updates_supported()).toBe(false);
    expect(await request_update_check()).toBeUndefined();
    expect(listen_update_progress(() => {})).toBeTypeOf('function');
  });
});
