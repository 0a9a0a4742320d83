// Which runtime the page runs in. The desktop runtime is the page inside the desktop host's
// main window: the page runs in a window, the host's command bridge is present, and the page
// does not come from the public web site. The company sign-in window shows the public web
// site inside the desktop host, so it has the bridge but runs in web mode.
import { build_value, public_site_origin } from '../build_config';
import { host_bridge } from './bridge';

export type RuntimeKind = 'desktop' | 'hosted-web' | 'browser-dev';

export function is_desktop_runtime(): boolean {
  if (typeof window === 'undefined' || typeof document === 'undefined') return false;
  if (host_bridge() === undefined) return false;
  return window.location.origin !== public_site_origin();
}

/** "desktop" in the desktop host, "hosted-web" for the hosted web build, else "browser-dev". */
export function runtime_mode(): RuntimeKind {
  if (is_desktop_runtime()) return 'desktop';
  if (build_value('VITE_HOSTED_WEB_BUILD').toLowerCase() === 'true') return 'hosted-web';
  return 'browser-dev';
}
