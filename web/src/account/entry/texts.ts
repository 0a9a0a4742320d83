// Texts of the account entry and recovery pages that the page's logic chooses between.
import { support_email_address } from '../../build_config';

export type EntryMode = 'sign-in' | 'sign-up' | 'resend' | 'forgot';

export const HEADINGS: Record<EntryMode, string> = {
  'sign-in': 'Welcome back.',
  'sign-up': 'Make room for better work.',
  resend: 'Verify your email.',
  forgot: 'Reset your password.',
};

export const INTROS: Record<EntryMode, string> = {
  'sign-in': 'Your customers, sales, and next workday start here.',
  'sign-up': 'Create your account, then open your first business in a minute.',
  resend: 'Request a new link to finish setting up your account.',
  forgot: 'We’ll help you get back to your workspace.',
};

export const SUBMIT_LABELS: Record<EntryMode, string> = {
  'sign-in': 'Sign in',
  'sign-up': 'Create my account',
  resend: 'Send verification link',
  forgot: 'Send reset link',
};

export function resend_notice(): string {
  const address = support_email_address();
  return (
    'If this email belongs to an account awaiting verification, a new link has been requested. Check your inbox and spam folder.' +
    (address ? ` If it does not arrive, email ${address}.` : ' If it does not arrive, contact support.')
  );
}
export const RESET_NOTICE = 'If an account exists for that email, a password reset link has been sent.';
export const ACCOUNT_CREATED_NOTICE =
  'Account created. Check your email to confirm your address, then come back and sign in.';
export const TERMS_NOT_ACCEPTED_MESSAGE = 'Review and accept the service terms before creating your account.';
export const FORGOT_NOTE =
  'We’ll email a secure recovery link. For privacy, we show the same confirmation whether or not an account exists.';

export const RECOVERY_START_NOTICE = 'Your recovery link is valid. Choose a new password for your Ostrabel account.';
export const PASSWORDS_DIFFER_MESSAGE = 'The passwords do not match.';

/**
 * The start mode: forgot when the address asks for it (`account=forgot`), sign-up when the
 * public site's account-creation links ask for it (`account=create`), else sign-in.
 */
export function start_mode(search: string): EntryMode {
  const account = new URLSearchParams(search).get('account');
  if (account === 'forgot') return 'forgot';
  return account === 'create' ? 'sign-up' : 'sign-in';
}

/** The message of a failure, else the mode's own sentence. */
export function failure_text(error: unknown, mode: EntryMode): string {
  const message = error instanceof Error ? error.message.trim() : '';
  return message || (mode === 'forgot' ? 'Could not send a reset email.' : 'Could not sign in.');
}
