import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { IDBFactory } from 'fake-indexeddb';
import type { DataSnapshot } from './sync';

const cloud = vi.hoisted(() => ({
  copy: null as DataSnapshot | null,
  run: vi.fn(),
  during_run: null as (() => Promise<void>) | null,
  after_write: null as (() => void) | null,
}));

// The hosted tables behind the engine: the cloud copy, and a synchronisation that answers the
// browser copy merged (unchanged) unless a test says otherwise.
vi.mock('./sync', async (actual) => ({
  ...(await actual<typeof import('./sync')>()),
  read_cloud_snapshot: async () => structuredClone(cloud.copy),
  run_cloud_sync: cloud.run,
  write_browser_snapshot: async (...args: Parameters<typeof import('./sync').write_browser_snapshot>) => {
    await (await actual<typeof import('./sync')>()).write_browser_snapshot(...args);
    cloud.after_write?.();
  },
  check_company_pin_session: async () => undefined,
}));
vi.mock('../team/company_access', async (actual) => ({
  ...(await actual<typeof import('../team/company_access')>()),
  read_company_access: async () => ({ owns_business: true, memberships: [] }),
}));

import { CloudWorkspaceGate } from './CloudWorkspaceGate';
import { DEVICE_SECRET_KEY, SESSION_KEY } from '../session';
import { install_locks } from '../team/test_support/fake_backend';
import { empty_snapshot, read_browser_snapshot, write_browser_snapshot } from './sync';

// One database for the whole file: the record store serialises its work across tests.
Object.defineProperty(globalThis, 'indexedDB', { value: new IDBFactory(), configurable: true, writable: true });

function business_copy(id: string, name: string): DataSnapshot {
  return {
    ...empty_snapshot(),
    workspaces: [{ id, name, industry: 'services', created_at: '2026-01-01T00:00:00.000Z' }],
  };
}

type Reply = { status: number; body?: unknown };

/**
 * Answers the sign-in service from the queue, in order; the company reads of the account banner
 * (its memberships, page by page) from `reads` by path.
 */
function fake_fetch(replies: Reply[], reads: Record<string, unknown[][]> = {}) {
  const sent: { url: string; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      if (path.startsWith('/rest/v1/') || path.startsWith('/functions/v1/')) {
        const pages = reads[path] ?? [];
        const body = pages.shift() ?? [];
        return new Response(JSON.stringify(body), { status: 200 });
      }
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
  sessionStorage.clear();
  cloud.copy = business_copy('ws_1', 'Acme');
  cloud.during_run = null;
  cloud.after_write = null;
  cloud.run.mockReset();
  cloud.run.mockImplementation(async (local: DataSnapshot) => {
    await cloud.during_run?.();
    return { snapshot: local, conflicts: [], bookingConflicts: 0 };
  });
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
    const sent = fake_fetch([{ status: 200, body: session_answer }, { status: 204 }], {
      '/rest/v1/workspace_members': [[{ workspace_id: 'ws_1', user_id: 'u1', role: 'owner' }]],
    });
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
    expect(await screen.findByText('owner@example.test · Owner access')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Switch person / Sign out' }));
    expect(await screen.findByRole('heading', { name: 'Welcome back.' })).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Signed out. Your business data was saved to the cloud.');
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

describe('the signed-in gate', () => {
  function signed_in_as(user_id: string) {
    localStorage.setItem(
      SESSION_KEY,
      JSON.stringify({
        ...session_answer,
        user: { ...session_answer.user, id: user_id },
        expires_at: Math.floor(Date.now() / 1000) + 3600,
      }),
    );
    fake_fetch([{ status: 204 }], {
      '/rest/v1/workspace_members': [[{ workspace_id: 'ws_1', user_id, role: 'owner' }]],
    });
  }

  function open_gate() {
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
  }

  it("isolates another account's browser data and uploads none of it", async () => {
    await write_browser_snapshot(business_copy('ws_a', 'A company'));
    localStorage.setItem('lindenvale.cloud.cache-owner-user-id', 'user-a');
    signed_in_as('user-b');
    open_gate();
    expect(
      await screen.findByText(
        'Cloud workspace loaded. Older browser data not linked to this account was isolated in a local recovery copy.',
      ),
    ).toBeInTheDocument();
    expect(cloud.run).not.toHaveBeenCalled();
    expect((await read_browser_snapshot()).workspaces.map((w) => w.id)).toEqual(['ws_1']);
    expect(localStorage.getItem('lindenvale.cloud.cache-owner-user-id')).toBe('user-b');
  });

  it('an edit made in another tab while saving keeps the person signed in with their data', async () => {
    signed_in_as('u1');
    open_gate();
    await screen.findByText('Cloud workspace loaded.');
    cloud.during_run = () => write_browser_snapshot(business_copy('ws_1', 'Edited in another tab'));
    await userEvent.click(screen.getByRole('button', { name: 'Switch person / Sign out' }));
    expect(
      await screen.findByText(
        'Could not finish saving your work. You are still signed in and your browser data has been kept. Check your connection and try signing out again.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByText('Application')).toBeInTheDocument();
    expect(localStorage.getItem(SESSION_KEY)).not.toBeNull();
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Edited in another tab');
  });

  it('a form opened just as the cloud copy is written stays open on the screens read again', async () => {
    function FormOpener() {
      const [open, set_open] = useState(false);
      return open ? (
        <p>Form open</p>
      ) : (
        <button type="button" onClick={() => set_open(true)}>
          Open form
        </button>
      );
    }
    signed_in_as('u1');
    render(
      <CloudWorkspaceGate>
        <FormOpener />
      </CloudWorkspaceGate>,
    );
    await screen.findByText('Cloud workspace loaded.');
    cloud.run.mockImplementation(async (local: DataSnapshot) => ({
      snapshot: { ...local, workspaces: [{ ...local.workspaces[0], name: 'Renamed in the cloud' }] },
      conflicts: [],
      bookingConflicts: 0,
    }));
    // The press reaches the page in the first task after the new copy is written, before anything
    // else the page has queued.
    cloud.after_write = () => {
      cloud.after_write = null;
      setImmediate(() => screen.getByRole('button', { name: 'Open form' }).click());
    };
    // The loop listens from an effect of the render that showed the notice: let it run first.
    await act(async () => undefined);
    window.dispatchEvent(new Event('focus'));
    expect(await screen.findByText('Newer cloud changes were loaded safely.')).toBeInTheDocument();
    expect(await screen.findByText('Form open')).toBeInTheDocument();
    expect((await read_browser_snapshot()).workspaces[0].name).toBe('Renamed in the cloud');
    expect(screen.getByText('Form open')).toBeInTheDocument();
  });

  it('a database another tab keeps open leaves the person signed out, told what to do', async () => {
    signed_in_as('u1');
    open_gate();
    await screen.findByText('Cloud workspace loaded.');
    const other_tab = await new Promise<IDBDatabase>((done) => {
      const request = indexedDB.open('ostrabel-photo-recovery', 1);
      request.onsuccess = () => done(request.result);
    });
    other_tab.onversionchange = () => undefined;
    await userEvent.click(screen.getByRole('button', { name: 'Switch person / Sign out' }));
    expect(
      await screen.findByText(
        'Signed out, but Ostrabel could not erase all private data from this browser. Close every Ostrabel tab, clear Ostrabel site data, and do not leave this shared device unattended.',
      ),
    ).toBeInTheDocument();
    other_tab.close();
    expect(screen.getByRole('heading', { name: 'Welcome back.' })).toBeInTheDocument();
    expect(screen.queryByText('Application')).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(localStorage.getItem('lindenvale.workspaces')).toBeNull();
  });
});

describe('company access in the gate', () => {
  const SECRET = '5e'.repeat(32);
  const ada_session = {
    ...session_answer,
    user: { id: 'p-ada', email: 'p-ada@profiles.ostrabel.invalid', app_metadata: { company_pin_profile: true } },
  };
  const ADA = { id: 'p-ada', name: 'Ada', role: 'member', disabled: false, mustChangePin: false };

  it('an authorised computer opens on the profiles; the owner’s sign-in leads back to them', async () => {
    localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
    const uninstall = install_locks();
    fake_backend_for_pins({
      list: { company: 'Shop', profiles: [ADA] },
      sign_in: { session: ada_session, profile: ADA },
    });
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    expect(await screen.findByRole('heading', { name: 'Who’s using Ostrabel?' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Owner account sign-in / Forgot password?' }));
    expect(await screen.findByRole('heading', { name: 'Welcome back.' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Back to company profiles' }));
    await userEvent.click(await screen.findByRole('button', { name: /^Ada/ }));
    await userEvent.type(screen.getByLabelText('Your PIN'), '246810');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByText('Application')).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Cloud account' })).toHaveTextContent('Ada · Team member');
    // The session of the profile is the tab's own.
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    uninstall();
  });

  it('a password recovery address skips the profiles', async () => {
    localStorage.setItem(DEVICE_SECRET_KEY, SECRET);
    window.history.replaceState(null, '', '/?view=signin&account=forgot');
    fake_backend_for_pins({});
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    expect(await screen.findByRole('button', { name: 'Back to company profiles' })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Who’s using Ostrabel?' })).toBeNull();
  });

  it('People & access opens the panel for the businesses the account reaches, also from the open-team event', async () => {
    localStorage.setItem(
      SESSION_KEY,
      JSON.stringify({ ...session_answer, expires_at: Math.floor(Date.now() / 1000) + 3600 }),
    );
    fake_backend_for_pins({
      '/rest/v1/workspaces': [
        { id: 'ws_b', name: '' },
        { id: 'ws_a', name: 'Acme' },
      ],
      '/functions/v1/team-api/v1/team/access': { currentRole: 'viewer' },
    });
    render(
      <CloudWorkspaceGate>
        <p>Application</p>
      </CloudWorkspaceGate>,
    );
    await userEvent.click(await screen.findByRole('button', { name: 'People & access' }));
    const dialog = await screen.findByRole('dialog', { name: 'People & company access' });
    expect(Array.from(dialog.querySelectorAll('option')).map((o) => o.textContent)).toEqual([
      'Acme',
      'Unnamed company',
    ]);
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    window.dispatchEvent(new Event('ostrabel:open-team'));
    expect(await screen.findByRole('dialog', { name: 'People & company access' })).toBeInTheDocument();
  });
});

/** Answers the company functions by action or path; reads of tables a page, then an empty one. */
function fake_backend_for_pins(answers: Record<string, unknown>) {
  const served = new Set<string>();
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      const body = init.body === undefined ? {} : (JSON.parse(init.body as string) as Record<string, unknown>);
      const key = path === '/functions/v1/company-pin-api' ? String(body.action) : path;
      if (path.startsWith('/rest/v1/') && !path.includes('/rpc/')) {
        const first = !served.has(key);
        served.add(key);
        return new Response(JSON.stringify(first ? (answers[key] ?? []) : []), { status: 200 });
      }
      return new Response(JSON.stringify(answers[key] ?? {}), { status: 200 });
    }),
  );
}
