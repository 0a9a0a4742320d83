// Optional web analytics: the tag runs only on public pages, only after the visitor allowed it,
// never in the desktop runtime, never in a browser that holds account or business data, never
// under a privacy signal. Page views name only the kind of public page, never its real address.
// The measurement id, the tag container's id and the tag loader's address are deployment values;
// without them analytics stays off.
import { build_value } from '../../build_config';
import { is_desktop_runtime } from '../../host/runtime';
import { is_public_site_route, query_params } from '../../shell/public_route';
import {
  CHOICE_NOT_SAVED_MESSAGE,
  PRIVACY_CHANGED_EVENT,
  has_private_app_data,
  privacy_signal_on,
  read_privacy_preference,
  write_privacy_choice,
} from './privacy_preference';

export const ANALYTICS_SCRIPT_ID = 'ostrabel-analytics';
const POLICY_DOCUMENTS = ['terms', 'privacy', 'cookies'];
const PRIVATE_QUERY_KEYS = ['access_token', 'refresh_token', 'token', 'token_hash', 'type', 'error', 'recovery'];
const ANALYTICS_COOKIE = /^(?:_ga(?:_|$)|_gid$|_gat(?:_|$))/;

type Gtag = (...args: unknown[]) => void;
interface AnalyticsWindow {
  dataLayer?: unknown[];
  gtag?: Gtag;
  [flag: `ga-disable-${string}`]: boolean | undefined;
}

const analytics_window = () => window as unknown as AnalyticsWindow;

let configured = false;
let last_kind: string | null = null;

interface AnalyticsSettings {
  measurement_id: string;
  script_url: string;
}

/** The deployment's analytics settings; null when this build has none. */
export function analytics_settings(): AnalyticsSettings | null {
  const measurement_id = build_value('VITE_ANALYTICS_MEASUREMENT_ID');
  const container_id = build_value('VITE_ANALYTICS_CONTAINER_ID');
  const loader = build_value('VITE_ANALYTICS_TAG_URL');
  if (!measurement_id || !container_id || !loader) return null;
  let url: URL;
  try {
    url = new URL(loader, window.location.origin);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' && url.origin !== window.location.origin) return null;
  url.searchParams.set('id', container_id);
  return { measurement_id, script_url: url.href };
}

/** What kind of public page this is, for a page view; null where analytics never runs. */
export function analytics_page_kind(): string | null {
  if (is_desktop_runtime() || has_private_app_data()) return null;
  const { search, hash } = window.location;
  if (!is_public_site_route(search, hash, false)) return null;
  const query = query_params(search);
  const view = query.get('view');
  if (view !== null && view !== 'support') return null;
  if (PRIVATE_QUERY_KEYS.some((key) => query.has(key))) return null;
  const legal = query.get('legal');
  if (legal !== null) return POLICY_DOCUMENTS.includes(legal) ? `policy-${legal}` : null;
  return view === 'support' ? 'support' : 'website';
}

/** Expires every analytics cookie, on the host and on each parent domain that has a dot. */
export function clear_analytics_cookies(): void {
  const names = document.cookie
    .split(';')
    .map((part) => part.trim().split('=')[0])
    .filter((name) => ANALYTICS_COOKIE.test(name));
  const labels = window.location.hostname.split('.');
  const domains: string[] = [];
  for (let i = 0; i < labels.length - 1; i += 1) domains.push(labels.slice(i).join('.'));
  for (const name of names) {
    const expired = `${name}=; Max-Age=0; path=/; SameSite=Lax`;
    document.cookie = expired;
    for (const domain of domains) {
      document.cookie = `${expired}; domain=${domain}`;
      document.cookie = `${expired}; domain=.${domain}`;
    }
  }
}

/** Turns analytics off: the disable flag, no tag script, no analytics cookies. */
export function disable_analytics(): void {
  const settings = analytics_settings();
  if (settings) analytics_window()[`ga-disable-${settings.measurement_id}`] = true;
  document.getElementById(ANALYTICS_SCRIPT_ID)?.remove();
  clear_analytics_cookies();
  last_kind = null;
}

function configure_once(settings: AnalyticsSettings): Gtag {
  const w = analytics_window();
  if (!configured || !w.gtag) {
    w.dataLayer = w.dataLayer ?? [];
    const layer = w.dataLayer;
    w.gtag = function gtag() {
      // The tag reads the arguments object itself, as its own loader writes it.
      // eslint-disable-next-line prefer-rest-params
      layer.push(arguments);
    };
    w.gtag('consent', 'default', {
      analytics_storage: 'granted',
      ad_storage: 'denied',
      ad_user_data: 'denied',
      ad_personalization: 'denied',
    });
    w.gtag('js', new Date());
    w.gtag('config', settings.measurement_id, {
      send_page_view: false,
      allow_google_signals: false,
      allow_ad_personalization_signals: false,
      ignore_referrer: true,
      page_referrer: '',
      page_location: `${window.location.origin}/`,
      page_title: 'Ostrabel',
      cookie_expires: 7_776_000,
      cookie_update: false,
    });
    configured = true;
  }
  return w.gtag;
}

/** Loads or removes the tag for the current page, as the stored choice and the page allow. */
export function apply_analytics_choice(): void {
  const settings = analytics_settings();
  const preference = read_privacy_preference();
  const kind = analytics_page_kind();
  if (!settings || !preference?.analytics || privacy_signal_on() || kind === null) {
    disable_analytics();
    return;
  }
  analytics_window()[`ga-disable-${settings.measurement_id}`] = undefined;
  const gtag = configure_once(settings);
  if (!document.getElementById(ANALYTICS_SCRIPT_ID)) {
    const script = document.createElement('script');
    script.id = ANALYTICS_SCRIPT_ID;
    script.async = true;
    script.referrerPolicy = 'origin';
    script.src = settings.script_url;
    document.head.appendChild(script);
  }
  if (kind !== last_kind) {
    const origin = window.location.origin;
    gtag('event', 'page_view', {
      page_title: `Ostrabel · ${kind}`,
      page_location: kind === 'website' ? `${origin}/` : `${origin}/?public=${kind}`,
      page_referrer: '',
    });
    last_kind = kind;
  }
}

/** Saves the visitor's choice and applies it; fails with the sentence to show when it could not be saved. */
export function save_privacy_choice(allow: boolean): void {
  if (write_privacy_choice(allow) === null) {
    disable_analytics();
    throw new Error(CHOICE_NOT_SAVED_MESSAGE);
  }
  apply_analytics_choice();
  window.dispatchEvent(new Event(PRIVACY_CHANGED_EVENT));
}
