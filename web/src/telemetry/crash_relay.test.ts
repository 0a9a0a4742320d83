import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';

const state = vi.hoisted(() => ({
  session: null as null | { access_token: string },
  accepted: true,
  reported: [] as unknown[],
}));
vi.mock('../account/session', () => ({ current_session: async () => state.session }));
vi.mock('./operational_events', () => ({
  report_operational_event: async (event: unknown) => {
    state.reported.push(event);
    return state.accepted;
  },
}));

import { relay_pending_crash_report } from './crash_relay';

let host: FakeDesktopHost | null = null;
let pending: string | null = null;

beforeEach(() => {
  state.session = { access_token: 'token' };
  state.accepted = true;
  state.reported.length = 0;
  pending = 'panic at main.cpp: secret path';
  host = install_fake_desktop_host();
  host.handle('read_pending_crash_report', () => pending);
  host.handle('clear_pending_crash_report', () => {
    pending = null;
    return null;
  });
});

afterEach(() => {
  host?.uninstall();
  host = null;
});

describe('relay_pending_crash_report', () => {
  it('reports a pending crash without its text, and clears it once the backend accepted it', async () => {
    expect(await relay_pending_crash_report()).toBe(true);
    expect(state.reported).toEqual([
      { eventType: 'native_crash', feature: 'desktop-runtime', severity: 'critical', errorCode: 'NativePanic' },
    ]);
    expect(pending).toBeNull();
  });

  it('keeps the crash note when the backend did not accept the report', async () => {
    state.accepted = false;
    expect(await relay_pending_crash_report()).toBe(false);
    expect(pending).not.toBeNull();
  });

  it('neither reads nor reports while signed out, or when nothing is pending', async () => {
    state.session = null;
    expect(await relay_pending_crash_report()).toBe(false);
    expect(host!.calls.map((call) => call.cmd)).not.toContain('read_pending_crash_report');
    state.session = { access_token: 'token' };
    pending = null;
    expect(await relay_pending_crash_report()).toBe(false);
    expect(state.reported).toEqual([]);
  });
});
