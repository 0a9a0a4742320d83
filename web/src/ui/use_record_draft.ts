import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { failure_message } from './failure_message';

/**
 * How long a save runs before its dialog says so (the busy words, the controls turned off). A
 * save that has ended sooner changes nothing on the screen from the press until its outcome: in
 * a window drawn without compositing every frame paints the whole window, and a frame drawn only
 * to say "Saving…" would hold back the save's answer and the frame that shows the saved record.
 * The dialog holds from the press on all the same (`is_saving`).
 */
export const SAVING_SHOWN_AFTER_MS = 200;

export interface RecordDraft<Form> {
  /** What the dialog holds, as typed. */
  draft: Form;
  set_draft: Dispatch<SetStateAction<Form>>;
  /** The setter of one field of the draft. */
  field: <Key extends keyof Form>(key: Key) => (value: Form[Key]) => void;
  /** True while a save is on its way and has taken longer than `SAVING_SHOWN_AFTER_MS`: the dialog says so. */
  saving: boolean;
  /** Whether a save is on its way, from the press on. */
  is_saving: () => boolean;
  /** Why the last save failed, or why the draft may not be saved; empty otherwise. */
  error: string;
  /** Shows why the draft may not be saved as it stands, saving nothing. */
  refuse: (reason: string) => void;
  /**
   * Saves: one save at a time. A failure shows its message (`failure_text` when it has none) and
   * keeps the draft as typed, so that the user can mend it and save again. Answers whether it saved.
   */
  save: (write: () => Promise<void>) => Promise<boolean>;
}

/**
 * The draft of a record dialog and the state of its save. `initial_error` is shown from the start
 * (a dialog opened again after its save's follow-up failed).
 */
function useRecordDraft<Form>(
  initial: Form | (() => Form),
  failure_text: string,
  initial_error = '',
): RecordDraft<Form> {
  const [draft, set_draft] = useState<Form>(initial);
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState(initial_error);
  const saving_now = useRef(false);
  const shown_later = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(shown_later.current), []);

  const field =
    <Key extends keyof Form>(key: Key) =>
    (value: Form[Key]) =>
      set_draft((current) => ({ ...current, [key]: value }));

  const save = async (write: () => Promise<void>): Promise<boolean> => {
    if (saving_now.current) return false;
    saving_now.current = true;
    shown_later.current = setTimeout(() => set_saving(true), SAVING_SHOWN_AFTER_MS);
    set_error('');
    try {
      await write();
      return true;
    } catch (failure) {
      set_error(failure_message(failure, failure_text));
      return false;
    } finally {
      clearTimeout(shown_later.current);
      saving_now.current = false;
      set_saving(false);
    }
  };

  const is_saving = () => saving_now.current;
  return { draft, set_draft, field, saving, is_saving, error, refuse: set_error, save };
}

export const use_record_draft = useRecordDraft;
