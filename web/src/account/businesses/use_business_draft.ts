// The business form's draft (name and type), kept on this device so that a reload does not
// lose it. Each form has its own draft per user.
import { useCallback, useEffect, useRef, useState } from 'react';

export type BusinessDraftScope = 'first' | 'additional';

export interface BusinessDraft {
  name: string;
  industry: string;
}

export const EMPTY_BUSINESS_DRAFT: BusinessDraft = { name: '', industry: 'General Business' };
export const DRAFT_UNREADABLE_MESSAGE = 'Could not open your saved business draft. Please reload or contact support.';
export const DRAFT_UNSAVED_MESSAGE =
  'Your draft could not be saved on this device. Keep this page open until you create the business.';

/** Without a signed-in user (always so on the desktop) drafts belong to "local". */
function draft_owner(): string {
  return 'local';
}

export function business_draft_key(scope: BusinessDraftScope, owner: string = draft_owner()): string {
  return `ostrabel.business-draft.${owner}.${scope}`;
}

function read_draft(key: string): { draft: BusinessDraft; error: string } {
  let text: string | null;
  try {
    text = window.localStorage.getItem(key);
  } catch {
    return { draft: EMPTY_BUSINESS_DRAFT, error: DRAFT_UNREADABLE_MESSAGE };
  }
  if (text === null) return { draft: EMPTY_BUSINESS_DRAFT, error: '' };
  try {
    const value = JSON.parse(text) as Partial<BusinessDraft> | null;
    if (value && typeof value.name === 'string' && typeof value.industry === 'string') {
      return { draft: { name: value.name, industry: value.industry }, error: '' };
    }
  } catch {
    // Falls through to the unreadable answer.
  }
  return { draft: EMPTY_BUSINESS_DRAFT, error: DRAFT_UNREADABLE_MESSAGE };
}

function useBusinessDraft(scope: BusinessDraftScope) {
  const [key, set_key] = useState('');
  const [draft, set_draft] = useState<BusinessDraft>(EMPTY_BUSINESS_DRAFT);
  const [error, set_error] = useState('');
  const current = useRef<BusinessDraft>(EMPTY_BUSINESS_DRAFT);

  useEffect(() => {
    const next_key = business_draft_key(scope);
    const read = read_draft(next_key);
    current.current = read.draft;
    set_draft(read.draft);
    set_error(read.error);
    set_key(next_key);
  }, [scope]);

  const update = useCallback(
    (patch: Partial<BusinessDraft>) => {
      const next = { ...current.current, ...patch };
      current.current = next;
      set_draft(next);
      if (!key) return;
      try {
        window.localStorage.setItem(key, JSON.stringify(next));
        set_error('');
      } catch {
        set_error(DRAFT_UNSAVED_MESSAGE);
      }
    },
    [key],
  );

  const clear = useCallback(() => {
    try {
      if (key) window.localStorage.removeItem(key);
    } catch {
      // A draft that cannot be removed is simply left behind.
    }
  }, [key]);

  return { draft, update, clear, ready: key !== '', error };
}

// The name screens call it by; the hook itself is named as React's rules of hooks expect.
export const use_business_draft = useBusinessDraft;
