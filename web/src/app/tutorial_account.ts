// The account the tutorial keeps its place for: on the desktop and in a browser without the
// hosted backend, this installation's device id (created on first use); with the hosted
// backend, the signed-in user, and nobody while no one is signed in.
import { is_cloud_enabled } from '../account/hosted/config';
import { new_prefixed_id } from '../data/ids';

export const DEVICE_ID_KEY = 'lindenvale.device-id';

function device_id(): string {
  try {
    const stored = window.localStorage.getItem(DEVICE_ID_KEY);
    if (stored) return stored;
    const created = new_prefixed_id('device');
    window.localStorage.setItem(DEVICE_ID_KEY, created);
    return created;
  } catch {
    return '';
  }
}

/** "device:" and the device id; empty when browser storage cannot be used or nobody is signed in. */
export function tutorial_account_id(signed_in_user_id: string = ''): string {
  if (is_cloud_enabled()) return signed_in_user_id;
  const id = device_id();
  return id ? `device:${id}` : '';
}
