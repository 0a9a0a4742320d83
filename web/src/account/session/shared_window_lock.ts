// One window per browser profile holds a company sign-in at a time (Web Lock
// `ostrabel-shared-company-window`, asked for only if available, held until released).
export const SHARED_WINDOW_LOCK = 'ostrabel-shared-company-window';
export const NO_LOCKS_MESSAGE = 'Use a current browser for shared company sign-in.';
export const WINDOW_BUSY_MESSAGE =
  'Ostrabel is open in another window. Save and sign out there, or close it, before signing in here.';

let request: Promise<void> | null = null;
let release: (() => void) | null = null;

export function acquire_shared_window_lock(): Promise<void> {
  if (request) return request;
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  if (!locks) return Promise.reject(new Error(NO_LOCKS_MESSAGE));
  const asked = new Promise<void>((granted, refused) => {
    locks
      .request(SHARED_WINDOW_LOCK, { ifAvailable: true }, (lock) => {
        if (!lock) {
          refused(new Error(WINDOW_BUSY_MESSAGE));
          return undefined;
        }
        granted();
        // Held until released.
        return new Promise<void>((done) => {
          release = done;
        });
      })
      .catch((error: unknown) => refused(error instanceof Error ? error : new Error(String(error))));
  });
  request = asked;
  asked.catch(() => {
    // A failure forgets the request, so that a later call asks again.
    if (request === asked) request = null;
  });
  return asked;
}

export function release_shared_window_lock(): void {
  release?.();
  release = null;
  request = null;
}
