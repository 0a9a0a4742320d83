// Which account the browser's copy of the business data belongs to.
import { CACHE_OWNER_KEY } from '../../../records/drafts';
import { GATE_TEXTS } from './texts';

export { CACHE_OWNER_KEY };

export function cache_owner_user_id(): string {
  try {
    return localStorage.getItem(CACHE_OWNER_KEY) ?? '';
  } catch {
    return '';
  }
}

export function bind_cache_owner(user_id: string): void {
  const id = user_id.trim();
  if (!id) throw new Error(GATE_TEXTS.ownerBindFailed);
  localStorage.setItem(CACHE_OWNER_KEY, id);
}

export function clear_cache_owner(): void {
  try {
    localStorage.removeItem(CACHE_OWNER_KEY);
  } catch {
    // Nothing is bound when storage cannot be reached.
  }
}
