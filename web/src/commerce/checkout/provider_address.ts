// The page leaves for a payment page or the provider's authorisation only on https and only
// to a host of the payment provider named in the page's build: a host named alone allows any
// of its ports, one named with a port only that port.
import { build_value } from '../../build_config';

export const PROVIDER_ADDRESS_MESSAGE =
  'This payment link is not on the configured payment provider, so Ostrabel did not open it.';

/** The provider's hosts of this build (lower case, with or without a port), from a comma-separated build value. */
export function payment_provider_hosts(): string[] {
  return build_value('VITE_PAYMENT_PROVIDER_HOSTS')
    .split(',')
    .map((host) => host.trim().toLowerCase())
    .filter(Boolean);
}

/** The address when it is https, without credentials, on one of `hosts`; else fails. */
export function checked_provider_address(address: unknown, hosts: readonly string[]): string {
  let url: URL;
  try {
    url = new URL(typeof address === 'string' ? address.trim() : '');
  } catch {
    throw new Error(PROVIDER_ADDRESS_MESSAGE);
  }
  const allowed =
    url.protocol === 'https:' &&
    !url.username &&
    !url.password &&
    (hosts.includes(url.hostname.toLowerCase()) || hosts.includes(url.host.toLowerCase()));
  if (!allowed) throw new Error(PROVIDER_ADDRESS_MESSAGE);
  return url.href;
}
