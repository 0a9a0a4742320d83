import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { TeamAccessPanel } from './TeamAccessPanel';
import { fake_backend, sign_in_as, signed_in_session, type SentRequest } from './test_support/fake_backend';
import { company_handler, company_state, type CompanyState } from './test_support/company';

const SHOP = { id: 'ws_shop', name: 'Shop' };

beforeEach(() => localStorage.clear());

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function open_panel(state: CompanyState, who = signed_in_session(), businesses = [SHOP]) {
  sign_in_as(who);
  const sent = fake_backend(company_handler(state));
  const onClose = vi.fn();
  render(<TeamAccessPanel session={who} businesses={businesses} onClose={onClose} />);
  return { sent, onClose };
}

const roster = () => screen.getByRole('list', { name: 'Company access' });
const row = (name: string) => within(roster()).getByText(name).closest('li')!;
const role_choices = () => within(roster()).queryAllByRole('combobox');
const removes = () =>
  within(roster())
    .queryAllByRole('button', { name: 'Remove' })
    .map((b) => b.closest('li')!.firstChild!.textContent);
const team_writes = (sent: SentRequest[]) =>
  sent.filter((r) => r.path.includes('/team/members') && r.method !== 'GET').map((r) => [r.method, r.body]);

describe('people & company access', () => {
  it('the owner may change every role but the owner’s and remove anyone else', async () => {
    open_panel(company_state());
    await screen.findByText('Signed in as owner@example.test. Your access in this company: Owner of this company.');
    await screen.findByText('admin@example.test');
    expect(screen.getByRole('heading', { name: /Company access/ })).toHaveTextContent('Company access 6 persons');
    expect(
      within(roster())
        .getAllByRole('listitem')
        .map((li) => li.firstChild!.textContent),
    ).toEqual([
      'owner@example.test',
      'admin@example.test',
      'admin2@example.test',
      'member@example.test',
      'viewer@example.test',
    ]);
    expect(within(row('owner@example.test')).getByText('You · Owner of this company')).toBeInTheDocument();
    expect(role_choices()).toHaveLength(4);
    expect(removes()).toEqual([
      'admin@example.test',
      'admin2@example.test',
      'member@example.test',
      'viewer@example.test',
    ]);
    const invite_roles = within(screen.getByLabelText('Access role'))
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(invite_roles).toEqual(['Read only', 'Team member', 'Admin']);
    expect(screen.getByLabelText('Access role')).toHaveValue('member');
  });

  it('an Admin sees no Remove on another admin’s row and no role choice at all', async () => {
    open_panel(
      company_state({ role: 'admin', canManageProfiles: false }),
      signed_in_session('user-admin', 'admin@example.test'),
    );
    await screen.findByText('member@example.test');
    expect(role_choices()).toEqual([]);
    expect(removes()).toEqual(['member@example.test', 'viewer@example.test']);
    expect(within(row('admin@example.test')).getByText('You · Admin')).toBeInTheDocument();
    const invite_roles = within(screen.getByLabelText('Access role'))
      .getAllByRole('option')
      .map((o) => o.textContent);
    expect(invite_roles).toEqual(['Read only', 'Team member']);
    expect(
      await screen.findByText('You can reset Team members’ PINs. The company owner manages Admin and Owner profiles.'),
    ).toBeInTheDocument();
  });

  it.each(['member', 'viewer'])('a %s reads the daily-tools note, and nothing of the roster', async (role) => {
    const { sent } = open_panel(company_state({ role }), signed_in_session(`user-${role}`, `${role}@example.test`));
    await screen.findByText(
      'You can use this company’s daily tools. Ask the owner to change your role, or ask the owner or an Admin to reset your PIN.',
    );
    expect(screen.queryByRole('list', { name: 'Company access' })).toBeNull();
    expect(screen.queryByText('People & PINs')).toBeNull();
    expect(sent.map((r) => r.path)).toEqual(['/functions/v1/team-api/v1/team/access']);
  });

  it('invites an employee and reloads the roster', async () => {
    const { sent } = open_panel(company_state());
    await screen.findByText('admin@example.test');
    await userEvent.click(screen.getByText('Existing email accounts & invitations'));
    await userEvent.type(screen.getByLabelText('Employee email'), ' new@example.test ');
    await userEvent.selectOptions(screen.getByLabelText('Access role'), 'Read only');
    await userEvent.click(screen.getByRole('button', { name: 'Invite employee' }));
    expect(await screen.findByText('Invitation sent to new@example.test.')).toBeInTheDocument();
    expect(team_writes(sent)).toEqual([
      ['POST', { workspaceId: 'ws_shop', email: 'new@example.test', role: 'viewer' }],
    ]);
    expect(sent.filter((r) => r.path.endsWith('/team/members') && r.method === 'GET')).toHaveLength(2);
    expect(screen.getByLabelText('Employee email')).toHaveValue('');
  });

  it('changes a role, and removes only after the confirmation', async () => {
    const { sent } = open_panel(company_state());
    await screen.findByText('admin@example.test');
    await userEvent.selectOptions(within(row('member@example.test')).getByRole('combobox'), 'Admin');
    expect(await screen.findByText('member@example.test is now an administrator.')).toBeInTheDocument();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    await userEvent.click(within(row('viewer@example.test')).getByRole('button', { name: 'Remove' }));
    expect(confirm).toHaveBeenLastCalledWith(
      'Remove viewer@example.test from this company? Their account will remain active, but this company will no longer be available to them.',
    );
    await userEvent.click(within(row('viewer@example.test')).getByRole('button', { name: 'Remove' }));
    expect(await screen.findByText('viewer@example.test no longer has access to this company.')).toBeInTheDocument();
    expect(team_writes(sent)).toEqual([
      ['PATCH', { workspaceId: 'ws_shop', userId: 'user-member', role: 'admin' }],
      ['DELETE', { workspaceId: 'ws_shop', userId: 'user-viewer' }],
    ]);
  });

  it('shows the server’s refusal, else its own sentence', async () => {
    sign_in_as(signed_in_session());
    const state = company_state();
    fake_backend(
      company_handler(state, {
        'PATCH /v1/team/members': () => ({ status: 403, body: { message: 'Only the company owner can do this.' } }),
      }),
    );
    const answer = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation((url, init) =>
      init?.method === 'DELETE' ? Promise.reject(new TypeError('Failed to fetch')) : answer(url, init),
    );
    render(<TeamAccessPanel session={signed_in_session()} businesses={[SHOP]} onClose={() => undefined} />);
    await screen.findByText('admin@example.test');
    await userEvent.selectOptions(within(row('member@example.test')).getByRole('combobox'), 'Read only');
    expect(await screen.findByRole('alert')).toHaveTextContent('Only the company owner can do this.');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await userEvent.click(within(row('member@example.test')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Could not remove this employee.'));
  });

  it('a company profile reads its own role and is told that computers are authorised from the owner’s account', async () => {
    const ben = signed_in_session('profile-ben', 'profile-ben@profiles.ostrabel.invalid', true);
    sign_in_as(ben);
    const sent = fake_backend(
      company_handler(company_state({ role: 'member' }), {
        current: () => ({ status: 200, body: { profile: { id: 'profile-ben', name: 'Ben', role: 'admin' } } }),
      }),
    );
    render(<TeamAccessPanel session={ben} businesses={[SHOP]} onClose={() => undefined} />);
    expect(
      await screen.findByText('Signed in as a company profile. Your access in this company: Admin.'),
    ).toBeInTheDocument();
    expect(
      await screen.findByText(
        'Computers are authorized from the owner’s email account. Sign in with it to authorize this computer.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText('Authorize this shared computer')).toBeNull();
    expect(sent.find((r) => r.body?.action === 'current')?.body).toEqual({ action: 'current', workspaceId: 'ws_shop' });
  });

  it('a change of business drops the answer for the business it left', async () => {
    sign_in_as(signed_in_session());
    let answer_first: (response: Response) => void = () => undefined;
    fake_backend((request) => {
      if (request.path.endsWith('/team/access') && request.query.get('workspaceId') === 'ws_a')
        return new Promise<Response>((done) => (answer_first = done));
      return company_handler(company_state({ members: [{ userId: 'u-b', email: 'b@example.test', role: 'viewer' }] }))(
        request,
      );
    });
    render(
      <TeamAccessPanel
        session={signed_in_session()}
        businesses={[
          { id: 'ws_a', name: 'A' },
          { id: 'ws_b', name: 'B' },
        ]}
        onClose={() => undefined}
      />,
    );
    await userEvent.selectOptions(screen.getByLabelText('Company'), 'B');
    await screen.findByText('b@example.test');
    answer_first(new Response(JSON.stringify({ currentRole: 'viewer' })));
    await new Promise((done) => setTimeout(done, 0));
    expect(screen.getByText('b@example.test')).toBeInTheDocument();
    expect(screen.queryByText(/daily tools/)).toBeNull();
  });

  it.each([
    [
      'its message',
      { status: 403, body: { message: 'You do not have access to this company.' } },
      'You do not have access to this company.',
    ],
    ['the status of an answer without one', { status: 502 }, 'Team request failed (502).'],
  ])('a load that fails shows %s', async (_case, reply, text) => {
    sign_in_as(signed_in_session());
    fake_backend(() => reply);
    render(<TeamAccessPanel session={signed_in_session()} businesses={[SHOP]} onClose={() => undefined} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });

  it('without businesses asks for one first, and closes from ×', async () => {
    const { onClose } = open_panel(company_state(), signed_in_session(), []);
    expect(screen.getByText('Create a company before inviting employees.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });
});
