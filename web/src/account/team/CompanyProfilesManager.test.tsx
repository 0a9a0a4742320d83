import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DEVICE_SECRET_KEY } from '../session';
import { CompanyProfilesManager } from './CompanyProfilesManager';
import {
  action_of,
  fake_backend,
  install_locks,
  sign_in_as,
  signed_in_session,
  type SentRequest,
} from './test_support/fake_backend';
import { company_handler, company_state, type CompanyState } from './test_support/company';

let uninstall: () => void;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  uninstall = install_locks();
});

afterEach(() => {
  cleanup();
  uninstall();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

type Reply = { status: number; body?: unknown };

function open(state: CompanyState, replies: Record<string, (request: SentRequest) => Reply> = {}, primary = true) {
  sign_in_as(signed_in_session());
  const sent = fake_backend(company_handler(state, replies));
  render(<CompanyProfilesManager workspaceId="ws_shop" primaryAccount={primary} />);
  return sent;
}

const profile_row = (name: string) =>
  within(screen.getByRole('list', { name: 'Company profiles' }))
    .getByText(name)
    .closest('li')!;
const actions = (sent: SentRequest[]) => sent.map(action_of).filter((a) => a !== 'manage');

describe('people & PINs', () => {
  it('the owner sees each profile with its state and the actions it allows', async () => {
    open(company_state());
    await screen.findByText('Ada');
    expect(within(profile_row('Ada')).getByText('Team member', { selector: 'span' })).toBeInTheDocument();
    expect(
      within(profile_row('Olga')).getByText('Owner of this company · Temporary PIN awaiting first sign-in'),
    ).toBeInTheDocument();
    expect(within(profile_row('Cy')).getByText('Admin · Disabled')).toBeInTheDocument();
    // A disabled profile offers nothing; the Owner profile no role choice.
    expect(within(profile_row('Cy')).queryAllByRole('button')).toEqual([]);
    expect(within(profile_row('Olga')).queryByRole('combobox')).toBeNull();
    expect(
      within(profile_row('Ada'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Reset PIN for Ada', 'Disable profile']);
    // An enabled Owner profile exists: a new one can be Admin or Team member only.
    const form = screen.getByRole('button', { name: 'Add person and create temporary PIN' }).closest('form')!;
    const roles = within(within(form).getByRole('combobox')).getAllByRole('option');
    expect(roles.map((o) => o.textContent)).toEqual(['Admin', 'Team member']);
    expect(
      within(screen.getByRole('list', { name: 'Authorized computers' }))
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual([expect.stringMatching(/^Front deskAuthorized until .+Revoke computer access$/), 'VanAccess revoked']);
  });

  it('adds a person and shows the temporary PIN once, until it is handed over', async () => {
    const sent = open(company_state({ profiles: [] }), {
      create_profile: () => ({ status: 200, body: { profile: {}, temporaryPin: '48213377' } }),
    });
    await screen.findByText('Add person and create temporary PIN');
    const role = screen.getByRole('combobox');
    expect(
      within(role)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Owner of this company', 'Admin', 'Team member']);
    expect(role).toHaveValue('member');
    await userEvent.type(screen.getByLabelText('Person’s name'), ' Dana ');
    await userEvent.click(screen.getByRole('button', { name: 'Add person and create temporary PIN' }));
    const panel = await screen.findByRole('region', { name: 'Temporary PIN for Dana' });
    expect(within(panel).getByText('48213377')).toBeInTheDocument();
    expect(
      within(panel).getByText(
        'Give this PIN privately to Dana. They must choose a new PIN when they sign in. This temporary PIN is shown only now.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Company access updated.');
    expect(screen.getByLabelText('Person’s name')).toHaveValue('');
    expect(sent.find((r) => action_of(r) === 'create_profile')?.body).toEqual({
      action: 'create_profile',
      workspaceId: 'ws_shop',
      name: 'Dana',
      role: 'member',
    });
    await userEvent.click(within(panel).getByRole('button', { name: 'I’ve handed over the PIN' }));
    expect(screen.queryByText('48213377')).toBeNull();
  });

  it('a PIN reset says what it ended; a refusal shows its sentence', async () => {
    const sent = open(company_state(), {
      reset_pin: () => ({ status: 200, body: { temporaryPin: '11223344' } }),
      disable_profile: () => ({ status: 403, body: { message: 'Only the company owner can do this.' } }),
    });
    await userEvent.click(await screen.findByRole('button', { name: 'Reset PIN for Ada' }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'PIN reset. The previous PIN and profile sessions are no longer valid.',
    );
    expect(screen.getByRole('region', { name: 'Temporary PIN for Ada' })).toHaveTextContent('11223344');
    await userEvent.click(within(profile_row('Ada')).getByRole('button', { name: 'Disable profile' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Only the company owner can do this.');
    await userEvent.selectOptions(within(profile_row('Ada')).getByRole('combobox'), 'Admin');
    await userEvent.click(within(screen.getByRole('list', { name: 'Authorized computers' })).getByRole('button'));
    await vi.waitFor(() => expect(actions(sent)).toHaveLength(4));
    expect(sent.filter((r) => action_of(r) && action_of(r) !== 'manage').map((r) => r.body)).toEqual([
      { action: 'reset_pin', workspaceId: 'ws_shop', profileId: 'profile-ada' },
      { action: 'disable_profile', workspaceId: 'ws_shop', profileId: 'profile-ada' },
      { action: 'change_role', workspaceId: 'ws_shop', profileId: 'profile-ada', role: 'admin' },
      { action: 'revoke_device', workspaceId: 'ws_shop', deviceId: 'computer-1' },
    ]);
  });

  it('an Admin resets PINs and nothing else', async () => {
    open(company_state({ canManageProfiles: false, profiles: [company_state().profiles[0]], devices: [] }));
    expect(
      await screen.findByText('You can reset Team members’ PINs. The company owner manages Admin and Owner profiles.'),
    ).toBeInTheDocument();
    expect(screen.queryByLabelText('Person’s name')).toBeNull();
    expect(
      within(profile_row('Ada'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Reset PIN for Ada']);
    expect(screen.queryByText('Authorize this shared computer')).toBeNull();
  });

  it.each([
    [
      'authorises the computer',
      { status: 200, body: { id: 'computer-3', deviceSecret: 'a1'.repeat(32) } },
      'This computer is authorized. Use Switch person to open the profile sign-in screen.',
    ],
    [
      'shows a refusal',
      { status: 400, body: { message: 'The owner account password is not right.' } },
      'The owner account password is not right.',
    ],
  ])('with the owner’s password %s, and clears the password either way', async (_case, reply, text) => {
    const sent = open(company_state(), { pair: () => reply });
    await userEvent.click(await screen.findByText('Authorize this shared computer'));
    expect(
      screen.getByText(
        'Use your owner account password to approve this computer for 90 days. PIN sign-in requires an internet connection.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByLabelText('Computer name')).toHaveValue('Front desk');
    await userEvent.type(screen.getByLabelText('Owner account password'), 'owner password 1');
    await userEvent.click(screen.getByRole('button', { name: 'Authorize this computer' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByLabelText('Owner account password')).toHaveValue('');
    expect(sent.find((r) => action_of(r) === 'pair')?.body).toEqual({
      action: 'pair',
      workspaceId: 'ws_shop',
      name: 'Front desk',
      password: 'owner password 1',
    });
    expect(localStorage.getItem(DEVICE_SECRET_KEY)).toBe(reply.status === 200 ? 'a1'.repeat(32) : null);
  });

  it('a failed load offers Retry profiles', async () => {
    const answers: Reply[] = [
      { status: 403, body: { message: 'Only the company owner or an Admin can manage people in this company.' } },
    ];
    open(company_state(), {
      manage: () => answers.shift() ?? { status: 200, body: { canManageProfiles: true, profiles: [], devices: [] } },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Only the company owner or an Admin can manage people in this company.',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Retry profiles' }));
    expect(await screen.findByText('Add person and create temporary PIN')).toBeInTheDocument();
  });
});
