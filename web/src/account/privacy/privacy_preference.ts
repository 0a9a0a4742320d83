// The visitor's choice about optional analytics: kept in local storage and mirrored in a cookie,
// valid for 90 days, and never "allowed" while the browser sends a privacy signal or holds
// account or business data of this system.

export interface PrivacyPreference {
  analytics: boolean;
  /** Milliseconds since the epoch. */
  savedAt: number;
  version: 1;
}

export const PRIVACY_PREFERENCE_KEY = 'ostrabel.privacy-preferences.v1';
export const PRIVACY_COOKIE = 'ostrabel_privacy_choice_v1';
export const PRIVACY_CHANGED_EVENT = 'ostrabel:privacy-changed';
export const PRIVACY_VALID_MS = 7_776_000_000;
export const PRIVACY_COOKIE_MAX_AGE_S = 7_776_000;
export const CHOICE_NOT_SAVED_MESSAGE = 'Your browser could not save this choice. Optional analytics remains off.';

function cookie_value(name: string): string | null {
  try {
    for (const part of document.cookie.split(';')) {
      const [key, ...rest] = part.trim().split('=');
      if (key === name) return rest.join('=');
    }
  } catch {
    // An unreadable cookie store holds no choice.
  }
  return null;
}

function from_cookie(now: number): PrivacyPreference | null {
  const value = cookie_value(PRIVACY_COOKIE);
  return value === null ? null : { analytics: value === 'analytics', savedAt: now, version: 1 };
}

/** The stored choice, else the cookie's; a stored choice that is not valid counts as none. */
export function read_privacy_preference(now = Date.now()): PrivacyPreference | null {
  let text: string | null;
  try {
    text = window.localStorage.getItem(PRIVACY_PREFERENCE_KEY);
  } catch {
    text = null;
  }
  if (text === null) return from_cookie(now);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return from_cookie(now);
  }
  const stored = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const saved_at = stored.savedAt;
  if (
    stored.version !== 1 ||
    typeof stored.analytics !== 'boolean' ||
    typeof saved_at !== 'number' ||
    !Number.isFinite(saved_at) ||
    saved_at > now ||
    now - saved_at >= PRIVACY_VALID_MS
  )
    return null;
  return { analytics: stored.analytics, savedAt: saved_at, version: 1 };
}

/** Global Privacy Control, or Do Not Track "1". */
export function privacy_signal_on(): boolean {
  const nav = navigator as Navigator & { globalPrivacyControl?: boolean };
  return nav.globalPrivacyControl === true || nav.doNotTrack === '1';
}

function storage_keys(storage: Storage): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    if (key !== null) keys.push(key);
  }
  return keys;
}

/** Whether the browser holds account or business data of this system (an error counts as yes). */
export function has_private_app_data(): boolean {
  try {
    return [window.localStorage, window.sessionStorage].some((storage) =>
      storage_keys(storage).some(
        (key) => (key.startsWith('lindenvale.') || key.startsWith('ostrabel.')) && key !== PRIVACY_PREFERENCE_KEY,
      ),
    );
  } catch {
    return true;
  }
}

/**
 * Writes the choice (allowing only without a privacy signal and without private app data) to
 * storage and to the cookie. Answers the saved preference, or null when neither could be written.
 */
export function write_privacy_choice(allow: boolean, now = Date.now()): PrivacyPreference | null {
  const analytics = allow && !privacy_signal_on() && !has_private_app_data();
  const preference: PrivacyPreference = { analytics, savedAt: now, version: 1 };
  let stored = false;
  try {
    window.localStorage.setItem(PRIVACY_PREFERENCE_KEY, JSON.stringify(preference));
    stored = window.localStorage.getItem(PRIVACY_PREFERENCE_KEY) !== null;
  } catch {
    stored = false;
  }
  const value = analytics ? 'analytics' : 'essential';
  try {
    document.cookie = `${PRIVACY_COOKIE}=${value}; Max-Age=${PRIVACY_COOKIE_MAX_AGE_S}; Path=/; SameSite=Lax; Secure`;
  } catch {
    // The stored value may still hold the choice.
  }
  return stored || cookie_value(PRIVACY_COOKIE) === value ? preference : null;
}
