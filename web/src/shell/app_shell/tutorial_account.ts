// The account the tutorial keeps its place for: this installation's device id, created on
// first use.
import { new_prefixed_id } from '../../data/ids';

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

/** "device:" and the device id; empty when browser storage cannot be used. */
export function tutorial_account_id(): string {
  const id = device_id();
  return id ? `device:${id}` : '';
}
