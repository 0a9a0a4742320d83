import { afterEach, describe, expect, it, vi } from 'vitest';
import { is_desktop_runtime, runtime_mode } from './runtime';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';

let host: FakeDesktopHost | null = null;

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.unstubAllEnvs();
});

describe('runtime test', () => {
  it('is the browser without the host bridge', () => {
    expect(is_desktop_runtime()).toBe(false);
    expect(runtime_mode()).toBe('browser-dev');
  });

  it('is the desktop with the bridge on any other origin than the public web site', () => {
    host = install_fake_desktop_host();
    vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', 'https://www.ostrabel.com');
    expect(is_desktop_runtime()).toBe(true);
    expect(runtime_mode()).toBe('desktop');
  });

  it('compares whole https origins: same host over http, or an http site setting, is not the public site', () => {
    host = install_fake_desktop_host();
    vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', window.location.origin.replace('http:', 'https:'));
    expect(is_desktop_runtime()).toBe(true);
    vi.stubEnv('VITE_PUBLIC_SITE_ORIGIN', `${window.location.origin}/`);
    expect(is_desktop_runtime()).toBe(true);
  });

  it.each([
    ['true', 'hosted-web'],
    [' TRUE ', 'hosted-web'],
    ['false', 'browser-dev'],
    ['', 'browser-dev'],
    ['1', 'browser-dev'],
  ])('hosted web build flag %j outside the desktop gives %s', (flag, kind) => {
    vi.stubEnv('VITE_HOSTED_WEB_BUILD', flag);
    expect(runtime_mode()).toBe(kind);
  });

  it('keeps the desktop kind whatever the hosted web build flag', () => {
    host = install_fake_desktop_host();
    vi.stubEnv('VITE_HOSTED_WEB_BUILD', 'true');
    expect(runtime_mode()).toBe('desktop');
  });
});
