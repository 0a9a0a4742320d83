// Values fixed when the page is built. Vite fills `import.meta.env` from `web/.env` (and
// from the environment of the build); every reader goes through `build_value`, read at call
// time so that tests can set a value with `vi.stubEnv`.

export type BuildValueName =
  | 'VITE_PUBLIC_SITE_ORIGIN'
  | 'VITE_HOSTED_WEB_BUILD'
  | 'VITE_HOSTED_BACKEND_URL'
  | 'VITE_HOSTED_BACKEND_PUBLISHABLE_KEY'
  | 'VITE_TEAM_API_URL'
  | 'VITE_INTEGRATION_API_URL'
  | 'VITE_INTEGRATION_SYNC_API_URL'
  | 'VITE_INTEGRATION_AUTHORIZATION_HOSTS'
  | 'VITE_PAYMENT_PROVIDER_HOSTS'
  | 'VITE_COMPANY_PROFILE_EMAIL_DOMAIN'
  | 'VITE_SUPPORT_EMAIL'
  | 'VITE_ANALYTICS_MEASUREMENT_ID'
  | 'VITE_ANALYTICS_CONTAINER_ID'
  | 'VITE_ANALYTICS_TAG_URL'
  | 'VITE_APP_VERSION_LABEL';

/** The trimmed build value, or "" when it is not set. */
export function build_value(name: BuildValueName): string {
  const value: unknown = (import.meta.env as Record<string, unknown>)[name];
  return typeof value === 'string' ? value.trim() : '';
}

/** The origin of an `https` address (scheme, host and port), or "" for anything else. */
export function https_origin(text: string): string {
  try {
    const url = new URL(text.trim());
    return url.protocol === 'https:' && url.hostname !== '' ? url.origin : '';
  } catch {
    return '';
  }
}

/** The public web site's `https` origin, without a trailing "/" ("" when not configured). */
export function public_site_origin(): string {
  return https_origin(build_value('VITE_PUBLIC_SITE_ORIGIN'));
}

// One address: no blanks, no second "@", nothing that could add headers or recipients to a mail link.
const PLAIN_EMAIL = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+$/;

/** The address the help panel's "Email support" writes to ("" when not configured or not one plain address). */
export function support_email_address(): string {
  const address = build_value('VITE_SUPPORT_EMAIL');
  return PLAIN_EMAIL.test(address) ? address : '';
}
