// Company access in Chromium against the hosted backend stand-in: the owner invites an employee,
// who signs in and sees what a Team member may; the owner authorises the shop's computer, and
// two company profiles take turns on it with their PINs; scheduling lists the company's people;
// the owner then changes the employee's role and removes them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_shop', name: 'Harbor Plumbing', industry: 'Plumber' };

let hosted: HostedBackend;

beforeAll(async () => {
  hosted = await startHostedBackend();
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [{ email: 'owner@example.test', password: PASSWORD }],
    businesses: [{ ...BUSINESS, owner: 'owner@example.test' }],
  });
});

afterAll(async () => {
  await hosted?.stop();
});

const banner = (page: Page) => page.getByRole('region', { name: 'Cloud account' });
const panel = (page: Page) => page.getByRole('dialog', { name: 'People & company access' });

async function open_people(page: Page): Promise<Locator> {
  await banner(page).getByRole('button', { name: 'People & access' }).click();
  const dialog = panel(page);
  await dialog.getByText(/^Signed in as /).waitFor();
  return dialog;
}

async function sign_in(page: Page, email: string, password: string) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** Accepts the service terms, which an account that never accepted them is asked to first. */
async function accept_service_terms(page: Page) {
  await page.getByRole('heading', { name: 'Review the service terms' }).waitFor();
  await page.getByRole('checkbox', { name: /agree to the Terms of Service/ }).check();
  await page.getByRole('button', { name: 'Agree and continue' }).click();
  await page.getByRole('heading', { name: 'Review the service terms' }).waitFor({ state: 'detached' });
}

/** Adds a company profile and answers the temporary PIN the panel shows once. */
async function add_profile(dialog: Locator, name: string, role: string): Promise<string> {
  const form = dialog.getByRole('button', { name: 'Add person and create temporary PIN' }).locator('..');
  await form.getByLabel('Person’s name').fill(name);
  await form.getByLabel('Assigned role').selectOption({ label: role });
  await form.getByRole('button', { name: 'Add person and create temporary PIN' }).click();
  const handed = dialog.getByRole('region', { name: `Temporary PIN for ${name}` });
  const pin = (await handed.locator('.temporary-pin-digits').textContent()) ?? '';
  await handed.getByRole('button', { name: 'I’ve handed over the PIN' }).click();
  return pin;
}

/** On the profile sign-in screen: picks the person and signs in, choosing a private PIN. */
async function pin_sign_in(page: Page, name: string, temporary: string, own: string) {
  await page.getByRole('heading', { name: 'Who’s using Ostrabel?' }).waitFor();
  await page.getByRole('button', { name: new RegExp(`^${name}`) }).click();
  await page.getByLabel('Your PIN').fill(temporary);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByText('Choose your own private PIN before opening the company.').waitFor();
  await page.getByLabel('Choose your private PIN').fill(own);
  await page.getByLabel('Confirm your private PIN').fill(own);
  await page.getByRole('button', { name: 'Save my PIN and sign in' }).click();
}

describe('company access in the browser', () => {
  it('the owner invites an employee, shares a computer between two PIN profiles, then changes the employee’s role and removes them', async () => {
    const { page, errors, close } = await hosted.openPage('/?view=signin');
    // The browser's copy holds the company's business, as synchronisation leaves it.
    await page.evaluate((business) => {
      localStorage.setItem(
        'lindenvale.workspaces',
        JSON.stringify([{ ...business, created_at: '2026-01-05T09:00:00.000Z' }]),
      );
    }, BUSINESS);
    await page.reload();
    await sign_in(page, 'owner@example.test', PASSWORD);
    await expect.poll(() => banner(page).textContent()).toContain('owner@example.test · Owner access');
    await accept_service_terms(page);

    // Invite an employee by e-mail.
    let dialog = await open_people(page);
    await expect.poll(() => dialog.getByLabel('Company', { exact: true }).inputValue()).toBe(BUSINESS.id);
    await dialog.getByText('Existing email accounts & invitations').click();
    await dialog.getByLabel('Employee email').fill('tech@example.test');
    await dialog.getByLabel('Access role').selectOption({ label: 'Team member' });
    await dialog.getByRole('button', { name: 'Invite employee' }).click();
    await dialog.getByText('Invitation sent to tech@example.test.').waitFor();
    const roster = dialog.getByRole('list', { name: 'Company access' });
    await roster.getByText('tech@example.test', { exact: true }).waitFor();

    // Authorise this computer and add two profiles.
    await dialog.getByText('Authorize this shared computer').click();
    await dialog.getByLabel('Owner account password').fill(PASSWORD);
    await dialog.getByRole('button', { name: 'Authorize this computer' }).click();
    await dialog
      .getByText('This computer is authorized. Use Switch person to open the profile sign-in screen.')
      .waitFor();
    await expect.poll(() => dialog.getByLabel('Owner account password').inputValue()).toBe('');
    const ada_pin = await add_profile(dialog, 'Ada', 'Team member');
    const ben_pin = await add_profile(dialog, 'Ben', 'Admin');
    expect([ada_pin, ben_pin]).toEqual([expect.stringMatching(/^\d{8}$/), expect.stringMatching(/^\d{8}$/)]);
    // Profiles stay out of the roster, and count.
    await expect
      .poll(() => dialog.getByRole('heading', { name: /Company access/ }).textContent())
      .toContain('4 persons');
    await expect.poll(() => roster.getByRole('listitem').count()).toBe(2);
    await dialog.getByRole('button', { name: 'Close' }).click();

    // Scheduling lists the company's people.
    await page.evaluate((id) => {
      window.location.hash = `#page=calendar&workspace=${id}`;
    }, BUSINESS.id);
    await page.getByRole('button', { name: '+ Schedule appointment' }).first().click();
    const editor = page.getByRole('dialog', { name: 'Schedule appointment' });
    await expect
      .poll(() => editor.getByLabel('Assigned employee').locator('option').allTextContents())
      .toEqual(['Unassigned', 'owner@example.test', 'tech@example.test']);
    await editor.getByRole('button', { name: 'Cancel' }).click();

    // The shared computer switches between the two profiles.
    await banner(page).getByRole('button', { name: 'Switch person / Sign out' }).click();
    await pin_sign_in(page, 'Ada', ada_pin, '246810');
    await expect.poll(() => banner(page).textContent()).toContain('Ada · Team member');
    dialog = await open_people(page);
    await dialog.getByText('Signed in as a company profile. Your access in this company: Team member.').waitFor();
    expect(await dialog.getByRole('button', { name: 'Invite employee' }).count()).toBe(0);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await banner(page).getByRole('button', { name: 'Switch person / Sign out' }).click();
    await pin_sign_in(page, 'Ben', ben_pin, '13579111');
    await expect.poll(() => banner(page).textContent()).toContain('Ben · Admin');
    await expect.poll(() => page.evaluate(() => localStorage.getItem('lindenvale.supabase.session'))).toBeNull();
    expect(errors).toEqual([]);
    await close();

    // The invited employee follows the e-mail on another computer, chooses a password, and sees
    // what a Team member may.
    const [mail] = await hosted.control<{ kind: string; link: string }[]>('GET', 'mail?to=tech%40example.test');
    expect(mail.kind).toBe('invitation');
    const tech = await hosted.openPage('/?view=signin');
    await tech.page.goto(mail.link);
    await tech.page.getByLabel('New password', { exact: true }).fill('tech password 1');
    await tech.page.getByLabel('Confirm new password').fill('tech password 1');
    await tech.page.getByRole('button', { name: 'Update password' }).click();
    await expect.poll(() => banner(tech.page).textContent()).toContain('tech@example.test · Team member access');
    const own = await open_people(tech.page);
    await own
      .getByText(
        'You can use this company’s daily tools. Ask the owner to change your role, or ask the owner or an Admin to reset your PIN.',
      )
      .waitFor();
    expect(await own.getByRole('list', { name: 'Company access' }).count()).toBe(0);
    expect(await own.getByText('People & PINs').count()).toBe(0);
    expect(tech.errors).toEqual([]);
    await tech.close();

    // The owner, at another computer, makes the employee read-only, then removes them.
    const office = await hosted.openPage('/?view=signin');
    await sign_in(office.page, 'owner@example.test', PASSWORD);
    dialog = await open_people(office.page);
    await dialog.getByLabel('Role of tech@example.test').selectOption({ label: 'Read only' });
    await dialog.getByText('tech@example.test is now a read-only viewer.').waitFor();
    const questions: string[] = [];
    office.page.once('dialog', (question) => {
      questions.push(question.message());
      void question.accept();
    });
    await dialog
      .getByRole('listitem')
      .filter({ hasText: 'tech@example.test' })
      .getByRole('button', { name: 'Remove' })
      .click();
    await dialog.getByText('tech@example.test no longer has access to this company.').waitFor();
    expect(questions).toEqual([
      'Remove tech@example.test from this company? Their account will remain active, but this company will no longer be available to them.',
    ]);
    await expect
      .poll(() => dialog.getByRole('list', { name: 'Company access' }).getByText('tech@example.test').count())
      .toBe(0);
    expect(office.errors).toEqual([]);
    await office.close();
  });
});
