// Signing in on the hosted page as a person would: e-mail and password, the service terms when the
// account is asked to accept them, then the business selector.
import type { Page } from 'playwright-core';

export async function sign_in_with_password(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  const terms = page.getByRole('heading', { name: 'Review the service terms' });
  const business = page.getByRole('combobox', { name: 'ACTIVE BUSINESS' });
  await terms.or(business).first().waitFor();
  if (await terms.isVisible()) {
    await page.getByRole('checkbox', { name: /agree to the Terms of Service/ }).check();
    await page.getByRole('button', { name: 'Agree and continue' }).click();
    await terms.waitFor({ state: 'detached' });
  }
  await business.waitFor();
}
