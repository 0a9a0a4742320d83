// Everything of a signed-in person that sign-out erases from the browser: the business data, the
// session, drafts and the per-feature work in progress. The shared computer's device secret, the
// privacy choice and the tutorial state stay.
import { GATE_TEXTS } from './texts';

export const PRIVATE_LOCAL_KEYS = [
  'lindenvale.workspaces',
  'lindenvale.records',
  'lindenvale.records.storage',
  'lindenvale.workflows',
  'lindenvale.workflow-runs',
  'lindenvale.settings',
  'lindenvale.supabase.session',
  'lindenvale.backup-protection.v1',
  'lindenvale.backup-recovery-key.v1',
];
export const PRIVATE_LOCAL_PREFIXES = [
  'lindenvale.cloud.',
  'ostrabel.draft.v1:',
  'ostrabel.business-draft.',
  'ostrabel.checkout.',
  'ostrabel.import-reversal-conflicts.',
  'ostrabel.legal-receipt.',
  'ostrabel.manufacturing.',
  'ostrabel.onboarding.',
  'ostrabel.receiving.',
  'ostrabel.supplier-bills.',
  'ostrabel.supplier-returns.',
  'ostrabel.schedule-alerts.',
];
export const PRIVATE_SESSION_KEYS = [
  'lindenvale.supabase.session',
  'ostrabel.shared-computer.active-session',
  'lindenvale.cloud.guest-preview',
  'lindenvale.customerAction',
  'ostrabel.checkout.openReceipt',
  'ostrabel.open-record',
];
export const PRIVATE_SESSION_PREFIXES = ['ostrabel.checkout.', 'ostrabel.dispatchView.'];
export const PRIVATE_DATABASES = ['ostrabel-records', 'ostrabel-imports', 'ostrabel-photo-recovery'];

export class SensitiveBrowserStateClearError extends Error {
  readonly failedTargets: string[];
  /** What went wrong with each database that could not be deleted. */
  readonly reasons: string[];

  constructor(failed_targets: readonly string[], reasons: readonly string[] = []) {
    super(GATE_TEXTS.erasureFailed);
    this.name = 'SensitiveBrowserStateClearError';
    this.failedTargets = [...new Set(failed_targets)];
    this.reasons = [...reasons];
  }
}

type StoreName = 'localStorage' | 'sessionStorage';

function wipe_store(name: StoreName, keys: readonly string[], prefixes: readonly string[], failed: string[]): void {
  let store: Storage;
  try {
    store = window[name];
  } catch {
    failed.push(`${name}:namespaces`);
    return;
  }
  const remove = (key: string) => {
    try {
      store.removeItem(key);
    } catch {
      failed.push(`${name}:${key}`);
    }
  };
  keys.forEach(remove);
  let all: string[];
  try {
    all = [];
    for (let index = 0; index < store.length; index += 1) {
      const key = store.key(index);
      if (key !== null) all.push(key);
    }
  } catch {
    failed.push(`${name}:namespaces`);
    return;
  }
  for (const key of all) {
    if (keys.includes(key) || prefixes.some((prefix) => key.startsWith(prefix))) remove(key);
  }
}

/** Deletes one database; answers what went wrong, or "" once it is gone. */
function delete_database(name: string): Promise<string> {
  let factory: IDBFactory | undefined;
  try {
    factory = window.indexedDB;
  } catch {
    return Promise.resolve(`Could not delete ${name}.`);
  }
  // A browser without IndexedDB has nothing stored there.
  if (!factory) return Promise.resolve('');
  return new Promise((done) => {
    try {
      const request = factory.deleteDatabase(name);
      request.onsuccess = () => done('');
      request.onerror = () => done(`Could not delete ${name}.`);
      request.onblocked = () => done(`${name} is open in another Ostrabel tab.`);
    } catch {
      done(`Could not delete ${name}.`);
    }
  });
}

/**
 * Erases every private key, prefix and database, going on past failures; fails afterwards with
 * `SensitiveBrowserStateClearError` naming what could not be erased.
 */
export async function wipe_private_browser_state(): Promise<void> {
  const failed: string[] = [];
  wipe_store('localStorage', PRIVATE_LOCAL_KEYS, PRIVATE_LOCAL_PREFIXES, failed);
  wipe_store('sessionStorage', PRIVATE_SESSION_KEYS, PRIVATE_SESSION_PREFIXES, failed);
  const outcomes = await Promise.all(PRIVATE_DATABASES.map(delete_database));
  const reasons: string[] = [];
  outcomes.forEach((reason, index) => {
    if (!reason) return;
    failed.push(`indexedDB:${PRIVATE_DATABASES[index]}`);
    reasons.push(reason);
  });
  if (failed.length > 0) throw new SensitiveBrowserStateClearError(failed, reasons);
}
