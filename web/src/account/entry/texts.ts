// Texts of the account entry and recovery pages that the page's logic chooses between.
export const SUPPORT_EMAIL = 'support@ostrabel.app';

export type EntryMode = 'sign-in' | 'resend' | 'forgot';

export const HEADINGS: Record<EntryMode, string> = {
  'sign-in': 'Welcome back.',
  resend: 'Verify your email.',
  forgot: 'Reset your password.',
};

export const INTROS: Record<EntryMode, string> = {
  'sign-in': 'Your customers, sales, and next workday start here.',
  resend: 'Request a new link to finish setting up your account.',
  forgot: 'We’ll help you get back to your workspace.',
};

export const SUBMIT_LABELS: Record<EntryMode, string> = {
  'sign-in': 'Sign in',
  resend: 'Send verification link',
  forgot: 'Send reset link',
};

export const RESEND_NOTICE =
  'If this email belongs to an account awaiting verification, a new link has been requested. Check your inbox and spam folder.' +
  ` If it does not arrive, email ${SUPPORT_EMAIL}.`;
export const RESET_NOTICE = 'If an account exists for that email, a password reset link has been sent.';
export const FORGOT_NOTE =
  'We’ll email a secure recovery link. For privacy, we show the same confirmation whether or not an account exists.';

export const RECOVERY_START_NOTICE = 'Your recovery link is valid. Choose a new password for your Ostrabel account.';
export const PASSWORDS_DIFFER_MESSAGE = 'The passwords do not match.';

/** The start mode: forgot when the address asks for it (`account=forgot`), else sign-in. */
export function start_mode(search: string): EntryMode {
  return new URLSearchParams(search).get('account') === 'forgot' ? 'forgot' : 'sign-in';
}

/** The message of a failure, else the mode's own sentence. */
export function failure_text(error: unknown, mode: EntryMode): string {
  const message = error instanceof Error ? error.message.trim() : '';
  return message || (mode === 'forgot' ? 'Could not send a reset email.' : 'Could not sign in.');
}
