// The life of a dialog that keeps its request in the saved-request outbox: who is signed in, the
// slot under the dialog's key and the request saved there, the error and status lines, the busy
// flag that lets one action run at a time, and the block set by another tab or an unreadable
// saved request. A send that ends after the dialog closed still settles its key but leaves the
// screen alone.
import { useCallback, useEffect, useRef, useState } from 'react';
import { failure_message } from '../../ui';
import { SavedRequestSlot, send_saved_request } from '../saved_request';

export interface OutboxDialogOptions<Q> {
  /** The signed-in user this dialog works for; fails with the sentence to show. */
  user: () => Promise<string>;
  key: (user_id: string) => string;
  /** The dialog's "changed in another tab" sentence. */
  changed_message: string;
  /** The sentence when another tab changes the key, where it differs from `changed_message`. */
  watch_message?: string;
  /** Reads a saved request back; fails with the sentence that blocks the dialog. */
  parse_saved: (text: string) => Q;
  /** Loads what the dialog shows once the user is known; a failure shows its message. */
  load: (user_id: string) => Promise<void>;
  /** Whether a failure while loading blocks the dialog. */
  load_failure_blocks?: boolean;
  /** The sentence of a failure without one of its own. */
  fallback: string;
}

export interface OutboxSendOptions<Q, A> {
  request: Q;
  send: (request: Q) => Promise<A>;
  confirms: (answer: A, request: Q) => boolean;
  not_confirmed_message: string;
  locked?: boolean;
  /** The sentence of a failed send without one of its own; the dialog's fallback by default. */
  fallback?: string;
  /** Runs after a confirmed answer even when the dialog has closed meanwhile (records to merge). */
  settled?: (answer: A) => void | Promise<void>;
  /** Shows a confirmed answer on the open dialog; a failure here is the send's failure. */
  confirmed: (answer: A) => void | Promise<void>;
}

function useOutboxDialog<Q extends { id: string }>(options: OutboxDialogOptions<Q>, deps: unknown[]) {
  const [user_id, set_user_id] = useState('');
  const [saved, set_saved] = useState<Q | null>(null);
  const [error, set_error] = useState('');
  const [status, set_status] = useState('');
  const [busy, set_busy] = useState(true);
  const [blocked, set_blocked] = useState(false);
  const [sending, set_sending] = useState(false);
  const slot = useRef<SavedRequestSlot | null>(null);
  const running = useRef(false);
  const mounted = useRef(true);
  const latest = useRef(options);
  latest.current = options;

  const block = useCallback((message: string) => {
    if (!mounted.current) return;
    set_error(message);
    set_blocked(true);
  }, []);

  useEffect(() => {
    mounted.current = true;
    running.current = true;
    let stop_watching = () => {};
    const opening = latest.current;
    void (async () => {
      try {
        let user: string;
        try {
          user = await opening.user();
        } catch (failure) {
          block(failure_message(failure, opening.fallback));
          return;
        }
        if (!mounted.current) return;
        set_user_id(user);
        const outbox = new SavedRequestSlot(opening.key(user), opening.changed_message);
        slot.current = outbox;
        stop_watching = outbox.watch(block, opening.watch_message);
        const text = outbox.read();
        if (text !== null) {
          try {
            set_saved(opening.parse_saved(text));
          } catch (failure) {
            block(failure_message(failure, opening.fallback));
            return;
          }
        }
        try {
          await opening.load(user);
        } catch (failure) {
          if (opening.load_failure_blocks) block(failure_message(failure, opening.fallback));
          else if (mounted.current) set_error(failure_message(failure, opening.fallback));
        }
      } finally {
        running.current = false;
        if (mounted.current) set_busy(false);
      }
    })();
    return () => {
      mounted.current = false;
      stop_watching();
    };
    // The dialog reopens only when what names its key changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);

  /** Runs one action at a time under the busy flag; a failure shows its message (or `fallback`). */
  const run = async (action: () => Promise<void>, fallback = latest.current.fallback): Promise<boolean> => {
    if (running.current || !slot.current?.key) return false;
    running.current = true;
    set_busy(true);
    set_error('');
    try {
      await action();
      return true;
    } catch (failure) {
      if (mounted.current) set_error(failure_message(failure, fallback));
      return false;
    } finally {
      running.current = false;
      if (mounted.current) set_busy(false);
    }
  };

  /** One send of the outbox protocol; the saved request stays after any failure. */
  const send = async <A>(options: OutboxSendOptions<Q, A>): Promise<void> => {
    const outbox = slot.current;
    if (running.current || !outbox || outbox.blocked) return;
    running.current = true;
    set_busy(true);
    set_sending(true);
    set_error('');
    set_status('');
    try {
      const answer = await send_saved_request({ slot: outbox, ...options });
      await options.settled?.(answer);
      if (!mounted.current) return;
      set_saved(null);
      await options.confirmed(answer);
    } catch (failure) {
      if (!mounted.current) return;
      set_error(failure_message(failure, options.fallback ?? latest.current.fallback));
      if (outbox.blocked) set_blocked(true);
      else if (localStorage.getItem(outbox.key) === JSON.stringify(options.request)) set_saved(options.request);
    } finally {
      running.current = false;
      if (mounted.current) {
        set_busy(false);
        set_sending(false);
      }
    }
  };

  return { user_id, saved, error, set_error, status, set_status, busy, sending, blocked, run, send, mounted };
}

export const use_outbox_dialog = useOutboxDialog;
