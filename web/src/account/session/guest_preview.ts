// The guest preview: a visitor of the public pages opens the demo business without an account.
// The tab's session storage remembers it: "1" while the preview runs, "auth" once the visitor
// went on to sign in or create an account from it.

export const GUEST_PREVIEW_KEY = 'lindenvale.cloud.guest-preview';
export type GuestPreviewState = 'preview' | 'auth' | null;

export function guest_preview_state(): GuestPreviewState {
  try {
    const value = window.sessionStorage.getItem(GUEST_PREVIEW_KEY);
    return value === '1' ? 'preview' : value === 'auth' ? 'auth' : null;
  } catch {
    return null;
  }
}

export function set_guest_preview_state(state: GuestPreviewState): void {
  try {
    if (state === null) window.sessionStorage.removeItem(GUEST_PREVIEW_KEY);
    else window.sessionStorage.setItem(GUEST_PREVIEW_KEY, state === 'preview' ? '1' : 'auth');
  } catch {
    // Without session storage the preview lasts for this page only.
  }
}
