// Where the session is kept: local storage normally; on a shared computer (it holds a device
// secret of the right form, or the session is a company PIN profile's) in the tab's session storage, bound to a
// token that the newest sign-in on the computer writes, so that it signs out every other tab.
import { normalise_stored } from './stored';
import { is_company_profile_session, type Session } from './session';

export const SESSION_KEY = 'lindenvale.supabase.session';
export const ACTIVE_SESSION_KEY = 'ostrabel.shared-computer.active-session';
export const DEVICE_SECRET_KEY = 'ostrabel.shared-computer.device';

export const NO_PRIVATE_SESSION_MESSAGE = 'This computer cannot keep a private sign-in session.';

function local(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function tab(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function read(store: Storage | null, key: string): string | null {
  try {
    return store?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

const DEVICE_SECRET = /^[0-9a-f]{64}$/;

/** Whether a text has the form of a shared computer's secret: 64 lower-case hexadecimal characters. */
export function is_device_secret(value: unknown): value is string {
  return typeof value === 'string' && DEVICE_SECRET.test(value);
}

/** The secret of this computer when it is authorised for company profiles (else ""). */
export function read_device_secret(): string {
  const value = read(local(), DEVICE_SECRET_KEY);
  return is_device_secret(value) ? value : '';
}

/**
 * Whether the computer is authorised for company profiles: its secret has the form of one (an
 * unreadable store, or any other text, counts as not authorised).
 */
export function is_shared_computer_paired(): boolean {
  return read_device_secret() !== '';
}

/** The store keeps sessions per tab on an authorised computer. */
export const has_device_secret = is_shared_computer_paired;

/** Remembers the computer's secret; fails when the browser does not keep it. */
export function store_device_secret(secret: string): void {
  const store = local();
  if (!store || !is_device_secret(secret)) throw new Error('The computer secret could not be stored.');
  store.setItem(DEVICE_SECRET_KEY, secret);
  if (store.getItem(DEVICE_SECRET_KEY) !== secret) throw new Error('The computer secret could not be stored.');
}

function parse(text: string | null): Session | null {
  if (text === null) return null;
  try {
    return normalise_stored(JSON.parse(text));
  } catch {
    return null;
  }
}

/** Stores the session, or clears it when given nothing. */
export function store_session(session: Session | null): void {
  const shared = local();
  const own = tab();
  if (!session) {
    shared?.removeItem(SESSION_KEY);
    const token = read(own, ACTIVE_SESSION_KEY);
    if (token !== null && token === read(shared, ACTIVE_SESSION_KEY)) shared?.removeItem(ACTIVE_SESSION_KEY);
    own?.removeItem(SESSION_KEY);
    own?.removeItem(ACTIVE_SESSION_KEY);
    return;
  }
  if (has_device_secret() || is_company_profile_session(session)) {
    if (!own) throw new Error(NO_PRIVATE_SESSION_MESSAGE);
    const token = read(own, ACTIVE_SESSION_KEY);
    const keep =
      token !== null &&
      token === read(shared, ACTIVE_SESSION_KEY) &&
      parse(read(own, SESSION_KEY))?.user.id === session.user.id;
    const next = keep && token !== null ? token : crypto.randomUUID();
    try {
      own.setItem(SESSION_KEY, JSON.stringify(session));
      own.setItem(ACTIVE_SESSION_KEY, next);
    } catch {
      throw new Error(NO_PRIVATE_SESSION_MESSAGE);
    }
    shared?.setItem(ACTIVE_SESSION_KEY, next);
    shared?.removeItem(SESSION_KEY);
    return;
  }
  shared?.setItem(SESSION_KEY, JSON.stringify(session));
}

/** The stored session; on a shared computer only this tab's, and only while it is the newest sign-in. */
export function load_session(): Session | null {
  if (has_device_secret()) {
    const token = read(tab(), ACTIVE_SESSION_KEY);
    if (token === null || token !== read(local(), ACTIVE_SESSION_KEY)) return null;
    return parse(read(tab(), SESSION_KEY));
  }
  return parse(read(local(), SESSION_KEY));
}

/** Stores the local-storage session again (moves it into the tab once the computer is authorised). */
export function resave_session(): void {
  const session = parse(read(local(), SESSION_KEY));
  if (session) store_session(session);
}
