import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVE_SESSION_KEY, DEVICE_SECRET_KEY, SESSION_KEY, load_session } from '../session';
import {
  call_company_pin_api,
  current_company_profile,
  list_company_profiles,
  manage_company_profiles,
  pair_shared_computer,
  sign_in_company_profile,
} from './pin_api';
import {
  action_of,
  fake_backend,
  install_locks,
  sign_in_as,
  signed_in_session,
  type SentRequest,
} from './test_support/fake_backend';

const SECRET = 'ab'.repeat(32);
const UNREACHABLE = 'Could not reach the company sign-in service. Check your connection.';
let uninstall_locks: () => void;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  uninstall_locks = install_locks();
});

afterEach(() => {
  uninstall_locks();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const profile_session = {
  ...signed_in_session('profile-ada', 'profile-ada@profiles.ostrabel.invalid', true),
  expires_at: undefined,
};
const ADA = { id: 'profile-ada', name: 'Ada', role: 'member', disabled: false, mustChangePin: false };

describe('call_company_pin_api', () => {
  it('posts the payload with its action and the bearer token of the session', async () => {
    sign_in_as(signed_in_session());
    const sent = fake_backend(() => ({ status: 200, body: { canManageProfiles: true, profiles: [ADA], devices: [] } }));
    expect(await manage_company_profiles('ws 1')).toEqual({ canManageProfiles: true, profiles: [ADA], devices: [] });
    expect(sent[0]).toMatchObject({
      method: 'POST',
      path: '/functions/v1/company-pin-api',
      body: { workspaceId: 'ws 1', action: 'manage' },
      token: 'access-user-owner',
    });
  });

  it('needs a session for a signed-in action, and sends nothing without one', async () => {
    const sent = fake_backend(() => ({ status: 200, body: {} }));
    await expect(call_company_pin_api('manage', { workspaceId: 'a' })).rejects.toThrow(
      'Sign in to manage company profiles.',
    );
    expect(sent).toEqual([]);
    // The computer's own actions need none.
    await call_company_pin_api('list', {}, false);
    expect(sent[0].token).toBeNull();
  });

  it.each([
    [
      'the message of a refusal',
      { status: 403, body: { message: 'Only the company owner can do this.' } },
      'Only the company owner can do this.',
    ],
    ['the service sentence for a refusal without one', { status: 502, raw: '<html>' }, UNREACHABLE],
    ['the service sentence for an answer that is not JSON', { status: 200, raw: 'OK' }, UNREACHABLE],
  ])('fails with %s', async (_case, reply, message) => {
    sign_in_as(signed_in_session());
    fake_backend(() => reply);
    await expect(call_company_pin_api('manage', { workspaceId: 'a' })).rejects.toThrow(message);
  });

  it('fails with the service sentence without a connection', async () => {
    sign_in_as(signed_in_session());
    fake_backend(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(call_company_pin_api('manage', {})).rejects.toThrow(UNREACHABLE);
  });

  it('gives up after 30 seconds without an answer', async () => {
    vi.useFakeTimers();
    sign_in_as(signed_in_session());
    let aborted = false;
    fake_backend(() => new Promise<Response>(() => undefined));
    vi.mocked(fetch).mockImplementation(
      (_url, init) =>
        new Promise<Response>((_done, fail) => {
          init?.signal?.addEventListener('abort', () => {
            aborted = true;
            fail(new DOMException('aborted', 'AbortError'));
          });
        }),
    );
    const call = call_company_pin_api('manage', {});
    const outcome = expect(call).rejects.toThrow(UNREACHABLE);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(aborted).toBe(true);
  });
});

describe('on the shared computer', () => {
  it('lists the profiles with the computer’s secret', async () => {
    localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
    const sent = fake_backend(() => ({ status: 200, body: { company: 'Shop', profiles: [ADA, { name: 'no id' }] } }));
    expect(await list_company_profiles()).toEqual({ company: 'Shop', profiles: [ADA] });
    expect(sent[0].body).toEqual({ action: 'list', deviceSecret: SECRET });
  });

  it('a sign-in that asks for a new PIN comes back as it is; the new PIN goes along only when given', async () => {
    localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
    const sent = fake_backend(() => ({ status: 200, body: { mustChangePin: true } }));
    expect(await sign_in_company_profile('profile-ada', '12345678')).toEqual({ mustChangePin: true });
    expect(sent[0].body).toEqual({
      action: 'sign_in',
      deviceSecret: SECRET,
      profileId: 'profile-ada',
      pin: '12345678',
    });
    await sign_in_company_profile('profile-ada', '12345678', '246810');
    expect(sent[1].body?.newPin).toBe('246810');
    expect(load_session()).toBeNull();
  });

  it('a session of the profile is kept per tab', async () => {
    localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
    fake_backend(() => ({ status: 200, body: { session: profile_session, profile: ADA } }));
    const signed = await sign_in_company_profile('profile-ada', '246810');
    expect('session' in signed && signed.profile).toEqual(ADA);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(sessionStorage.getItem(ACTIVE_SESSION_KEY)).toBe(localStorage.getItem(ACTIVE_SESSION_KEY));
    expect(load_session()?.user.id).toBe('profile-ada');
  });

  it.each([
    ['no session', { profile: ADA }, 'Could not verify your profile. Try again.'],
    ['no profile', { session: profile_session }, 'Could not verify your profile. Try again.'],
    [
      'a session of an e-mail account',
      { session: signed_in_session(), profile: ADA },
      'Invalid company profile session.',
    ],
  ])('refuses an answer with %s and keeps nothing', async (_case, body, message) => {
    localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
    fake_backend(() => ({ status: 200, body }));
    await expect(sign_in_company_profile('profile-ada', '246810')).rejects.toThrow(message);
    expect([localStorage.getItem(SESSION_KEY), sessionStorage.getItem(SESSION_KEY)]).toEqual([null, null]);
  });

  it('waits for no other window: a sign-in is refused while another window holds the computer', async () => {
    uninstall_locks();
    uninstall_locks = install_locks(false);
    const sent = fake_backend(() => ({ status: 200, body: {} }));
    await expect(sign_in_company_profile('profile-ada', '246810')).rejects.toThrow(
      'Ostrabel is open in another window. Save and sign out there, or close it, before signing in here.',
    );
    expect(sent).toEqual([]);
  });
});

describe('authorising this computer', () => {
  const paired = (secret: string) => (request: SentRequest) =>
    action_of(request) === 'pair'
      ? { status: 200, body: { id: 'computer-1', deviceSecret: secret, name: 'Front desk' } }
      : { status: 200, body: {} };

  it('keeps the secret and moves the session into this tab', async () => {
    sign_in_as(signed_in_session());
    const sent = fake_backend(paired(SECRET));
    expect(await pair_shared_computer('ws_1', 'Front desk', 'owner password')).toBe('computer-1');
    expect(sent[0].body).toEqual({
      action: 'pair',
      workspaceId: 'ws_1',
      name: 'Front desk',
      password: 'owner password',
    });
    expect(localStorage.getItem(DEVICE_SECRET_KEY)).toBe(SECRET);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(load_session()?.user.id).toBe('user-owner');
  });

  it.each([
    ['the browser refuses to store it', SECRET, true],
    ['the answer carries no secret of the right form', SECRET.toUpperCase(), false],
  ])('revokes the new computer when %s', async (_case, secret, full) => {
    sign_in_as(signed_in_session());
    const sent = fake_backend(paired(secret));
    if (full) {
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string) {
        if (key === DEVICE_SECRET_KEY) throw new DOMException('full', 'QuotaExceededError');
      });
    }
    await expect(pair_shared_computer('ws_1', 'Front desk', 'owner password')).rejects.toThrow(
      'This browser cannot remember its authorization. Allow Ostrabel site storage and try again.',
    );
    vi.restoreAllMocks();
    expect(sent.map((r) => r.body)).toEqual([
      { action: 'pair', workspaceId: 'ws_1', name: 'Front desk', password: 'owner password' },
      { action: 'revoke_device', workspaceId: 'ws_1', deviceId: 'computer-1' },
    ]);
    expect(localStorage.getItem(DEVICE_SECRET_KEY)).toBeNull();
  });
});

it('reads the signed-in profile for a business', async () => {
  sign_in_as(signed_in_session('profile-ada', 'x@profiles.ostrabel.invalid', true));
  const sent = fake_backend(() => ({ status: 200, body: { profile: { ...ADA, role: 'Admin' } } }));
  expect(await current_company_profile('ws_1')).toEqual({ ...ADA, role: 'admin' });
  expect(sent[0].body).toEqual({ action: 'current', workspaceId: 'ws_1' });
});
