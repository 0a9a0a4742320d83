// Where the hosted backend is and how the page identifies itself to it: one build
// configuration for every caller. Empty in a build without a backend, so cloud features stay off.
import { build_value, https_origin, public_site_origin } from '../../build_config';
import { is_desktop_runtime } from '../../host/runtime';

export type OverridableFunction = 'team-api' | 'integration-api' | 'integration-sync-api';

export interface HostedBackendConfig {
  /** The backend's https origin without a trailing "/" ("" when not configured). */
  baseUrl: string;
  /** The publishable API key, trimmed ("" when not configured). */
  publishableKey: string;
  /** The public web site's origin with a trailing "/": the target of links in e-mails. */
  publicSiteBaseUrl: string;
  /** Addresses that replace the default address of these functions ("" when none). */
  functionOverrides: Record<OverridableFunction, string>;
}

const OVERRIDE_VALUES = {
  'team-api': 'VITE_TEAM_API_URL',
  'integration-api': 'VITE_INTEGRATION_API_URL',
  'integration-sync-api': 'VITE_INTEGRATION_SYNC_API_URL',
} as const;

function override_url(text: string): string {
  return https_origin(text) === '' ? '' : text.replace(/\/+$/, '');
}

export function hosted_backend_config(): HostedBackendConfig {
  const site = public_site_origin();
  return {
    baseUrl: https_origin(build_value('VITE_HOSTED_BACKEND_URL')),
    publishableKey: build_value('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY'),
    publicSiteBaseUrl: `${site || (typeof window === 'undefined' ? '' : window.location.origin)}/`,
    functionOverrides: {
      'team-api': override_url(build_value(OVERRIDE_VALUES['team-api'])),
      'integration-api': override_url(build_value(OVERRIDE_VALUES['integration-api'])),
      'integration-sync-api': override_url(build_value(OVERRIDE_VALUES['integration-sync-api'])),
    },
  };
}

/** True only outside the desktop runtime, when both the backend address and its key are set. */
export function is_cloud_enabled(): boolean {
  if (is_desktop_runtime()) return false;
  const config = hosted_backend_config();
  return config.baseUrl !== '' && config.publishableKey !== '';
}

/** The address of a hosted function: its override, else the base URL, `/functions/v1/` and the name. */
export function hosted_function_url(name: string, config = hosted_backend_config()): string {
  const override = (config.functionOverrides as Record<string, string | undefined>)[name];
  return override || `${config.baseUrl}/functions/v1/${name}`;
}

export const DEFAULT_PROFILE_EMAIL_DOMAIN = 'profiles.ostrabel.invalid';

/** The reserved domain of the addresses of company profile accounts (lower case). */
export function company_profile_email_domain(): string {
  return (build_value('VITE_COMPANY_PROFILE_EMAIL_DOMAIN') || DEFAULT_PROFILE_EMAIL_DOMAIN).toLowerCase();
}
