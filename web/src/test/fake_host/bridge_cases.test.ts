// The shared bridge cases against the fake desktop host; the desktop test
// e2e/desktop/bridge_cases.e2e.test.ts runs the same files against the real executable.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { read_bridge_cases, run_bridge_case } from '../bridge_cases';
import { install_fake_desktop_host, type FakeDesktopHost } from '../fake_desktop_host';

describe('the fake desktop host answers the shared bridge cases as the host does', () => {
  let host: FakeDesktopHost;
  beforeEach(() => {
    host = install_fake_desktop_host();
  });
  afterEach(() => {
    host.uninstall();
  });

  it.each(read_bridge_cases())('$name: $about', async (bridge_case) => {
    const bridge = window.__OSTRABEL_HOST__;
    if (!bridge) throw new Error('the fake host is not installed');
    const { expected, actual } = await run_bridge_case((cmd, args) => bridge.invoke(cmd, args), bridge_case);
    expect(actual).toEqual(expected);
  });
});
