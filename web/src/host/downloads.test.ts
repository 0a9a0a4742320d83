import { afterEach, describe, expect, it, vi } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import {
  DOWNLOAD_FINISHED_EVENT,
  DOWNLOAD_LINK_LIFETIME_MS,
  download_wait_message,
  offer_file_download,
  saved_download,
} from './downloads';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function capture_links() {
  const blobs: Blob[] = [];
  const clicked: HTMLAnchorElement[] = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    blobs.push(blob as Blob);
    return `blob:file-${blobs.length}`;
  });
  const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push(this);
  });
  return { blobs, clicked, revoke };
}

describe('offer_file_download', () => {
  it('offers typed bytes under the name and releases the link 30 seconds later', async () => {
    vi.useFakeTimers();
    const { blobs, clicked, revoke } = capture_links();
    offer_file_download([new Uint8Array([0x25, 0x50, 0x44, 0x46])], 'application/pdf', 'shop-quote-q-7.pdf');
    expect(clicked.map((link) => [link.download, link.href, link.isConnected])).toEqual([
      ['shop-quote-q-7.pdf', 'blob:file-1', false],
    ]);
    expect(blobs[0].type).toBe('application/pdf');
    expect(await blobs[0].text()).toBe('%PDF');
    vi.advanceTimersByTime(DOWNLOAD_LINK_LIFETIME_MS - 1);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:file-1');
  });

  it('releases the link at once when asked to, and also when the click fails', () => {
    const { revoke } = capture_links();
    offer_file_download(['a'], 'text/plain', 'a.txt', 0);
    expect(revoke).toHaveBeenCalledWith('blob:file-1');
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {
      throw new Error('blocked');
    });
    expect(() => offer_file_download(['b'], 'text/plain', 'b.txt', 0)).toThrow('blocked');
    expect(revoke).toHaveBeenCalledWith('blob:file-2');
    expect(document.querySelectorAll('a[download]')).toHaveLength(0);
  });
});

describe('saved_download', () => {
  let host: FakeDesktopHost | null = null;
  afterEach(() => {
    host?.uninstall();
    host = null;
  });

  it('in the browser resolves with no path once the file is offered', async () => {
    const offer = vi.fn();
    await expect(saved_download('a.pdf', offer)).resolves.toBeNull();
    expect(offer).toHaveBeenCalledTimes(1);
  });

  it('on the desktop answers the path the host reports for this file, ignoring other reports', async () => {
    host = install_fake_desktop_host();
    const offer = () => {
      host?.emit(DOWNLOAD_FINISHED_EVENT, { name: 'other.pdf', path: '/d/other.pdf', ok: true, error: '' });
      host?.emit(DOWNLOAD_FINISHED_EVENT, { name: 'a.pdf', path: '/d/a (2).pdf', ok: true, error: '' });
    };
    await expect(saved_download('a.pdf', offer)).resolves.toBe('/d/a (2).pdf');
  });

  it('on the desktop rejects with the host’s reason, and without a report once the wait ends', async () => {
    host = install_fake_desktop_host();
    await expect(
      saved_download('a.pdf', () =>
        host?.emit(DOWNLOAD_FINISHED_EVENT, { name: 'a.pdf', path: '', ok: false, error: 'Disk full' }),
      ),
    ).rejects.toThrow('Disk full');
    vi.useFakeTimers();
    const waiting = saved_download('b.pdf', () => undefined, 5_000);
    const outcome = expect(waiting).rejects.toThrow(download_wait_message(5_000));
    await vi.advanceTimersByTimeAsync(5_000);
    await outcome;
  });
});
