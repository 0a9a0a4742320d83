// Draft protection of an open record form: saves the form state as a draft on every
// change, offers an older draft back when the form opens, and asks before the window
// closes with unsaved work.
import { useCallback, useEffect, useRef, useState } from 'react';
import { read_draft, remove_draft, write_draft } from './drafts';

export const DRAFT_SAVE_FAILED_MESSAGE =
  'Draft recovery could not save on this device. Keep this page open and copy your work before leaving.';
export const DRAFT_REMOVE_FAILED_MESSAGE = 'Could not remove the old draft.';

export interface DraftRecovery<T> {
  /** An older draft found when the form opened, waiting for the user to restore or discard it. */
  candidate: T | null;
  warning: string;
  /** Whether the current state is saved as a draft. */
  protectedDraft: boolean;
  /** Replaces the form state with the pending draft. */
  restore: () => void;
  /** Removes the pending draft. */
  discard: () => void;
  /** Call after a successful save: the current state becomes the saved state and the draft is removed. */
  clear: () => void;
}

function json_text(value: unknown): string {
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

function read_candidate<T>(key: string): T | null {
  try {
    return read_draft(key) as T | null;
  } catch {
    return null;
  }
}

/**
 * Keeps the form state of one open form as a draft under `key` (see `draft_storage_key`).
 * While a candidate is pending nothing is written, so an older draft is never lost
 * before the user decides; screens disable their fields and save button meanwhile.
 * `unsaved_at_open` counts the opening state as unsaved (kept as a draft at once).
 */
function useDraftRecovery<T>(
  key: string,
  state: T,
  set_state: (value: T) => void,
  enabled = true,
  unsaved_at_open = false,
): DraftRecovery<T> {
  const baseline = useRef<string | null>(null);
  // A form opened again on values whose save did not finish keeps them as a draft from the start.
  if (baseline.current === null) baseline.current = unsaved_at_open ? '' : json_text(state);
  const opened_disabled = useRef(!enabled);

  const [read, set_read] = useState(() => ({ key, candidate: read_candidate<T>(key) }));
  if (read.key !== key) set_read({ key, candidate: read_candidate<T>(key) });
  const candidate = read.key === key ? read.candidate : null;

  const [warning, set_warning] = useState('');
  const [protected_draft, set_protected_draft] = useState(false);

  const latest = useRef({ key, state, enabled, candidate });
  latest.current = { key, state, enabled, candidate };

  // Saves the draft when the state has moved away from the saved state.
  const protect = useCallback(() => {
    const now = latest.current;
    if (!now.enabled || now.candidate !== null) return;
    if (json_text(now.state) === baseline.current) return;
    try {
      write_draft(now.key, now.state);
      set_protected_draft(true);
      set_warning('');
    } catch {
      set_protected_draft(false);
      set_warning(DRAFT_SAVE_FAILED_MESSAGE);
    }
  }, []);

  useEffect(() => {
    if (opened_disabled.current && enabled) {
      // A form that waited for its data starts from what it loaded.
      opened_disabled.current = false;
      baseline.current = json_text(state);
      return;
    }
    protect();
  }, [state, key, enabled, candidate, protect]);

  useEffect(() => {
    const before_unload = (event: BeforeUnloadEvent) => {
      protect();
      const now = latest.current;
      if (now.enabled && json_text(now.state) !== baseline.current) {
        event.preventDefault();
        event.returnValue = '';
      }
    };
    window.addEventListener('beforeunload', before_unload);
    return () => window.removeEventListener('beforeunload', before_unload);
  }, [protect]);

  const restore = useCallback(() => {
    const pending = latest.current.candidate;
    if (pending === null) return;
    set_state(pending);
    set_read({ key: latest.current.key, candidate: null });
  }, [set_state]);

  const discard = useCallback(() => {
    try {
      remove_draft(latest.current.key);
    } catch {
      set_warning(DRAFT_REMOVE_FAILED_MESSAGE);
    }
    set_read({ key: latest.current.key, candidate: null });
  }, []);

  const clear = useCallback(() => {
    baseline.current = json_text(latest.current.state);
    set_protected_draft(false);
    set_read({ key: latest.current.key, candidate: null });
    try {
      remove_draft(latest.current.key);
    } catch {
      // The saved record is what counts; a stale draft expires on its own.
    }
  }, []);

  return { candidate, warning, protectedDraft: protected_draft, restore, discard, clear };
}

// The name screens call it by; the hook itself is named as React's rules of hooks expect.
export const use_draft_recovery = useDraftRecovery;
