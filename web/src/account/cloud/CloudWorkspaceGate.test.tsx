import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { CloudWorkspaceGate } from './CloudWorkspaceGate';
import { SESSION_KEY } from '../session';

type Reply = { status: number; body?: unknown };

function fake_fetch(replies: Reply[]) {
  const sent: { url: string; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      sent.push({ url, body: init.body === undefined ? undefined : JSON.parse(init.body as string) });
      const reply = replies.shift() ?? { status: 500, body: {} };
      return new Response(reply.body === undefined ? null : JSON.stringify(reply.body), { status: reply.status });
    }),
  );
  return sent;
}

const session_answer = {
  access_token: 'acc',
  refresh_token: 'ref',
  expires_in: 3600,
  user: { id: 'u1', email: 'owner@example.test', app_metadata: {} },
};

beforeEach(() => {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', 'https://backend.example.test');
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', 'key');
  localStorage.clear();
  window.history.replaceState(null, '', '/?view=signin');
});

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('cloud workspace gate', () => {
  it('shows its content unchanged without a hosted backend', () => {
    vi.unstubAllEnvs();
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    expect(screen.getByText('Application')).toBeInTheDocument();
  });

  it('signs in to the application and signs out again', async () => {
    const sent = fake_fetch([{ status: 200, body: session_answer }, { status: 204 }]);
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    expect(await screen.findByRole('heading', { name: 'Welcome back.' })).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('Email'), ' owner@example.test ');
    await userEvent.type(screen.getByLabelText('Password'), 'secret secret');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByText('Application')).toBeInTheDocument();
    expect(sent[0].body).toEqual({ email: 'owner@example.test', password: 'secret secret' });
    expect(screen.getByText('owner@example.test')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Switch person / Sign out' }));
    expect(await screen.findByRole('heading', { name: 'Welcome back.' })).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Signed out.');
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(sent[1].url).toBe('https://backend.example.test/auth/v1/logout?scope=local');
  });

  it("shows the service's sentence for a wrong password, and the mode's sentence for the other forms", async () => {
    fake_fetch([
      { status: 400, body: { error: 'invalid_grant', error_description: 'Invalid login credentials' } },
      { status: 200, body: {} },
    ]);
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    await userEvent.type(await screen.findByLabelText('Email'), 'owner@example.test');
    await userEvent.type(screen.getByLabelText('Password'), 'wrong password');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid login credentials');
    await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
    expect(screen.getByRole('heading', { name: 'Reset your password.' })).toBeInTheDocument();
    expect(screen.queryByLabelText('Password')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Send reset link' }));
    expect(
      await screen.findByText('If an account exists for that email, a password reset link has been sent.'),
    ).toBeInTheDocument();
  });

  it('opens the new-password page for a recovery link', async () => {
    window.history.replaceState(null, '', '/?view=signin#access_token=acc&refresh_token=ref&type=recovery');
    fake_fetch([
      { status: 200, body: session_answer.user },
      { status: 200, body: session_answer.user },
    ]);
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    expect(
      await screen.findByText('Your recovery link is valid. Choose a new password for your Ostrabel account.'),
    ).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('New password'), 'new secret 1');
    await userEvent.type(screen.getByLabelText('Confirm new password'), 'new secret 2');
    await userEvent.click(screen.getByRole('button', { name: 'Update password' }));
    expect(screen.getByRole('alert')).toHaveTextContent('The passwords do not match.');
    await userEvent.clear(screen.getByLabelText('Confirm new password'));
    await userEvent.type(screen.getByLabelText('Confirm new password'), 'new secret 1');
    await userEvent.click(screen.getByRole('button', { name: 'Update password' }));
    expect(await screen.findByText('Application')).toBeInTheDocument();
  });
});
