import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DEVICE_SECRET_KEY } from '../session';
import { CompanyProfileSignIn } from './CompanyProfileSignIn';
import {
  action_of,
  fake_backend,
  install_locks,
  signed_in_session,
  type SentRequest,
} from './test_support/fake_backend';

const SECRET = '0f'.repeat(32);
const ADA = { id: 'profile-ada', name: 'Ada', role: 'member', disabled: false, mustChangePin: true };
const BEN = { id: 'profile-ben', name: 'Ben', role: 'admin', disabled: false, mustChangePin: false };
let uninstall: () => void;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
  uninstall = install_locks();
});

afterEach(() => {
  cleanup();
  uninstall();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

type Reply = { status: number; body?: unknown };

function open(sign_in: (request: SentRequest) => Reply, props: { resumeProfileId?: string } = {}) {
  const sent = fake_backend((request) =>
    action_of(request) === 'list' ? { status: 200, body: { company: 'Shop', profiles: [ADA, BEN] } } : sign_in(request),
  );
  const onReady = vi.fn();
  const onOwnerSignIn = vi.fn();
  render(<CompanyProfileSignIn onReady={onReady} onOwnerSignIn={onOwnerSignIn} {...props} />);
  return { sent, onReady, onOwnerSignIn };
}

const profile_session = {
  ...signed_in_session('profile-ada', 'profile-ada@profiles.ostrabel.invalid', true),
};

describe('who’s using Ostrabel?', () => {
  it('lists the company’s profiles by name and role', async () => {
    open(() => ({ status: 500 }));
    expect(screen.getByRole('heading', { name: 'Who’s using Ostrabel?' })).toBeInTheDocument();
    expect(screen.getByText('Your company')).toBeInTheDocument();
    expect(await screen.findByText('Shop')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: /^(Ada|Ben)/ }).map((b) => b.textContent)).toEqual([
      'AdaTeam member',
      'BenAdmin',
    ]);
    expect(
      screen.getByText(
        'This shared computer uses your company’s online workspace. An internet connection is required.',
      ),
    ).toBeInTheDocument();
  });

  it('a sign-in that asks for a private PIN keeps the person and asks for the new PIN twice', async () => {
    const { sent, onReady } = open((request) =>
      request.body?.newPin
        ? { status: 200, body: { session: profile_session, profile: { ...ADA, mustChangePin: false } } }
        : { status: 200, body: { mustChangePin: true } },
    );
    await userEvent.click(await screen.findByRole('button', { name: /^Ada/ }));
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('Your PIN'), '48213377');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByText('Choose your own private PIN before opening the company.')).toBeInTheDocument();
    expect(screen.getByText('Ada')).toBeInTheDocument();
    expect(screen.getByLabelText('Temporary PIN')).toHaveValue('48213377');
    expect(screen.getByText('Use 6 to 12 digits. Keep your PIN private.')).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('Choose your private PIN'), '246810');
    await userEvent.type(screen.getByLabelText('Confirm your private PIN'), '246811');
    await userEvent.click(screen.getByRole('button', { name: 'Save my PIN and sign in' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Your new PINs do not match.');
    expect(sent.filter((r) => action_of(r) === 'sign_in')).toHaveLength(1);
    await userEvent.clear(screen.getByLabelText('Confirm your private PIN'));
    await userEvent.type(screen.getByLabelText('Confirm your private PIN'), '246810');
    await userEvent.click(screen.getByRole('button', { name: 'Save my PIN and sign in' }));
    await vi.waitFor(() => expect(onReady).toHaveBeenCalled());
    expect(sent.filter((r) => action_of(r) === 'sign_in').map((r) => r.body)).toEqual([
      { action: 'sign_in', deviceSecret: SECRET, profileId: 'profile-ada', pin: '48213377' },
      { action: 'sign_in', deviceSecret: SECRET, profileId: 'profile-ada', pin: '48213377', newPin: '246810' },
    ]);
    expect(onReady.mock.calls[0][1]).toMatchObject({ name: 'Ada' });
  });

  it.each([
    [
      'the server’s sentence',
      { status: 429, body: { message: 'Too many wrong PINs. Try again in 5 minutes.' } },
      'Too many wrong PINs. Try again in 5 minutes.',
    ],
    [
      'its own when there is none',
      { status: 200, body: { profile: BEN } },
      'Could not verify your profile. Try again.',
    ],
  ])('a failed sign-in shows %s and keeps nothing', async (_case, reply, text) => {
    const { onReady } = open(() => reply);
    await userEvent.click(await screen.findByRole('button', { name: /^Ben/ }));
    await userEvent.type(screen.getByLabelText('Your PIN'), '13579111');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(onReady).not.toHaveBeenCalled();
    expect(sessionStorage.getItem('lindenvale.supabase.session')).toBeNull();
  });

  it('goes back to the list, tells how to get a PIN reset, and leads to the owner’s sign-in', async () => {
    const { onOwnerSignIn } = open(() => ({ status: 500 }));
    await userEvent.click(await screen.findByRole('button', { name: /^Ben/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Forgot PIN?' }));
    expect(
      screen.getByText(
        'Ask the company owner or an Admin to open People & PINs and reset your Team member PIN. Only the owner can reset an Admin PIN. They give you a temporary PIN; you choose a new private PIN when you sign in. For an Owner PIN, use Owner account sign-in and Forgot password? below.',
      ),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Choose another person' }));
    expect(screen.getByRole('button', { name: /^Ada/ })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Owner account sign-in / Forgot password?' }));
    expect(onOwnerSignIn).toHaveBeenCalled();
  });

  it('resuming offers only the profile whose session ended', async () => {
    open(() => ({ status: 500 }), { resumeProfileId: 'profile-ben' });
    expect(await screen.findByRole('button', { name: /^Ben/ })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Ada/ })).toBeNull();
    expect(
      screen.getByText(
        'Your session ended. Sign in again to save pending work. If your access was removed, ask the owner for help; a recovery copy stays on this computer.',
      ),
    ).toBeInTheDocument();
  });

  it('without profiles says the owner adds them; Refresh profiles asks again', async () => {
    const lists: Reply[] = [
      { status: 200, body: { company: 'Shop', profiles: [] } },
      { status: 403, body: { message: 'This computer is no longer authorized for company sign-in.' } },
      { status: 502 },
    ];
    fake_backend(() => lists.shift()!);
    render(<CompanyProfileSignIn onReady={() => undefined} />);
    expect(
      await screen.findByText('The owner needs to add company profiles before anyone can use a PIN.'),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Refresh profiles' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This computer is no longer authorized for company sign-in.',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Refresh profiles' }));
    await vi.waitFor(() =>
      expect(screen.getByRole('alert')).toHaveTextContent(
        'Could not reach the company sign-in service. Check your connection.',
      ),
    );
  });
});
