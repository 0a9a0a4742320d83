// @vitest-environment-options {"url": "https://www.ostrabel.com/?view=signin"}
import { afterEach, describe, expect, it, vi } from 'vitest';
import { is_desktop_runtime, runtime_mode } from './runtime';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';

let host: FakeDesktopHost | null = null;

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.unstubAllEnvs();
});

// The company sign-in window shows the public web site inside the desktop host.
describe('a page on the public web site with the host bridge', () => {
  it.each(['https://www.ostrabel.com', 'https://www.ostrabel.com/', ' https://WWW.ostrabel.com:443 '])(
    'runs in web mode when the public site is %j',
    (site) => {
      vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', site);
      host = install_fake_desktop_host();
      expect(is_desktop_runtime()).toBe(false);
      expect(runtime_mode()).toBe('browser-dev');
    },
  );

  it('is the desktop when the public site is another origin', () => {
    vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', 'https://ostrabel.com');
    host = install_fake_desktop_host();
    expect(is_desktop_runtime()).toBe(true);
  });
});
