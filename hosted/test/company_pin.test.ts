// /functions/v1/company-pin-api: company profiles sign in by name and PIN on a computer the owner
// authorised; the owner and Admins manage them, each within the rights of their role.
import { beforeEach, describe, expect, it } from 'vitest';
import { PASSWORD, use_backend } from './harness.js';
import { expect_ok, pin_api, pin_sign_in, set_up_company, type Company } from './company.js';

const backend = use_backend();
let company: Company;

beforeEach(async () => {
  company = await set_up_company(backend);
});

const NOT_AUTHORIZED = {
  code: 'computer_not_authorized',
  message: 'This computer is no longer authorized for company sign-in. Ask the company owner to authorize it again.',
};
const WRONG_PIN = {
  code: 'invalid_pin',
  message: 'That PIN is not right. Try again, or ask for a new one with “Forgot PIN?”.',
};

const later = (seconds: number) => backend.control('POST', 'clock', { offset_ms: seconds * 1000 });
const profile_id = (name: string) => company.profiles[name].id;
const sign_in = (name: string, pin: string, secret = company.secret) =>
  pin_api(backend, 'sign_in', { deviceSecret: secret, profileId: profile_id(name), pin });

async function profiles_state() {
  return backend.sql(
    'SELECT name, role, disabled_at IS NOT NULL AS disabled, must_change_pin, pin_hash FROM private.company_profiles ORDER BY name',
  );
}

describe('signing in with a PIN on an authorised computer', () => {
  it('lists the enabled profiles of the computer’s company, and nothing to anyone else', async () => {
    const listed = expect_ok(await pin_api(backend, 'list', { deviceSecret: company.secret }));
    expect(listed).toEqual({
      company: 'Team Business',
      profiles: [
        { id: profile_id('Ada'), name: 'Ada', role: 'member', disabled: false, mustChangePin: false },
        { id: profile_id('Ben'), name: 'Ben', role: 'admin', disabled: false, mustChangePin: false },
        { id: profile_id('Olga'), name: 'Olga', role: 'owner', disabled: false, mustChangePin: false },
      ],
    });
  });

  it('a temporary PIN asks for a private one; the private PIN then opens a session of the profile', async () => {
    const created = expect_ok(
      await pin_api(
        backend,
        'create_profile',
        { workspaceId: 'ws_team', name: 'Cleo', role: 'member' },
        company.tokens.owner,
      ),
    );
    expect(created.temporaryPin).toMatch(/^\d{8}$/);
    const first = { deviceSecret: company.secret, profileId: created.profile.id, pin: created.temporaryPin };
    expect(expect_ok(await pin_api(backend, 'sign_in', first))).toEqual({ mustChangePin: true });
    // The same PIN as the new one, and a new PIN of the wrong form, are refused.
    for (const [newPin, message] of [
      [created.temporaryPin, 'Choose a new PIN that differs from your temporary PIN.'],
      ['12345', 'Choose a new PIN of 6 to 12 digits.'],
      ['1234567890123', 'Choose a new PIN of 6 to 12 digits.'],
    ]) {
      const refused = await pin_api(backend, 'sign_in', { ...first, newPin });
      expect([refused.status, refused.body.message]).toEqual([400, message]);
    }
    const signed = expect_ok(await pin_api(backend, 'sign_in', { ...first, newPin: '555123' }));
    expect(signed.profile).toEqual({
      id: created.profile.id,
      name: 'Cleo',
      role: 'member',
      disabled: false,
      mustChangePin: false,
    });
    expect(signed.session.user).toMatchObject({ id: created.profile.id, app_metadata: { company_pin_profile: true } });
    // The session works on the business's rows, within the profile's role.
    const token = signed.session.access_token;
    const rows = await backend.call('GET', '/rest/v1/workspaces?select=id', { token });
    expect(rows.body).toEqual([{ id: 'ws_team' }]);
    expect(expect_ok(await pin_api(backend, 'current', {}, token)).profile.name).toBe('Cleo');
    // The temporary PIN is spent; the private one signs in straight away.
    expect((await pin_api(backend, 'sign_in', first)).body).toMatchObject(WRONG_PIN);
    expect(expect_ok(await pin_api(backend, 'sign_in', { ...first, pin: '555123' })).session).toBeTruthy();
  });

  it('a PIN is kept only as a hash, and a profile has no password to sign in with', async () => {
    const rows = await backend.sql<{ pin_hash: string; email: string; password_hash: string }>(
      `SELECT p.pin_hash, u.email, u.password_hash FROM private.company_profiles p JOIN auth.users u ON u.id = p.user_id
       WHERE p.name = 'Ada'`,
    );
    expect(rows[0].pin_hash).toMatch(/^\$2b\$04\$/);
    expect(rows[0].pin_hash).not.toContain('246810');
    expect(rows[0].email).toMatch(/^profile-[0-9a-f-]{36}@profiles\.ostrabel\.invalid$/);
    expect(rows[0].password_hash).toBe('');
    const grant = await backend.call('POST', '/auth/v1/token?grant_type=password', {
      body: { email: rows[0].email, password: '246810' },
    });
    expect(grant.status).toBe(400);
    // Nor a recovery link to choose one.
    expect((await backend.call('POST', '/auth/v1/recover', { body: { email: rows[0].email } })).status).toBe(200);
    expect((await backend.control('GET', `mail?to=${encodeURIComponent(rows[0].email)}`)).body).toEqual([]);
    // A profile's session cannot give it a password either.
    const session = await pin_sign_in(backend, company, 'Ada');
    const put = await backend.call('PUT', '/auth/v1/user', {
      token: session.session.access_token,
      body: { password: 'a password of mine' },
    });
    expect([put.status, put.body.msg]).toEqual([
      403,
      'A company profile signs in with its PIN. Ask the company owner or an Admin to reset it in People & PINs.',
    ]);
  });

  it('a PIN of the wrong form or a profile of another company is refused before anything is counted', async () => {
    const other = expect_ok(
      await pin_api(
        backend,
        'pair',
        { workspaceId: 'ws_other', name: 'Till', password: PASSWORD },
        company.tokens.stranger,
      ),
    );
    const cases: [Record<string, unknown>, number, string][] = [
      [{ pin: '12345' }, 400, 'Enter a PIN of 6 to 12 digits.'],
      [{ pin: 246810 }, 400, 'Enter a PIN of 6 to 12 digits.'],
      [{ profileId: 'not-an-id' }, 404, 'This profile is not available on this computer. Choose Refresh profiles.'],
      [
        { deviceSecret: other.deviceSecret },
        404,
        'This profile is not available on this computer. Choose Refresh profiles.',
      ],
    ];
    for (const [change, status, message] of cases) {
      const reply = await pin_api(backend, 'sign_in', {
        deviceSecret: company.secret,
        profileId: profile_id('Ada'),
        pin: '246810',
        ...change,
      });
      expect([reply.status, reply.body.message], JSON.stringify(change)).toEqual([status, message]);
    }
    expect(await backend.sql('SELECT 1 FROM auth.attempts WHERE failures > 0')).toEqual([]);
  });
});

describe('guessing PINs', () => {
  it('after the tenth wrong PIN in a row every PIN is refused until the lock-out ends, the right one too', async () => {
    await backend.control('POST', 'clock', { stopped: true });
    const statuses: number[] = [];
    for (let guess = 0; guess < 10; guess += 1) statuses.push((await sign_in('Ada', `11111${guess}`)).status);
    expect(statuses).toEqual(Array(10).fill(400));
    for (const pin of ['246810', '999999']) {
      const locked = await sign_in('Ada', pin);
      expect([locked.status, locked.body.code, locked.body.message, locked.headers['retry-after']]).toEqual([
        429,
        'too_many_attempts',
        'Too many wrong PINs. Try again in 5 minutes.',
        '300',
      ]);
    }
    await later(299);
    expect((await sign_in('Ada', '246810')).status).toBe(429);
    await later(300);
    expect(expect_ok(await sign_in('Ada', '246810')).profile.name).toBe('Ada');
    // The right PIN cleared the count: nine wrong PINs in a row lock nothing.
    for (let guess = 0; guess < 9; guess += 1) expect((await sign_in('Ada', `22222${guess}`)).status).toBe(400);
    expect((await sign_in('Ada', '246810')).status).toBe(200);
  });

  it('counts one profile’s wrong PINs on every computer together', async () => {
    const second = expect_ok(
      await pin_api(backend, 'pair', { workspaceId: 'ws_team', name: 'Van', password: PASSWORD }, company.tokens.owner),
    );
    for (let guess = 0; guess < 10; guess += 1) {
      const secret = guess % 2 === 0 ? company.secret : second.deviceSecret;
      expect((await sign_in('Ada', `33333${guess}`, secret)).status).toBe(400);
    }
    expect((await sign_in('Ada', '246810', second.deviceSecret)).status).toBe(429);
    expect((await sign_in('Ada', '246810')).status).toBe(429);
    // Other profiles are not locked by it.
    expect((await sign_in('Ben', '13579111')).status).toBe(200);
  });

  it('locks a computer after 20 wrong PINs over its profiles, for every profile on it', async () => {
    for (let guess = 0; guess < 20; guess += 1) {
      const name = ['Ada', 'Ben', 'Olga'][guess % 3];
      expect((await sign_in(name, `44444${guess % 10}`)).status).toBe(400);
    }
    const locked = await sign_in('Ben', '13579111');
    expect([locked.status, locked.body.message]).toEqual([429, 'Too many wrong PINs. Try again in 15 minutes.']);
    // On another computer the profiles still sign in.
    const second = expect_ok(
      await pin_api(backend, 'pair', { workspaceId: 'ws_team', name: 'Van', password: PASSWORD }, company.tokens.owner),
    );
    expect((await sign_in('Ben', '13579111', second.deviceSecret)).status).toBe(200);
  });

  it('a reset PIN unlocks a locked profile', async () => {
    for (let guess = 0; guess < 10; guess += 1) await sign_in('Ada', `55555${guess}`);
    expect((await sign_in('Ada', '246810')).status).toBe(429);
    const reset = expect_ok(
      await pin_api(
        backend,
        'reset_pin',
        { workspaceId: 'ws_team', profileId: profile_id('Ada') },
        company.tokens.admin,
      ),
    );
    expect(expect_ok(await sign_in('Ada', reset.temporaryPin))).toEqual({ mustChangePin: true });
  });
});

describe('the computer’s secret', () => {
  it('anything but a live computer’s 64-character secret is refused alike, changing nothing', async () => {
    const secrets = [
      '',
      company.secret.slice(1),
      `${company.secret}0`,
      company.secret.toUpperCase(),
      company.secret.replace(/^./, (c) => (c === 'a' ? 'b' : 'a')),
      `${company.secret.slice(0, 63)}g`,
    ];
    for (const deviceSecret of secrets) {
      for (const action of ['list', 'sign_in']) {
        const reply = await pin_api(backend, action, { deviceSecret, profileId: profile_id('Ada'), pin: '246810' });
        expect([reply.status, reply.body.code, reply.body.message], `${action} ${deviceSecret}`).toEqual([
          403,
          NOT_AUTHORIZED.code,
          NOT_AUTHORIZED.message,
        ]);
      }
    }
    expect(await backend.sql('SELECT 1 FROM auth.attempts')).toEqual([]);
  });

  it('is kept only as a hash', async () => {
    const rows = await backend.sql<{ secret_hash: string }>('SELECT secret_hash FROM private.shared_computers');
    expect(company.secret).toMatch(/^[0-9a-f]{64}$/);
    expect(rows).toHaveLength(1);
    expect(rows[0].secret_hash).toMatch(/^[0-9a-f]{64}$/);
    expect(rows[0].secret_hash).not.toBe(company.secret);
  });

  it('a revoked computer lists nothing, signs nobody in, changes nothing, and its sessions end', async () => {
    const ada = await pin_sign_in(backend, company, 'Ada');
    const elsewhere = () =>
      backend.sql('SELECT id FROM auth.sessions WHERE revoked_at IS NULL AND computer_id IS NULL');
    const sessions_before = await elsewhere();
    expect_ok(
      await pin_api(
        backend,
        'revoke_device',
        { workspaceId: 'ws_team', deviceId: company.computer },
        company.tokens.owner,
      ),
    );
    const attempts_before = await backend.sql('SELECT * FROM auth.attempts ORDER BY subject');
    const profiles_before = await profiles_state();
    for (const pin of ['246810', '000000']) {
      const reply = await sign_in('Ada', pin);
      expect([reply.status, reply.body.message]).toEqual([403, NOT_AUTHORIZED.message]);
    }
    expect((await pin_api(backend, 'list', { deviceSecret: company.secret })).status).toBe(403);
    expect(await backend.sql('SELECT * FROM auth.attempts ORDER BY subject')).toEqual(attempts_before);
    expect(await profiles_state()).toEqual(profiles_before);
    // Ada's session on it ended with it; others' sessions go on.
    const read = await backend.call('GET', '/rest/v1/workspaces', { token: ada.session.access_token });
    expect(read.status).toBe(401);
    expect(
      await backend.sql('SELECT id FROM auth.sessions WHERE revoked_at IS NULL AND computer_id IS NOT NULL'),
    ).toEqual([]);
    expect(await elsewhere()).toEqual(sessions_before);
    const manage = expect_ok(await pin_api(backend, 'manage', { workspaceId: 'ws_team' }, company.tokens.owner));
    expect(manage.devices).toEqual([expect.objectContaining({ id: company.computer, revoked: true })]);
  });

  it('expires 90 days after it was authorised, and no PIN session outlives it', async () => {
    await backend.control('POST', 'clock', { stopped: true });
    const ada = await pin_sign_in(backend, company, 'Ada');
    await later(89 * 24 * 3600);
    expect((await pin_api(backend, 'list', { deviceSecret: company.secret })).status).toBe(200);
    await later(90 * 24 * 3600 + 1);
    expect((await pin_api(backend, 'list', { deviceSecret: company.secret })).status).toBe(403);
    const refresh = await backend.call('POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: (ada.session as unknown as { refresh_token: string }).refresh_token },
    });
    expect(refresh.status).toBe(400);
  });
});

describe('authorising a computer', () => {
  it('takes the owner’s password, which is checked and never kept or logged', async () => {
    await backend.control('DELETE', 'requests');
    const wrong = await pin_api(
      backend,
      'pair',
      { workspaceId: 'ws_team', name: 'Back office', password: 'not the password' },
      company.tokens.owner,
    );
    expect([wrong.status, wrong.body.message]).toEqual([400, 'The owner account password is not right.']);
    const right = expect_ok(
      await pin_api(
        backend,
        'pair',
        { workspaceId: 'ws_team', name: ' Back  office ', password: PASSWORD },
        company.tokens.owner,
      ),
    );
    expect(right).toMatchObject({
      name: 'Back office',
      revoked: false,
      deviceSecret: expect.stringMatching(/^[0-9a-f]{64}$/),
    });
    expect(await backend.sql("SELECT 1 FROM private.shared_computers WHERE name = 'Back office'")).toHaveLength(1);
    const log = JSON.stringify((await backend.control('GET', 'requests')).body);
    expect(log).toContain('/functions/v1/company-pin-api');
    expect(log).not.toContain(PASSWORD);
    expect(log).not.toContain('not the password');
    const dump = JSON.stringify(await backend.sql('SELECT * FROM private.shared_computers'));
    expect(dump).not.toContain(PASSWORD);
    expect(dump).not.toContain(right.deviceSecret);
  });

  it('counts wrong passwords like sign-ins of the owner’s account', async () => {
    for (let n = 0; n < 10; n += 1) {
      const reply = await pin_api(
        backend,
        'pair',
        { workspaceId: 'ws_team', name: 'Till', password: `guess ${n}` },
        company.tokens.owner,
      );
      expect(reply.status).toBe(400);
    }
    const locked = await pin_api(
      backend,
      'pair',
      { workspaceId: 'ws_team', name: 'Till', password: PASSWORD },
      company.tokens.owner,
    );
    expect([locked.status, locked.headers['retry-after']]).toEqual([429, '300']);
    expect(await backend.sql('SELECT 1 FROM private.shared_computers')).toHaveLength(1);
  });

  it.each([
    ['the owner profile', 'Olga', "Computers are authorized from the company owner's email account."],
    ['an Admin profile', 'Ben', "Computers are authorized from the company owner's email account."],
  ])('is refused to %s', async (_case, name, message) => {
    const session = await pin_sign_in(backend, company, name);
    const reply = await pin_api(
      backend,
      'pair',
      { workspaceId: 'ws_team', name: 'Till', password: PASSWORD },
      session.session.access_token,
    );
    expect([reply.status, reply.body.message]).toEqual([403, message]);
  });
});

type Who = 'owner' | 'admin' | 'member' | 'viewer' | 'stranger' | 'Olga' | 'Ben' | 'Ada';
const EVERYONE: Who[] = ['stranger', 'viewer', 'member', 'Ada', 'admin', 'Ben', 'Olga', 'owner'];

/** The token of an e-mail account, or of a profile signed in on the computer. */
async function token_of(who: Who): Promise<string> {
  if (who in company.tokens) return company.tokens[who];
  return (await pin_sign_in(backend, company, who)).session.access_token;
}

const OWNER_OR_ADMIN = 'Only the company owner or an Admin can manage people in this company.';
const OWNER_ONLY = 'Only the company owner can do this.';
const NO_ACCESS = 'You do not have access to this company.';

interface RightCase {
  action: string;
  /** The n-th of those allowed acts on its own profile, so that each finds it as it was. */
  payload: (n: number) => Record<string, unknown>;
  allowed: Who[];
  /** The refusal of a member of the business who may not. */
  refusal: string;
}

const RIGHTS: RightCase[] = [
  { action: 'manage', payload: () => ({}), allowed: ['admin', 'Ben', 'Olga', 'owner'], refusal: OWNER_OR_ADMIN },
  {
    action: 'create_profile',
    payload: (n) => ({ name: `New person ${n}`, role: 'member' }),
    allowed: ['Olga', 'owner'],
    refusal: OWNER_ONLY,
  },
  {
    action: 'reset_pin',
    payload: () => ({ profileId: profile_id('Ada') }),
    allowed: ['admin', 'Ben', 'Olga', 'owner'],
    refusal: OWNER_OR_ADMIN,
  },
  {
    action: 'disable_profile',
    payload: (n) => ({ profileId: profile_id(['Ada', 'Ben'][n]) }),
    allowed: ['Olga', 'owner'],
    refusal: OWNER_ONLY,
  },
  {
    action: 'change_role',
    payload: () => ({ profileId: profile_id('Ada'), role: 'admin' }),
    allowed: ['Olga', 'owner'],
    refusal: OWNER_ONLY,
  },
  {
    action: 'revoke_device',
    payload: () => ({ deviceId: company.computer }),
    allowed: ['Olga', 'owner'],
    refusal: OWNER_ONLY,
  },
];

describe('rights of each role', () => {
  it.each(RIGHTS)('$action', async ({ action, payload, allowed, refusal }) => {
    // Those who may not come first: each refusal must leave everything as it was.
    const before = {
      profiles: await profiles_state(),
      computers: await backend.sql('SELECT * FROM private.shared_computers'),
    };
    for (const who of EVERYONE.filter((person) => !allowed.includes(person))) {
      const reply = await pin_api(backend, action, { workspaceId: 'ws_team', ...payload(0) }, await token_of(who));
      expect([reply.status, reply.body.message], who).toEqual([403, who === 'stranger' ? NO_ACCESS : refusal]);
    }
    expect(await profiles_state()).toEqual(before.profiles);
    expect(await backend.sql('SELECT * FROM private.shared_computers')).toEqual(before.computers);
    // Every token first: a computer revoked ends the PIN sessions opened on it.
    const tokens = await Promise.all(allowed.map(token_of));
    for (const [n, who] of allowed.entries()) {
      const reply = await pin_api(backend, action, { workspaceId: 'ws_team', ...payload(n) }, tokens[n]);
      expect(reply.status, `${who}: ${reply.text}`).toBe(200);
    }
  });

  it('nobody signed in may do any of them', async () => {
    for (const { action, payload } of RIGHTS) {
      const reply = await pin_api(backend, action, { workspaceId: 'ws_team', ...payload(0) });
      expect([reply.status, reply.body.message], action).toEqual([401, 'Sign in to manage company profiles.']);
    }
  });

  it('an Admin sees the Team member profiles and no computers; the owner sees everything', async () => {
    const admin = expect_ok(await pin_api(backend, 'manage', { workspaceId: 'ws_team' }, company.tokens.admin));
    expect(admin).toEqual({
      canManageProfiles: false,
      profiles: [expect.objectContaining({ name: 'Ada' })],
      devices: [],
    });
    const owner = expect_ok(await pin_api(backend, 'manage', { workspaceId: 'ws_team' }, await token_of('Olga')));
    expect(owner.canManageProfiles).toBe(true);
    expect(owner.profiles.map((p: { name: string }) => p.name)).toEqual(['Ada', 'Ben', 'Olga']);
    expect(owner.devices).toHaveLength(1);
  });

  it.each([
    ['an Admin, an Admin PIN', 'admin', 'Ben', 'Only the company owner can reset an Admin PIN.'],
    ['an Admin profile, its own PIN', 'Ben', 'Ben', 'Only the company owner can reset an Admin PIN.'],
    ['an Admin, the Owner PIN', 'admin', 'Olga', "Reset the Owner PIN from the owner's email account."],
    ['the Owner profile, its own PIN', 'Olga', 'Olga', "Reset the Owner PIN from the owner's email account."],
  ])('refuses to reset: %s', async (_case, who, name, message) => {
    const reply = await pin_api(
      backend,
      'reset_pin',
      { workspaceId: 'ws_team', profileId: profile_id(name) },
      await token_of(who as Who),
    );
    expect([reply.status, reply.body.message]).toEqual([403, message]);
  });

  it('the owner’s e-mail account resets every PIN; the old PIN and the profile’s sessions end', async () => {
    const olga = await pin_sign_in(backend, company, 'Olga');
    const reset = expect_ok(
      await pin_api(
        backend,
        'reset_pin',
        { workspaceId: 'ws_team', profileId: profile_id('Olga') },
        company.tokens.owner,
      ),
    );
    expect((await pin_api(backend, 'current', {}, olga.session.access_token)).status).toBe(401);
    expect((await sign_in('Olga', '864202')).body).toMatchObject(WRONG_PIN);
    expect(expect_ok(await sign_in('Olga', reset.temporaryPin))).toEqual({ mustChangePin: true });
  });
});

describe('managing profiles', () => {
  it('one enabled Owner profile, and no two enabled profiles of one name', async () => {
    const cases: [Record<string, string>, string][] = [
      [{ name: 'Other owner', role: 'owner' }, 'This company already has an Owner profile.'],
      [{ name: ' ada ', role: 'member' }, 'ada already has a profile in this company. Choose another name.'],
    ];
    for (const [payload, message] of cases) {
      const reply = await pin_api(
        backend,
        'create_profile',
        { workspaceId: 'ws_team', ...payload },
        company.tokens.owner,
      );
      expect([reply.status, reply.body.message]).toEqual([409, message]);
    }
    expect_ok(
      await pin_api(
        backend,
        'disable_profile',
        { workspaceId: 'ws_team', profileId: profile_id('Olga') },
        company.tokens.owner,
      ),
    );
    expect(
      (
        await pin_api(
          backend,
          'create_profile',
          { workspaceId: 'ws_team', name: 'Olga', role: 'owner' },
          company.tokens.owner,
        )
      ).status,
    ).toBe(200);
  });

  it.each([
    [{ name: '', role: 'member' }, "Enter the person's name of at most 80 characters."],
    [{ name: 'x'.repeat(81), role: 'member' }, "Enter the person's name of at most 80 characters."],
    [{ name: 'Dan', role: 'viewer' }, 'Choose Owner, Admin or Team member.'],
  ])('refuses a profile %o', async (payload, message) => {
    const reply = await pin_api(
      backend,
      'create_profile',
      { workspaceId: 'ws_team', ...payload },
      company.tokens.owner,
    );
    expect([reply.status, reply.body.message]).toEqual([400, message]);
  });

  it('a disabled profile loses its access and sessions at once and leaves the sign-in list', async () => {
    const ada = await pin_sign_in(backend, company, 'Ada');
    expect_ok(
      await pin_api(
        backend,
        'disable_profile',
        { workspaceId: 'ws_team', profileId: profile_id('Ada') },
        company.tokens.owner,
      ),
    );
    expect((await backend.call('GET', '/rest/v1/workspaces', { token: ada.session.access_token })).status).toBe(401);
    const reply = await sign_in('Ada', '246810');
    expect([reply.status, reply.body.message]).toEqual([
      404,
      'This profile is not available on this computer. Choose Refresh profiles.',
    ]);
    const listed = expect_ok(await pin_api(backend, 'list', { deviceSecret: company.secret }));
    expect(listed.profiles.map((p: { name: string }) => p.name)).toEqual(['Ben', 'Olga']);
    expect(await backend.sql('SELECT 1 FROM public.workspace_members WHERE user_id = $1', [profile_id('Ada')])).toEqual(
      [],
    );
    const managed = expect_ok(await pin_api(backend, 'manage', { workspaceId: 'ws_team' }, company.tokens.owner));
    expect(managed.profiles[0]).toMatchObject({ name: 'Ada', disabled: true });
  });

  it('a changed role holds at once for the profile’s rows; the Owner profile keeps its role', async () => {
    const ada = await pin_sign_in(backend, company, 'Ada');
    const settings = () =>
      backend.call('POST', '/rest/v1/workspace_settings', {
        token: ada.session.access_token,
        body: { workspace_id: 'ws_team', setting_key: 'currency', setting_value: 'EUR' },
      });
    expect((await settings()).status).toBe(403);
    expect_ok(
      await pin_api(
        backend,
        'change_role',
        { workspaceId: 'ws_team', profileId: profile_id('Ada'), role: 'admin' },
        company.tokens.owner,
      ),
    );
    expect((await settings()).status).toBe(201);
    const owner = await pin_api(
      backend,
      'change_role',
      { workspaceId: 'ws_team', profileId: profile_id('Olga'), role: 'member' },
      company.tokens.owner,
    );
    expect([owner.status, owner.body.message]).toEqual([403, "The Owner profile's role cannot be changed."]);
  });

  it('`current` answers the profile of a PIN session, nothing for an e-mail account, and refuses another company', async () => {
    const ben = await pin_sign_in(backend, company, 'Ben');
    const token = ben.session.access_token;
    expect(expect_ok(await pin_api(backend, 'current', { workspaceId: 'ws_team' }, token)).profile).toMatchObject({
      name: 'Ben',
      role: 'admin',
    });
    const elsewhere = await pin_api(backend, 'current', { workspaceId: 'ws_other' }, token);
    expect([elsewhere.status, elsewhere.body.message]).toEqual([403, 'This profile has no access to this company.']);
    expect(expect_ok(await pin_api(backend, 'current', {}, company.tokens.member))).toEqual({ profile: null });
  });

  it('refuses an unknown action', async () => {
    const reply = await pin_api(backend, 'drop_everything', {}, company.tokens.owner);
    expect([reply.status, reply.body.message]).toEqual([400, 'Unknown company sign-in action.']);
  });
});
