import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CHECK_INTERVAL_MS,
  INITIAL_STATE,
  UpdateBanner,
  status_line,
  type UpdateBannerDeps,
  type UpdateBannerState,
} from './update_banner';
import type { UpdateCheckResult, UpdateProgress } from './update_client';

const AVAILABLE: UpdateCheckResult = {
  status: 'available',
  currentVersion: '0.3.0',
  version: '0.4.0',
  notes: 'Faster lists.',
  publishedAt: null,
  message: null,
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fake_deps() {
  let progress: ((p: UpdateProgress) => void) | undefined;
  const release = vi.fn();
  const deps = {
    check: vi.fn(async (): Promise<UpdateCheckResult | undefined> => AVAILABLE),
    install: vi.fn(async () => {}),
    drain: vi.fn(async () => release),
    listen: vi.fn((callback: (p: UpdateProgress) => void) => {
      progress = callback;
      return () => {
        progress = undefined;
      };
    }),
    now: () => new Date('2026-12-14T09:05:00'),
    page_hidden: vi.fn(() => false),
    offline: vi.fn(() => false),
  } satisfies UpdateBannerDeps;
  return { deps, release, send: (p: UpdateProgress) => progress?.(p) };
}

async function started(deps: UpdateBannerDeps) {
  const banner = new UpdateBanner(deps);
  banner.start();
  await vi.waitFor(() => expect(banner.state().phase).toBe('idle'));
  return banner;
}

describe('the update banner', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('checks at once and every six hours while the page is visible, online and the dialog closed', async () => {
    const { deps } = fake_deps();
    const banner = await started(deps);
    expect(deps.check).toHaveBeenCalledTimes(1);
    expect(status_line(banner.state())).toBe('Version 0.4.0 is available.');

    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(deps.check).toHaveBeenCalledTimes(2);
    deps.page_hidden.mockReturnValue(true);
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    deps.page_hidden.mockReturnValue(false);
    deps.offline.mockReturnValue(true);
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    deps.offline.mockReturnValue(false);
    banner.open_dialog();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(deps.check).toHaveBeenCalledTimes(2);
    banner.close_dialog();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(deps.check).toHaveBeenCalledTimes(3);

    banner.stop();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(deps.check).toHaveBeenCalledTimes(3);
  });

  it('a failed check shows one sentence and withdraws the offer', async () => {
    const { deps } = fake_deps();
    const banner = await started(deps);
    deps.check.mockRejectedValueOnce('Ostrabel could not check for updates. You can keep working and try again later.');
    await banner.check();
    expect(banner.state().error).toBe(
      'Ostrabel could not check for updates. Try again later. You can keep using the app.',
    );
    expect(status_line(banner.state())).toBe('Update needs attention.');
    expect(banner.state().offered_version).toBeNull();
    expect(banner.state().result).toMatchObject({ status: 'up_to_date', version: null, currentVersion: '0.3.0' });
  });

  it('installs: drains the writes, follows progress of its own version, then reports it installed', async () => {
    const { deps, release, send } = fake_deps();
    const host_install = deferred<void>();
    deps.install.mockReturnValueOnce(host_install.promise);
    const banner = await started(deps);
    banner.open_dialog();
    await banner.install();
    expect(deps.drain).not.toHaveBeenCalled(); // not confirmed yet
    banner.set_confirmed(true);
    const installing = banner.install();
    await vi.waitFor(() => expect(banner.state().phase).toBe('downloading'));
    expect(status_line(banner.state())).toBe('Downloading update…');

    send({ version: '0.3.9', phase: 'downloading', downloaded: 5, total: 10 });
    expect(banner.state().progress).toBeNull();
    send({ version: '0.4.0', phase: 'downloading', downloaded: 15, total: 10 });
    expect(status_line(banner.state())).toBe('Downloading update · 100%');
    send({ version: '0.4.0', phase: 'downloading', downloaded: 3, total: 10 });
    expect(status_line(banner.state())).toBe('Downloading update · 30%');
    banner.close_dialog(); // Escape while downloading keeps the dialog
    expect(banner.state().dialog_open).toBe(true);
    send({ version: '0.4.0', phase: 'installing', downloaded: 10, total: 10 });
    expect(status_line(banner.state())).toBe('Installing update… Ostrabel may close while the installer finishes.');

    host_install.resolve();
    await installing;
    expect(deps.install).toHaveBeenCalledWith('0.4.0', true);
    expect(status_line(banner.state())).toBe('Update installed. Close and reopen Ostrabel when you are ready.');
    expect(release).toHaveBeenCalledTimes(1);
    await banner.check();
    expect(deps.check).toHaveBeenCalledTimes(1); // installed is final
  });

  it.each([
    [
      'the drain fails',
      'drain',
      'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.',
      'Ostrabel could not finish saving work. Resolve any save errors and finish imports before updating.',
    ],
    [
      'the package is tampered with',
      'install',
      'The update could not be downloaded or verified. Nothing was installed; you can try again.',
      'Ostrabel could not verify this update. It was not installed. Try checking for updates again later.',
    ],
  ] as const)('when %s, the error shows and the confirmation is cleared', async (_name, which, raw, shown) => {
    const { deps, release } = fake_deps();
    if (which === 'drain') deps.drain.mockRejectedValueOnce(new Error(raw));
    else deps.install.mockRejectedValueOnce(raw);
    const banner = await started(deps);
    banner.open_dialog();
    banner.set_confirmed(true);
    await banner.install();
    const state: UpdateBannerState = banner.state();
    expect(state).toMatchObject({ phase: 'idle', error: shown, confirmed: false, offered_version: '0.4.0' });
    expect(release).toHaveBeenCalledTimes(which === 'drain' ? 0 : 1);
  });

  it('progress outside an install changes nothing, and neither does a result after it stopped', async () => {
    const { deps, send } = fake_deps();
    const late = deferred<UpdateCheckResult | undefined>();
    deps.check.mockReturnValueOnce(late.promise);
    const banner = new UpdateBanner(deps);
    banner.start();
    send({ version: '0.4.0', phase: 'downloading', downloaded: 1, total: null });
    expect(banner.state().progress).toBeNull();
    banner.stop();
    late.resolve(AVAILABLE);
    await late.promise;
    expect(banner.state().result).toBeNull();
  });

  it.each([
    [{ phase: 'checking' }, 'Checking for updates…'],
    [{ phase: 'preparing' }, 'Finishing saved work before updating…'],
    [
      { phase: 'downloading', progress: { version: '0.4.0', phase: 'downloading', downloaded: 1, total: null } },
      'Downloading update…',
    ],
    [
      { result: { ...AVAILABLE, status: 'disabled', version: null } },
      'Desktop updates are not available for this build yet.',
    ],
    [{ result: { ...AVAILABLE, status: 'up_to_date', version: null } }, 'You have the latest available version.'],
    [{}, 'Preparing to check for updates…'],
  ] as const)('status line of %o', (change, line) => {
    expect(status_line({ ...INITIAL_STATE, ...change })).toBe(line);
  });
});
