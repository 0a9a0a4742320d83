// Sign-in and sessions of web mode in Chromium, against the hosted backend stand-in.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';

const PASSWORD = 'owner password 1';
const SESSION_KEY = 'lindenvale.supabase.session';

let hosted: HostedBackend;

beforeAll(async () => {
  hosted = await startHostedBackend();
});

afterAll(async () => {
  await hosted?.stop();
});

beforeEach(async () => {
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [
      { email: 'owner@example.test', password: PASSWORD },
      { email: 'member@example.test', password: PASSWORD },
      { email: 'new@example.test', password: PASSWORD, confirmed: false },
    ],
    businesses: [
      {
        id: 'ws_shared',
        name: 'Shared Shop',
        owner: 'owner@example.test',
        members: [{ email: 'member@example.test', role: 'member' }],
      },
    ],
  });
});

interface LoggedRequest {
  method: string;
  path: string;
  query: string;
  status: number | string;
}

const requests = () => hosted.control<LoggedRequest[]>('GET', 'requests');
const refreshes = async () =>
  (await requests()).filter((r) => r.path === '/auth/v1/token' && r.query === '?grant_type=refresh_token');
const stored_session = (page: Page) => page.evaluate((key) => localStorage.getItem(key), SESSION_KEY);

async function sign_in(page: Page, email: string, password: string) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

const banner = (page: Page) => page.getByRole('region', { name: 'Cloud account' });

describe('hosted sign-in in the browser', () => {
  it("a wrong password shows the service's sentence and stores nothing", async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    await sign_in(page, 'owner@example.test', 'not the password');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Invalid login credentials');
    expect(await stored_session(page)).toBeNull();
    expect(errors).toEqual([]);
    await close();
  });

  it('an unconfirmed e-mail asks for a fresh confirmation link, which arrives', async () => {
    const { page, close } = await hosted.openPage('/?view=signin');
    await sign_in(page, 'new@example.test', PASSWORD);
    await expect
      .poll(() => page.getByRole('alert').textContent())
      .toBe('Your email is not confirmed yet. We sent a fresh confirmation link; check your inbox and spam folder.');
    const mail = await hosted.control<{ kind: string; link: string }[]>('GET', 'mail?to=new%40example.test');
    expect(mail.map((m) => m.kind)).toEqual(['signup']);
    // The link confirms the address and signs in.
    await page.goto(mail[0].link);
    await expect.poll(() => banner(page).textContent()).toContain('new@example.test');
    await expect.poll(() => page.evaluate(() => window.location.hash)).toBe('');
    await close();
  });

  it('the owner signs in to a live session that refreshes itself before it expires, and signing out clears it', async () => {
    await hosted.control('POST', 'settings', { expires_in: 62 });
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    await sign_in(page, 'owner@example.test', PASSWORD);
    await expect.poll(() => banner(page).textContent()).toContain('owner@example.test');
    await expect.poll(() => stored_session(page)).not.toBeNull();
    const first = JSON.parse((await stored_session(page))!);
    await expect
      .poll(async () => (await refreshes()).filter((r) => r.status === 200).length, { timeout: 60_000 })
      .toBeGreaterThan(0);
    await expect
      .poll(async () => JSON.parse((await stored_session(page)) ?? '{}').access_token)
      .not.toBe(first.access_token);
    const refreshed = JSON.parse((await stored_session(page))!);
    expect(refreshed.user.id).toBe(first.user.id);
    expect((await hosted.call('GET', '/auth/v1/user', { token: refreshed.access_token })).status).toBe(200);

    await page.getByRole('button', { name: 'Switch person / Sign out' }).click();
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    await expect
      .poll(() => page.getByRole('status').last().textContent())
      .toBe('Signed out. Your business data was saved to the cloud.');
    await expect.poll(() => stored_session(page)).toBeNull();
    await expect
      .poll(async () => (await requests()).some((r) => r.path === '/auth/v1/logout' && r.status === 204))
      .toBe(true);
    await expect
      .poll(async () => (await hosted.call('GET', '/auth/v1/user', { token: refreshed.access_token })).status)
      .toBe(401);
    expect(errors).toEqual([]);
    await close();
  });

  it('a refresh that answers another user is refused: the page signs out and never keeps that session', async () => {
    const member = (
      await hosted.call('POST', '/auth/v1/token?grant_type=password', {
        body: { email: 'member@example.test', password: PASSWORD },
      })
    ).body;
    await hosted.control('POST', 'settings', { expires_in: 62 });
    const { page, close } = await hosted.openPage('/?view=signin');
    await sign_in(page, 'owner@example.test', PASSWORD);
    await banner(page).waitFor();
    await hosted.control('POST', 'faults', {
      rules: [{ kind: 'rewrite', method: 'POST', path: '/auth/v1/token', status: 200, body: member, times: -1 }],
    });
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor({ timeout: 60_000 });
    await expect.poll(() => page.getByText('Your session ended. Sign in again to continue.').count()).toBe(1);
    await expect.poll(() => stored_session(page)).toBeNull();
    expect((await refreshes()).length).toBeGreaterThan(0);
    await close();
  });

  it('a recovery e-mail leads to the new-password page, and the new password signs in', async () => {
    const { page, close } = await hosted.openPage('/?view=signin');
    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByLabel('Email').fill('owner@example.test');
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await page.getByText('If an account exists for that email, a password reset link has been sent.').waitFor();
    const [mail] = await hosted.control<{ link: string }[]>('GET', 'mail?to=owner%40example.test');
    await page.goto(mail.link);
    await page.getByText('Your recovery link is valid. Choose a new password for your Ostrabel account.').waitFor();
    await page.getByLabel('New password', { exact: true }).fill('a new password 2');
    await page.getByLabel('Confirm new password').fill('a new password 2');
    await page.getByRole('button', { name: 'Update password' }).click();
    await banner(page).waitFor();
    const signed_in = await hosted.call('POST', '/auth/v1/token?grant_type=password', {
      body: { email: 'owner@example.test', password: 'a new password 2' },
    });
    expect(signed_in.status).toBe(200);
    // The link works once: following it again shows the expired-link sentence and no fragment.
    await page.goto(mail.link);
    await page
      .getByText('This confirmation or recovery link has expired. Return to sign in and request a fresh link.')
      .waitFor();
    await expect.poll(() => page.evaluate(() => window.location.hash)).toBe('');
    await close();
  });
});
