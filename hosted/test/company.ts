// Calls of the company functions, and a business with an authorised computer and profiles.
import { PASSWORD, TEAM, type Reply, type TestBackend } from './harness.js';

export const PIN_API = '/functions/v1/company-pin-api';
export const TEAM_API = '/functions/v1/team-api';

export function pin_api(
  backend: TestBackend,
  action: string,
  payload: Record<string, unknown> = {},
  token: string | null = null,
): Promise<Reply> {
  return backend.call('POST', PIN_API, { body: { ...payload, action }, token });
}

export function team_api(
  backend: TestBackend,
  method: string,
  path: string,
  token: string | null,
  body?: unknown,
): Promise<Reply> {
  return backend.call(method, `${TEAM_API}${path}`, { token, body });
}

/** An answer that must have the status; its body. */
export function expect_ok(reply: Reply, status = 200): any {
  if (reply.status !== status) throw new Error(`answered ${reply.status}, not ${status}: ${reply.text}`);
  return reply.body;
}

/** The team, plus a second admin, an account of another business, and the first business's computer. */
export const COMPANY = {
  ...TEAM,
  users: [...TEAM.users!, { email: 'admin2@team.test', password: PASSWORD }],
  businesses: [
    {
      ...TEAM.businesses![0],
      members: [...TEAM.businesses![0].members!, { email: 'admin2@team.test', role: 'admin' as const }],
    },
    TEAM.businesses![1],
  ],
};

export interface Company {
  ids: Record<string, string>;
  tokens: Record<string, string>;
  /** The secret of a computer the owner authorised for ws_team. */
  secret: string;
  computer: string;
  /** Profiles by name: id and the PIN each has chosen. */
  profiles: Record<string, { id: string; pin: string }>;
}

/** Creates a profile as the owner and signs it in once, choosing its private PIN. */
export async function add_profile(
  backend: TestBackend,
  company: Pick<Company, 'secret' | 'tokens' | 'profiles'>,
  name: string,
  role: string,
  pin: string,
): Promise<void> {
  const created = expect_ok(
    await pin_api(backend, 'create_profile', { workspaceId: 'ws_team', name, role }, company.tokens.owner),
  );
  const id = created.profile.id as string;
  expect_ok(
    await pin_api(backend, 'sign_in', {
      deviceSecret: company.secret,
      profileId: id,
      pin: created.temporaryPin,
      newPin: pin,
    }),
  );
  company.profiles[name] = { id, pin };
}

/** Signs a profile in on the computer; answers the session. */
export async function pin_sign_in(backend: TestBackend, company: Company, name: string, secret = company.secret) {
  const profile = company.profiles[name];
  return expect_ok(
    await pin_api(backend, 'sign_in', { deviceSecret: secret, profileId: profile.id, pin: profile.pin }),
  ) as { session: { access_token: string; user: { id: string } }; profile: { role: string } };
}

/**
 * Seeds the company, signs everyone in, authorises a computer and adds the profiles Ada (Team
 * member), Ben (Admin) and Olga (Owner), each with a private PIN.
 */
export async function set_up_company(backend: TestBackend): Promise<Company> {
  const ids = await backend.seed(COMPANY);
  const tokens: Record<string, string> = {};
  for (const email of Object.keys(ids)) tokens[email.split('@')[0]] = await backend.token(email);
  const paired = expect_ok(
    await pin_api(backend, 'pair', { workspaceId: 'ws_team', name: 'Front desk', password: PASSWORD }, tokens.owner),
  );
  const company: Company = { ids, tokens, secret: paired.deviceSecret, computer: paired.id, profiles: {} };
  await add_profile(backend, company, 'Ada', 'member', '246810');
  await add_profile(backend, company, 'Ben', 'admin', '13579111');
  await add_profile(backend, company, 'Olga', 'owner', '864202');
  return company;
}
