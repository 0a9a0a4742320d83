// The public web site and account entry in Chromium against the hosted backend stand-in: a new
// person signs up accepting the service terms and confirms from the mailed link; the terms gate
// while the legal service cannot answer; a privacy request whose answer was lost, sent again;
// the download center's checksum of a signed release; the demo business opened from the landing
// page; the visitor's analytics choice, taken back and overruled by the browser's privacy signal;
// a failure of the signed-in page filed once, redacted. One browser for the file; every test
// starts from an empty backend.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { SITE_ORIGIN, startHostedBackend, type HostedBackend } from '../support/hosted_backend';

const PASSWORD = 'owner password 1';
const SESSION_KEY = 'lindenvale.supabase.session';
const LEGAL_RPC = '/rest/v1/rpc/legal_command';
const DOCUMENTS_DIR = resolve(import.meta.dirname, '../../src/account/legal/documents');
// Set OSTRABEL_SCREENSHOT_DIR to keep pictures of the screens.
const SHOTS = process.env.OSTRABEL_SCREENSHOT_DIR;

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
    users: [{ email: 'owner@example.test', password: PASSWORD }],
  });
});

const sha256 = (bytes: Buffer | string) => createHash('sha256').update(bytes).digest('hex');
/** The SHA-256 of a legal document's file in the tree, as a reader would compute it. */
const document_hash = (id: string) => sha256(readFileSync(resolve(DOCUMENTS_DIR, `${id}.md`)));

const banner = (page: Page) => page.getByRole('region', { name: 'Cloud account' });
const terms_review = (page: Page) => page.getByRole('heading', { name: 'Review the service terms' });
/** The application's first screen for an account without a business. */
const first_business = (page: Page) => page.getByRole('heading', { name: 'Let’s open your workspace.' });
const terms_box = (page: Page) => page.getByRole('checkbox', { name: /agree to the Terms of Service/ });
const stored_session = (page: Page) => page.evaluate((key) => localStorage.getItem(key), SESSION_KEY);

async function sign_in(page: Page, email: string, password: string) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** Signs in on the account entry page and accepts the service terms the gate then asks for. */
async function sign_in_accepting_terms(page: Page) {
  await sign_in(page, 'owner@example.test', PASSWORD);
  await terms_review(page).waitFor();
  await terms_box(page).check();
  await page.getByRole('button', { name: 'Agree and continue' }).click();
  await terms_review(page).waitFor({ state: 'detached' });
  await banner(page).waitFor();
}

/** The legal service's answer for a signed-in page's user, asked by the test directly. */
async function legal(page: Page, action: string, payload: unknown = {}) {
  const session = JSON.parse((await stored_session(page))!);
  return hosted.call('POST', LEGAL_RPC, {
    token: session.access_token,
    body: { p_action: action, p_payload: payload },
  });
}

const TAG_PATH = '/analytics/tag-stand-in.js';
const tag_script = (page: Page) => page.locator('script#ostrabel-analytics');
const cookie_panel = (page: Page) => page.getByRole('region', { name: 'Your privacy choice' });

/** The cookies the browser holds for the site, by name. */
async function site_cookies(context: BrowserContext): Promise<Record<string, string>> {
  const cookies = await context.cookies(SITE_ORIGIN);
  return Object.fromEntries(cookies.map((c) => [c.name, c.value]));
}

/** Opens the cookie panel from the footer and answers with one of its two choices. */
async function choose_analytics(page: Page, choice: 'Allow analytics' | 'Essential only') {
  await page.getByRole('button', { name: 'Cookie settings' }).click();
  await cookie_panel(page).getByRole('button', { name: choice }).click();
  await cookie_panel(page).waitFor({ state: 'detached' });
}

/** Every address of the analytics tag the pages of a context asked for. */
function tag_requests(context: BrowserContext): string[] {
  const asked: string[] = [];
  context.on('request', (request) => {
    if (new URL(request.url()).pathname === TAG_PATH) asked.push(request.url());
  });
  return asked;
}

interface OperationalEventRow {
  user_id: string;
  workspace_id: string | null;
  source: string;
  event_type: string;
  feature: string;
  severity: string;
  error_code: string;
  message: string;
  fingerprint: string;
  app_version: string;
  metadata: unknown;
}

interface LoggedRequest {
  method: string;
  path: string;
  status: number | string;
}

const legal_calls = async () =>
  (await hosted.control<LoggedRequest[]>('GET', 'requests')).filter((r) => r.path === LEGAL_RPC);

describe('account entry and the public site in the browser', () => {
  it('a new person signs up accepting the terms, confirms from the mailed link and opens the application without being asked again', async () => {
    const { page, errors, close } = await hosted.openPage('/');
    await page.getByRole('heading', { name: 'One connected system for the whole working day.' }).waitFor();
    await page.getByRole('navigation', { name: 'Ostrabel website' }).getByRole('link', { name: 'Sign in' }).click();
    await page.getByRole('tab', { name: 'Create account' }).click();
    await page.getByRole('heading', { name: 'Make room for better work.' }).waitFor();
    await page.getByLabel('Email').fill('  new.owner@example.test ');
    await page.getByLabel('Password').fill('a new password 1');

    // Without the confirmation nothing is sent.
    await page.getByRole('button', { name: 'Create my account' }).click();
    await expect
      .poll(() => page.getByRole('alert').textContent())
      .toBe('Review and accept the service terms before creating your account.');
    expect(await hosted.control('GET', 'mail?to=new.owner%40example.test')).toEqual([]);

    await terms_box(page).check();
    await page.getByRole('button', { name: 'Create my account' }).click();
    await expect
      .poll(() => page.getByRole('status').filter({ hasText: 'Account created.' }).textContent())
      .toBe('Account created. Check your email to confirm your address, then come back and sign in.');
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    expect(await stored_session(page)).toBeNull();

    // The mailed link confirms the address and opens the application; the acceptance given at
    // sign-up stands, so the terms are not asked for again.
    const mail = await hosted.control<{ kind: string; link: string }[]>('GET', 'mail?to=new.owner%40example.test');
    expect(mail.map((m) => m.kind)).toEqual(['signup']);
    await page.goto(mail[0].link);
    await expect.poll(() => banner(page).textContent()).toContain('new.owner@example.test');
    await first_business(page).waitFor();
    expect(await terms_review(page).count()).toBe(0);
    await expect.poll(() => page.evaluate(() => window.location.hash)).toBe('');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/web-after-confirmation.png` });

    // The server holds the acceptance of exactly the documents in the tree.
    const receipt = await legal(page, 'status');
    expect(receipt.status).toBe(200);
    expect(receipt.body).toMatchObject({
      accepted: true,
      version: '1.0.0',
      documents: {
        terms: document_hash('terms'),
        privacy: document_hash('privacy'),
        cookies: document_hash('cookies'),
      },
    });
    expect(Object.keys(receipt.body.documents).sort()).toEqual(['cookies', 'privacy', 'terms']);
    expect(errors).toEqual([]);
    await close();
  });

  it('while the legal service cannot answer, a kept acceptance lets the user in and a missing one keeps the review screen', async () => {
    const down = { kind: 'status', method: 'POST', path: LEGAL_RPC, status: 503, body: {}, times: -1 };
    // A user who has not accepted yet meets the review screen, which stays while the service is down.
    const first = await hosted.openPage('/?view=signin');
    await sign_in(first.page, 'owner@example.test', PASSWORD);
    await terms_review(first.page).waitFor();
    await hosted.control('POST', 'faults', { rules: [down] });
    await first.page.getByRole('button', { name: 'Check saved acceptance' }).click();
    await expect
      .poll(() => first.page.getByRole('alert').textContent())
      .toBe('Your request has not been confirmed. Retry or contact support.');
    await terms_box(first.page).check();
    await hosted.control('DELETE', 'requests');
    await first.page.getByRole('button', { name: 'Agree and continue' }).click();
    await expect.poll(async () => (await legal_calls()).map((r) => r.status)).toEqual([503]);
    await first.page.getByRole('button', { name: 'Agree and continue' }).waitFor();
    await expect
      .poll(() => first.page.getByRole('alert').textContent())
      .toBe('Your request has not been confirmed. Retry or contact support.');
    expect(await terms_review(first.page).count()).toBe(1);

    // Once the service answers again the acceptance is saved and the application opens.
    await hosted.control('DELETE', 'faults');
    await first.page.getByRole('button', { name: 'Agree and continue' }).click();
    await first_business(first.page).waitFor();
    expect((await legal(first.page, 'status')).body.accepted).toBe(true);

    // Down again: this browser kept the receipt, so a reload goes straight in.
    await hosted.control('POST', 'faults', { rules: [down] });
    await hosted.control('DELETE', 'requests');
    await first.page.reload();
    await banner(first.page).waitFor();
    await expect.poll(async () => (await legal_calls()).map((r) => r.status)).toEqual([503]);
    await first_business(first.page).waitFor();
    expect(await terms_review(first.page).count()).toBe(0);
    expect(first.errors).toEqual([]);
    await first.close();

    // Another browser has no receipt: the same account meets the review screen with the error.
    const second = await hosted.openPage('/?view=signin');
    await sign_in(second.page, 'owner@example.test', PASSWORD);
    await terms_review(second.page).waitFor();
    await expect
      .poll(() => second.page.getByRole('alert').textContent())
      .toBe('Your request has not been confirmed. Retry or contact support.');
    await expect.poll(() => second.page.getByRole('button', { name: 'Agree and continue' }).isDisabled()).toBe(true);
    await second.close();
  });

  it('a privacy request whose answer was lost is sent again under the same id, and the server keeps one', async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    await sign_in_accepting_terms(page);
    await hosted.control('DELETE', 'requests');
    await page.goto(`${SITE_ORIGIN}/?view=support`);
    await page.getByLabel('Request type').waitFor();
    // The list of saved requests has loaded before the answer of the next call is lost.
    await expect.poll(async () => (await legal_calls()).map((r) => r.status)).toEqual([200]);
    await hosted.control('POST', 'faults', {
      rules: [{ kind: 'rewrite', method: 'POST', path: LEGAL_RPC, status: 502, body: {}, times: 1 }],
    });

    await page.getByLabel('Request type').selectOption({ label: 'Access or export information' });
    await page.getByLabel('Details (optional, maximum 2,000 characters)').fill('Every invoice of 2026, please.');
    await page.getByRole('button', { name: 'Send privacy request' }).click();
    await expect
      .poll(() => page.getByRole('alert').textContent())
      .toBe('Your request has not been confirmed. Retry or contact support.');
    // The server filed it all the same.
    const filed = (await legal(page, 'requests')).body as { id: string; kind: string; detail: string }[];
    expect(filed).toEqual([expect.objectContaining({ kind: 'access', detail: 'Every invoice of 2026, please.' })]);

    // Sending again names the same request, which the server answers without filing a second.
    await page.getByRole('button', { name: 'Send privacy request' }).click();
    const received = page.getByRole('status').filter({ hasText: 'Request received:' });
    await expect
      .poll(() => received.textContent())
      .toBe(`Request received: ${filed[0].id}. We have recorded your request; deletion or export is not yet complete.`);
    await expect.poll(() => page.getByLabel('Request type').isDisabled()).toBe(true);
    const list = page.getByRole('list', { name: 'Your privacy requests' });
    await expect
      .poll(() => list.getByRole('listitem').allTextContents())
      .toEqual([expect.stringMatching(new RegExp(`^access · [a-z_]+ · .+ · ${filed[0].id}$`))]);
    expect((await legal(page, 'requests')).body).toHaveLength(1);

    // Another request gets an id of its own.
    await page.getByRole('button', { name: 'Start another request' }).click();
    await expect.poll(() => page.getByLabel('Request type').isEnabled()).toBe(true);
    await expect.poll(() => page.getByLabel('Details (optional, maximum 2,000 characters)').inputValue()).toBe('');
    expect((await legal(page, 'requests')).body).toHaveLength(1);
    await page.getByLabel('Request type').selectOption({ label: 'Unsubscribe from marketing' });
    await page.getByRole('button', { name: 'Send privacy request' }).click();
    await expect.poll(() => list.getByRole('listitem').count()).toBe(2);
    const ids = ((await legal(page, 'requests')).body as { id: string }[]).map((r) => r.id);
    expect(new Set(ids).size).toBe(2);
    expect(ids).toContain(filed[0].id);
    expect(errors).toEqual([]);
    await close();
  });

  it('the download center copies the checksum of a signed release’s installer, and offers nothing from an unsigned one', async () => {
    const installer = Buffer.from('Ostrabel 1.4.0 for Linux: stand-in installer bytes\n');
    const artifact = {
      platform: 'linux',
      label: 'Ostrabel for Linux',
      filename: 'Ostrabel-1.4.0-x86_64.AppImage',
      url: `${SITE_ORIGIN}/downloads/1.4.0/Ostrabel-1.4.0-x86_64.AppImage`,
      sha256: sha256(installer),
      bytes: 1_572_864,
      signed: true,
      cleanInstallTested: true,
    };
    const legal_ref = (id: string, version: string) => ({
      version,
      url: `${SITE_ORIGIN}/?legal=${id}`,
      sha256: document_hash(id),
    });
    const manifest = {
      schemaVersion: 1,
      product: 'Ostrabel',
      approved: true,
      version: '1.4.0',
      sourceCommit: '0123456789abcdef0123456789abcdef01234567',
      publishedAt: '2026-12-01T09:00:00Z',
      legal: {
        terms: legal_ref('terms', '1.0.0'),
        privacy: legal_ref('privacy', '1.0.0'),
        license: legal_ref('license', '1.1.0'),
      },
      downloads: [
        artifact,
        {
          ...artifact,
          platform: 'windows',
          label: 'Ostrabel for Windows',
          filename: 'Ostrabel-1.4.0-Setup.exe',
          url: `${SITE_ORIGIN}/downloads/1.4.0/Ostrabel-1.4.0-Setup.exe`,
          sha256: sha256('windows stand-in'),
        },
      ],
    };
    let served: unknown = manifest;
    const { page, context, errors, close } = await hosted.openPage('/');
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: SITE_ORIGIN });
    await context.route(`${SITE_ORIGIN}/downloads/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === '/downloads/download-manifest.json')
        return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(served) });
      if (path === new URL(artifact.url).pathname)
        return route.fulfill({ status: 200, contentType: 'application/octet-stream', body: installer });
      return route.fulfill({ status: 404, body: '' });
    });
    const center = page.getByRole('dialog', { name: 'Ostrabel Download Center' });

    await page.getByRole('button', { name: 'Open download center' }).click();
    await center.getByText('Ostrabel 1.4.0', { exact: true }).waitFor();
    await expect.poll(() => new URL(page.url()).searchParams.get('download')).toBe('1');
    const cards = center.locator('.download-card');
    await expect
      .poll(() => cards.locator('h3').allTextContents())
      .toEqual(['◆ Ostrabel for Linux', '⊞ Ostrabel for Windows']);
    const linux = cards.first();
    await expect.poll(() => linux.locator('.eyebrow').textContent()).toBe('THIS DEVICE');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/web-download-center.png` });
    await linux.getByRole('button', { name: 'Copy checksum' }).click();
    await expect.poll(() => linux.getByRole('status').textContent()).toBe('Ostrabel for Linux checksum copied.');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe(`${sha256(installer)}  Ostrabel-1.4.0-x86_64.AppImage`);
    // The copied checksum is the one of the bytes that "Download" leads to.
    const href = (await linux.getByRole('link', { name: 'Download' }).getAttribute('href'))!;
    const downloaded = await page.evaluate(async (address) => {
      const bytes = await (await fetch(address)).arrayBuffer();
      const digest = await crypto.subtle.digest('SHA-256', bytes);
      return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
    }, href);
    expect(`${downloaded}  ${artifact.filename}`).toBe(copied);

    // A release document opens as the page's own legal document.
    const [terms] = await Promise.all([
      context.waitForEvent('page'),
      center.getByRole('link', { name: 'Terms 1.0.0' }).click(),
    ]);
    await terms.getByRole('heading', { name: 'Terms of Service', level: 1 }).waitFor();
    expect(await terms.getByText(/^Version 1\.0\.0 · Effective /).textContent()).toBe(
      'Version 1.0.0 · Effective 2026-09-16',
    );
    await terms.close();
    await center.getByRole('button', { name: 'Close Download Center' }).click();
    await center.waitFor({ state: 'detached' });
    await expect.poll(() => new URL(page.url()).searchParams.has('download')).toBe(false);

    // A manifest with one unsigned installer offers nothing: no download, no beta in its place.
    served = { ...manifest, downloads: [{ ...artifact, signed: false }] };
    await page.getByRole('button', { name: 'Open download center' }).click();
    await center.getByText('Unsigned or untested installers cannot be published.').waitFor();
    expect(await center.getByRole('link', { name: /Download/ }).count()).toBe(0);
    expect(await center.getByText('WINDOWS PILOT').count()).toBe(0);
    expect(errors).toEqual([]);
    await close();
  });

  it('“Explore this in the demo” on the landing page opens the demo business without an account', async () => {
    const { page, errors, close } = await hosted.openPage('/');
    await page.getByRole('navigation', { name: 'Ostrabel website' }).getByRole('button', { name: 'Help' }).click();
    const help = page.getByRole('dialog', { name: 'Ostrabel Help Center' });
    await help.getByRole('button', { name: /Add and manage customers/ }).click();
    await help.getByRole('button', { name: 'Explore this in the demo' }).click();

    const guest = page.getByRole('region', { name: 'Guest Preview' });
    await expect.poll(() => guest.textContent()).toContain('No email required · sample data stays in this browser');
    await page.getByText('Rosa Delgado').first().waitFor();
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/web-demo-from-landing.png` });
    const route = () => page.evaluate(() => new URLSearchParams(window.location.hash.slice(1)).get('page'));
    await expect.poll(route).toBe('contacts');
    const workspace = await page.evaluate(() => new URLSearchParams(window.location.hash.slice(1)).get('workspace'));
    expect(workspace).toMatch(/\S/);
    await expect
      .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('lindenvale.workspaces') ?? '[]')))
      .toEqual([expect.objectContaining({ id: workspace, name: 'Ostrabel Demo · Home Services' })]);
    // Nobody signed in, and the backend was never asked to.
    expect(await stored_session(page)).toBeNull();
    const asked = await hosted.control<LoggedRequest[]>('GET', 'requests');
    expect(asked.filter((r) => r.path.startsWith('/auth/') || r.path.startsWith('/rest/'))).toEqual([]);
    expect(errors).toEqual([]);
    await close();
  });

  it('analytics loads only once allowed, and taking the choice back removes the tag and its cookies for good; the browser’s privacy signal overrules a stored yes', async () => {
    const { page, context, errors, close } = await hosted.openPage('/');
    const asked = tag_requests(context);
    await page.getByRole('heading', { name: 'One connected system for the whole working day.' }).waitFor();
    expect(await tag_script(page).count()).toBe(0);

    await choose_analytics(page, 'Allow analytics');
    // The stand-in tag ran and set the provider's first-party cookies.
    await expect.poll(() => page.evaluate(() => (window as any).__ostrabelTagStandIn?.container)).toBe('GTM-TEST000');
    expect(new URL((await tag_script(page).getAttribute('src'))!).pathname).toBe(TAG_PATH);
    expect(await site_cookies(context)).toMatchObject({
      ostrabel_privacy_choice_v1: 'analytics',
      _ga: expect.any(String),
      _ga_TEST000: expect.any(String),
    });
    expect(asked).toEqual([`${SITE_ORIGIN}${TAG_PATH}?id=GTM-TEST000`]);

    await choose_analytics(page, 'Essential only');
    await expect.poll(() => tag_script(page).count()).toBe(0);
    const analytics_cookies = async () =>
      Object.keys(await site_cookies(context)).filter((name) => name.startsWith('_g'));
    await expect.poll(analytics_cookies).toEqual([]);
    await expect.poll(async () => (await site_cookies(context)).ostrabel_privacy_choice_v1).toBe('essential');
    await expect
      .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('ostrabel.privacy-preferences.v1')!).analytics))
      .toBe(false);

    // The choice holds across a reload: no tag is asked for and no cookie comes back.
    await page.reload();
    await page.getByRole('heading', { name: 'One connected system for the whole working day.' }).waitFor();
    await page.getByRole('button', { name: 'Cookie settings' }).waitFor();
    expect(await tag_script(page).count()).toBe(0);
    expect(await analytics_cookies()).toEqual([]);
    expect(asked).toHaveLength(1);

    // The browser now sends Global Privacy Control, with a yes stored from before: nothing loads,
    // and the panel says why and offers no way to allow it.
    await context.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'globalPrivacyControl', { get: () => true, configurable: true });
    });
    await page.evaluate(() => {
      const choice = { analytics: true, savedAt: Date.now(), version: 1 };
      localStorage.setItem('ostrabel.privacy-preferences.v1', JSON.stringify(choice));
      document.cookie = 'ostrabel_privacy_choice_v1=analytics; Max-Age=7776000; Path=/; SameSite=Lax; Secure';
    });
    await page.reload();
    await page.getByRole('heading', { name: 'One connected system for the whole working day.' }).waitFor();
    expect(await page.evaluate(() => (navigator as any).globalPrivacyControl)).toBe(true);
    await page.getByRole('button', { name: 'Cookie settings' }).click();
    const panel = cookie_panel(page);
    await panel.getByText('Your browser privacy signal keeps analytics off.').waitFor();
    await expect.poll(() => panel.getByRole('button', { name: 'Allow analytics' }).isDisabled()).toBe(true);
    expect(await tag_script(page).count()).toBe(0);
    expect(asked).toHaveLength(1);
    expect(await analytics_cookies()).toEqual([]);
    expect(errors).toEqual([]);
    await close();
  });

  it('a failure of the signed-in page thrown twice is filed once, in the caller’s name, with nothing of what was thrown', async () => {
    const { page, close } = await hosted.openPage('/?view=signin');
    await sign_in_accepting_terms(page);
    await first_business(page).waitFor();
    const [{ id: user_id }] = await hosted.sql<{ id: string }>('SELECT id FROM auth.users WHERE email = $1', [
      'owner@example.test',
    ]);
    const sent: string[] = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/rest/v1/operational_events') sent.push(request.postData() ?? '');
    });

    // Twice the same failure, whose name and message carry an address, a link with a token and a
    // password; then another kind of failure, whose row shows that the two before were handled.
    await page.evaluate(() => {
      const failure = () => {
        const error = new Error('Could not send to secret@example.com with password=hunter2');
        error.name = 'Lookup of secret@example.com at https://mail.example.net/box?token=abc123 failed';
        throw error;
      };
      setTimeout(failure);
      setTimeout(failure);
      setTimeout(() => {
        throw new TypeError('the next one');
      });
    });
    const rows = () =>
      hosted.sql<OperationalEventRow>(
        `SELECT user_id, workspace_id, source, event_type, feature, severity, error_code, message, fingerprint,
                app_version, metadata
           FROM public.operational_events ORDER BY id`,
      );
    await expect
      .poll(async () => (await rows()).map((r) => r.error_code).sort())
      .toEqual(['Lookup of [redacted-email] at https://mail.example.net/[redacted-url] failed', 'TypeError']);
    // Reports leave in the order of the failures: once the last one's has left, the second of the
    // same failure has been held back rather than still on its way.
    await expect.poll(() => sent.some((body) => body.includes('"TypeError"'))).toBe(true);
    expect(sent).toHaveLength(2);
    const filed = await rows();
    const failure = filed.find((r) => r.error_code !== 'TypeError')!;
    expect(failure).toEqual({
      user_id,
      workspace_id: null,
      source: 'web',
      event_type: 'runtime_error',
      feature: 'unknown',
      severity: 'error',
      error_code: 'Lookup of [redacted-email] at https://mail.example.net/[redacted-url] failed',
      message: 'Client-side operational error reported.',
      fingerprint:
        'web|runtime_error|unknown|Lookup of [redacted-email] at https://mail.example.net/[redacted-url] failed',
      app_version: '',
      metadata: { online: true },
    });
    const stored = JSON.stringify(filed);
    for (const secret of ['secret@example.com', 'hunter2', 'abc123', 'Could not send', 'the next one'])
      expect(stored).not.toContain(secret);
    expect(filed.every((r) => r.user_id === user_id)).toBe(true);
    await close();
  });
});
