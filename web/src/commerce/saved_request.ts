// The saved-request outbox of the shared stock and purchasing dialogs. A request that changes
// stock or money is written to `localStorage` under its own key before it is sent, and removed
// only when the server confirms it posted or was cancelled; a lost answer leaves it in place to be
// retried or checked, and the server answers the first result instead of posting twice.
//
// Each write is a compare-and-swap against the text this dialog last read or wrote, and a
// `storage` event on the key (another tab) or a clearing of storage blocks the dialog: only one
// tab ever works on a saved request.
import { serial_section } from '../data/store/record_store';

/** The saved request of one dialog under one key. */
export class SavedRequestSlot {
  private known: string | null = null;
  private blocked_message = '';

  /** `changed_message` is the dialog's own "changed in another tab" sentence. */
  constructor(
    readonly key: string,
    private readonly changed_message: string,
  ) {}

  /** Reads the saved text and remembers it as the text this dialog works from. */
  read(): string | null {
    this.known = localStorage.getItem(this.key);
    return this.known;
  }

  get blocked(): boolean {
    return this.blocked_message !== '';
  }

  /** Blocks the slot with a sentence; nothing can be saved or removed from it afterwards. */
  block(message = this.changed_message): void {
    if (!this.blocked_message) this.blocked_message = message;
  }

  /** The sentence the slot was blocked with, or "". */
  get block_message(): string {
    return this.blocked_message;
  }

  /**
   * Writes the text (or removes the key for null) when the key still holds the text last read
   * or written here; otherwise blocks the slot and fails with the changed-in-another-tab sentence.
   */
  swap(next: string | null): void {
    if (this.blocked) throw new Error(this.blocked_message);
    if (localStorage.getItem(this.key) !== this.known) {
      this.block();
      throw new Error(this.changed_message);
    }
    if (next === null) localStorage.removeItem(this.key);
    else localStorage.setItem(this.key, next);
    this.known = next;
  }

  /**
   * Blocks the slot when another tab changes its key or clears storage; `on_block` then gets
   * the sentence (`message`, by default the changed-in-another-tab one). Answers the function
   * that stops listening.
   */
  watch(on_block: (message: string) => void, message = this.changed_message): () => void {
    const listen = (event: StorageEvent) => {
      if (event.key !== null && event.key !== this.key) return;
      this.block(message);
      on_block(this.blocked_message);
    };
    window.addEventListener('storage', listen);
    return () => window.removeEventListener('storage', listen);
  }
}

export interface OutboxSend<Q extends { id: string }, A> {
  slot: SavedRequestSlot;
  /** The saved request when there is one, else the new one built from the form. */
  request: Q;
  /** Sends the request's own action, or `cancel_request` with the same request. */
  send: (request: Q) => Promise<A>;
  /** Whether the answer confirms this request (its id, its record, a posted or cancelled status). */
  confirms: (answer: A, request: Q) => boolean;
  /** The sentence of an answer that does not confirm the request. */
  not_confirmed_message: string;
  /** Run under the Web Lock named by the key (where the browser has Web Locks). */
  locked?: boolean;
}

/**
 * Saves the request, sends it and, once the answer confirms it, removes it: the whole of one
 * send of the protocol. Any failure leaves the request saved. The key is settled even when the
 * dialog that started the send has closed meanwhile.
 */
export async function send_saved_request<Q extends { id: string }, A>(options: OutboxSend<Q, A>): Promise<A> {
  const run = async () => {
    options.slot.swap(JSON.stringify(options.request));
    const answer = await options.send(options.request);
    if (!options.confirms(answer, options.request)) throw new Error(options.not_confirmed_message);
    options.slot.swap(null);
    return answer;
  };
  return options.locked ? serial_section(options.slot.key)(run) : run();
}

/** Wraps an action so that a second call while one runs is ignored (answers undefined). */
export function one_at_a_time<A extends unknown[], R>(action: (...args: A) => Promise<R>) {
  let running = false;
  const guarded = async (...args: A): Promise<R | undefined> => {
    if (running) return undefined;
    running = true;
    try {
      return await action(...args);
    } finally {
      running = false;
    }
  };
  return Object.assign(guarded, { running: () => running });
}

/** A request id: a random UUID, made once when the request is first built. */
export function new_request_id(): string {
  return crypto.randomUUID();
}

/** Whether a saved id has the UUID form (36 characters of hex digits and "-"). */
export function is_request_id(value: unknown): value is string {
  return typeof value === 'string' && /^[0-9a-fA-F-]{36}$/.test(value);
}
