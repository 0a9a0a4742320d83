// The cloud gate's sentences: its notices, waiting texts and failures.

export const GATE_TEXTS = {
  initFailed: 'Could not initialize cloud sync.',
  recovery: 'Choose a new password to finish recovering your account.',
  connecting: 'Connecting your Ostrabel cloud workspace…',
  unidentified: 'Ostrabel could not identify the authenticated cloud user safely. Sign out and sign in again.',
  cloudLoaded: 'Cloud workspace loaded.',
  cloudLoadedQuarantined:
    'Cloud workspace loaded. Older browser data not linked to this account was isolated in a local recovery copy.',
  cloudLoadedKeptUnsynced:
    'Cloud workspace loaded. Browser changes that had not reached the cloud were saved as a recovery copy in your downloads.',
  employeeOnly:
    'Your account works in a company owned by someone else. Ask the company owner to share the business with you; records already in this browser were preserved in a local recovery copy.',
  backedUp: 'Your existing browser workspace is now backed up to the cloud.',
  syncReady: 'Cloud sync is ready.',
  syncReadyQuarantined:
    'Cloud sync is ready. Older browser data not linked to this account was isolated in a local recovery copy.',
  ownerBindFailed: 'Cannot bind browser cloud cache without an authenticated user ID.',
  quarantineFailed:
    'Ostrabel could not safely isolate browser data from another or unlinked account. No cloud upload was attempted. Free browser storage or use a clean browser profile, then try again.',
  offline: 'You are offline. Locally saved changes are waiting to sync.',
  formOpen: 'Cloud refresh is waiting for your form to close. Save or cancel to continue syncing.',
  rescheduled:
    ' appointment(s) need rescheduling because an employee was booked elsewhere. Open Schedule; all appointment details were kept.',
  reversedImport:
    'Offline changes involving a reversed import were saved. Open Switch Center to download the correction copies. Other records can continue syncing.',
  newerLoaded: 'Newer cloud changes were loaded safely.',
  synced: 'Cloud synced.',
  waiting:
    'Cloud sync is waiting. Saved local records are kept; other devices may not have your latest changes yet. Retry after checking your connection or sign-in.',
  warningPrefix: 'Cloud sync warning: ',
  warning: 'Cloud sync warning.',
  takeover: 'Another person signed in on this computer. Enter your PIN to continue.',
  sameProfile: 'Use the same profile to recover your pending work.',
  savingTitle: 'Saving your business before signing out…',
  savingDetail: 'Please keep this tab open until the save finishes.',
  changedWhileSaving: 'Your work changed while saving. Please try signing out again.',
  signedOut: 'Signed out. Your business data was saved to the cloud.',
  signOutFailed:
    'Could not finish saving your work. You are still signed in and your browser data has been kept. Check your connection and try signing out again.',
  erasureFailed:
    'Signed out, but Ostrabel could not erase all private data from this browser. Close every Ostrabel tab, clear Ostrabel site data, and do not leave this shared device unattended.',
  guestUnreadable: 'The preserved business data could not be read. Keep browser data and contact support.',
  active: 'Cloud sync active.',
} as const;

/** "Cloud sync protected 2 conflicting changes. A recovery copy was saved in this browser." */
export function conflicts_notice(count: number): string {
  return `Cloud sync protected ${count} conflicting change${count === 1 ? '' : 's'}. A recovery copy was saved in this browser.`;
}
