// Recording a payment on an invoice, or reversing one, as the dialog does it: one write of the
// invoice that only succeeds while the stored invoice is still the one the dialog read, then the
// follow-up work (the workflow engine, the invoice's collection tasks). The two steps answer
// apart, so that a screen can show the invoice as its write stored it before the follow-up runs.
// Each press carries the operation id fixed when the form opened: when the entry is already
// stored, nothing is written again and only the follow-up runs, so a retry after a failure never
// records twice; a retry also finishes the notes the failed press left.
import { find_module_records, get_module_record } from '../../data/store';
import { parse_record_data } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData, RecordEvent } from '../../data/types';
import type { CurrencyCode } from '../../money/currency';
import { failure_message } from '../../ui/failure_message';
import { handoff_failure_notice, run_workflow_engine } from '../../workflows/engine';
import { end_record_save, noted_update, type SaveIntent } from '../../workflows/save_intents';
import {
  complete_collection_task,
  INVOICE_PAID_RESOLUTION,
  is_collection_task_of,
  is_task_closed,
  reopen_collection_task,
} from './collection_tasks';
import {
  apply_payment_entry,
  apply_payment_reversal,
  is_invoice_overdue,
  type PaymentInput,
  type ReversalInput,
} from './ledger_steps';
import { parse_payment_history, type PaymentHistoryEntry } from './payment_history';
import { invoice_payment_state } from './payment_state';

export const PAYMENT_DETAILS_DIFFER =
  'This payment attempt was already recorded with different details. Reopen the invoice to review its payment history.';
export const REVERSAL_DETAILS_DIFFER =
  'This reversal attempt was already recorded with different details. Reopen the invoice to review its payment history.';
const RETRY_HINT = 'Retry this same form to finish without recording it again.';
const REVIEW_HINT = 'Reopen the invoice and review its history before another entry.';
const FOLLOW_UP_FALLBACK = 'Follow-up save failed.';

/** A press of a payment dialog's form: the operation id fixed when the form opened. */
export interface LedgerPress {
  operationId?: string;
  /**
   * The notes of saves an earlier press of the same form stored whose follow-up did not finish
   * (`LedgerWrite.unfinished`): this press's follow-up finishes them once it has run.
   */
  unfinished?: readonly SaveIntent[];
}

/** A payment with the operation id of the form that enters it, and the business's currency. */
export interface PaymentRequest extends PaymentInput, LedgerPress {
  currency?: CurrencyCode;
}

export interface ReversalRequest extends ReversalInput, LedgerPress {}

export interface PaymentResult {
  data: RecordData;
  completedTasks: number;
}

export interface ReversalResult {
  data: RecordData;
  reopenedTasks: number;
}

/**
 * A payment or reversal whose invoice is stored: the invoice as the write stored it (or as an
 * earlier press of the same form had stored it), its data, and its follow-up, still to run, which
 * answers how many collection tasks it completed or reopened and rejects with the sentence to show.
 */
export interface LedgerWrite {
  record: ModuleRecord;
  data: RecordData;
  follow_up: () => Promise<number>;
  /**
   * The notes of this press's saves (and of the earlier presses it took over) whose follow-up has
   * not finished: after a failed follow-up, what the next press of the same form is given.
   */
  unfinished: () => SaveIntent[];
}

/** The reads and writes the recording steps make; the data store's by default. */
export interface LedgerStore {
  read_invoice(workspace_id: string, invoice_id: string): Promise<ModuleRecord | null>;
  /** The collection tasks of an invoice (open or not). */
  collection_tasks(workspace_id: string, invoice_id: string): Promise<ModuleRecord[]>;
  /**
   * Writes a record's new data where its stored text is still `before_text`, with the note of the
   * save in the same write; answers the record as stored and that note.
   */
  write_record(
    record: Pick<ModuleRecord, 'id' | 'workspace_id' | 'module_id'>,
    before_text: string,
    next: RecordData,
  ): Promise<{ record: ModuleRecord; intent: SaveIntent | null }>;
  /** Runs the workflow engine for a saved change; rejects with the message of a step that failed. */
  follow_up(event: RecordEvent): Promise<void>;
  /** The note of a save whose follow-up finished goes. */
  finish_save(intent: SaveIntent | null): Promise<void>;
}

export const data_store_ledger: LedgerStore = {
  read_invoice: (workspace_id, invoice_id) => get_module_record(workspace_id, 'invoices', invoice_id),
  collection_tasks: (workspace_id, invoice_id) =>
    find_module_records(workspace_id, 'tasks', [{ collection_task: 'true', source_invoice_id: invoice_id }]),
  write_record: (record, before_text, next) => noted_update(record, next, before_text),
  async follow_up(event) {
    const notice = handoff_failure_notice(await run_workflow_engine(event));
    if (notice) throw new Error(notice);
  },
  finish_save: (intent) => end_record_save(intent).catch(() => undefined),
};

/** The invoice as the dialog read it: its record and the stored text the write must still find. */
export type InvoiceAsRead = Pick<ModuleRecord, 'id' | 'workspace_id' | 'module_id' | 'data_json'>;

interface Clock {
  now?: () => Date;
}

function follow_up_failure(kind: 'Payment' | 'Reversal', had_id: boolean, error: unknown): Error {
  const hint = had_id ? RETRY_HINT : REVIEW_HINT;
  return new Error(
    `${kind} was recorded, but follow-up work could not finish. ${hint} ${failure_message(error, FOLLOW_UP_FALLBACK)}`,
  );
}

function text(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

/** The invoice as stored with the history entry an earlier press with `operation_id` recorded. */
interface StoredEntry {
  record: ModuleRecord;
  data: RecordData;
  entry: PaymentHistoryEntry;
}

/** The entry an earlier press of the same form already stored, read afresh; none without an operation id. */
async function stored_entry(
  store: LedgerStore,
  workspace_id: string,
  invoice_id: string,
  operation_id: string,
): Promise<StoredEntry | null> {
  if (!operation_id) return null;
  const stored = await store.read_invoice(workspace_id, invoice_id);
  if (!stored) return null;
  const data = parse_record_data(stored.data_json);
  const entry = parse_payment_history(data.payment_history).find((item) => item.id === operation_id);
  return entry ? { record: stored, data, entry } : null;
}

/** The invoice's new data and the time its entry was recorded at. */
interface Entry {
  next: RecordData;
  recorded_at: string;
}

/**
 * Writes the invoice with a new entry (with the note of the change, where saves are noted): the
 * write is tried first, so that a press makes no read before it. When the entry cannot be made or
 * written and an earlier press of the same form stored it (its write then finds the invoice
 * changed), that press's outcome is taken, checked by `same_as` (which throws when the details
 * differ), and nothing is written again; otherwise the failure stands.
 */
async function write_entry_once(
  store: LedgerStore,
  invoice: InvoiceAsRead,
  operation_id: string,
  entry: () => Entry,
  same_as: (stored: StoredEntry) => void,
): Promise<Entry & { record: ModuleRecord; intent: SaveIntent | null }> {
  try {
    const made = entry();
    return { ...made, ...(await store.write_record(invoice, invoice.data_json, made.next)) };
  } catch (failure) {
    const stored = await stored_entry(store, invoice.workspace_id, invoice.id, operation_id).catch(() => null);
    if (!stored) throw failure;
    same_as(stored);
    return { next: stored.data, recorded_at: stored.entry.recorded_at, record: stored.record, intent: null };
  }
}

/** The notes of a press's saves whose follow-up has not finished. */
class PressNotes {
  private readonly left: SaveIntent[];

  constructor(
    private readonly store: LedgerStore,
    earlier: readonly SaveIntent[],
  ) {
    this.left = [...earlier];
  }

  add(intent: SaveIntent | null): void {
    if (intent) this.left.push(intent);
  }

  /** The note of a save whose follow-up has run goes. */
  async finish(intent: SaveIntent | null): Promise<void> {
    if (!intent) return;
    await this.store.finish_save(intent);
    const at = this.left.indexOf(intent);
    if (at >= 0) this.left.splice(at, 1);
  }

  /** Every note left goes: the follow-up they wait for has run. */
  async finish_all(): Promise<void> {
    for (const intent of [...this.left]) await this.finish(intent);
  }

  unfinished(): SaveIntent[] {
    return [...this.left];
  }
}

/**
 * The invoice as its write stored it, with the follow-up still to run: the workflow engine, then
 * the task steps; the notes an earlier press of the same form left go once all of it has run. A
 * failure of the follow-up names what was stored.
 */
function with_follow_up(
  store: LedgerStore,
  invoice: InvoiceAsRead,
  written: Entry & { record: ModuleRecord; intent: SaveIntent | null },
  press: LedgerPress,
  kind: 'Payment' | 'Reversal',
  tasks_step: (notes: PressNotes) => Promise<number>,
): LedgerWrite {
  const notes = new PressNotes(store, press.unfinished ?? []);
  notes.add(written.intent);
  const had_id = (press.operationId ?? '').trim() !== '';
  const follow_up = async () => {
    try {
      await store.follow_up({
        workspaceId: invoice.workspace_id,
        moduleId: 'invoices',
        recordId: invoice.id,
        before: parse_record_data(invoice.data_json),
        after: written.next,
      });
      await notes.finish(written.intent);
      const moved = await tasks_step(notes);
      await notes.finish_all();
      return moved;
    } catch (error) {
      throw follow_up_failure(kind, had_id, error);
    }
  };
  return { record: written.record, data: written.next, follow_up, unfinished: () => notes.unfinished() };
}

// Writes one task's new data and runs its follow-up; an unchanged task only gets the follow-up.
async function save_task(
  store: LedgerStore,
  notes: PressNotes,
  task: ModuleRecord,
  before: RecordData,
  next: RecordData | null,
) {
  const intent = next ? (await store.write_record(task, task.data_json, next)).intent : null;
  notes.add(intent);
  await store.follow_up({
    workspaceId: task.workspace_id,
    moduleId: task.module_id,
    recordId: task.id,
    ...(next ? { before } : {}),
    after: next ?? before,
  });
  await notes.finish(intent);
}

/**
 * Records a payment on an invoice read by the dialog. Answers the invoice's new data and how many
 * of its collection tasks this call completed.
 */
export async function record_invoice_payment(
  workspace_id: string,
  invoice: InvoiceAsRead,
  payment: PaymentRequest,
  store: LedgerStore = data_store_ledger,
): Promise<PaymentResult> {
  const written = await write_invoice_payment(workspace_id, invoice, payment, store);
  return { data: written.data, completedTasks: await written.follow_up() };
}

/**
 * The first step of `record_invoice_payment`: the invoice's write. Answers the invoice as stored
 * and the follow-up, which answers how many of its collection tasks it completed.
 */
export async function write_invoice_payment(
  workspace_id: string,
  invoice: InvoiceAsRead,
  payment: PaymentRequest,
  store: LedgerStore = data_store_ledger,
): Promise<LedgerWrite> {
  const operation_id = (payment.operationId ?? '').trim();
  const read = { ...invoice, workspace_id };
  const written = await write_entry_once(
    store,
    read,
    operation_id,
    () => {
      const recorded_at = new Date().toISOString();
      const next = apply_payment_entry(parse_record_data(invoice.data_json), payment, {
        id: operation_id || undefined,
        at: recorded_at,
        currency: payment.currency,
      });
      return { next, recorded_at };
    },
    ({ entry: existing }) => {
      let normalised;
      try {
        const scratch = apply_payment_entry({ status: 'Sent', total: existing.amount, paid: '0' }, payment, {
          id: operation_id,
        });
        normalised = parse_payment_history(scratch.payment_history)[0];
      } catch {
        throw new Error(PAYMENT_DETAILS_DIFFER);
      }
      const same = (['kind', 'amount', 'date', 'method', 'reference', 'note'] as const).every(
        (key) => normalised[key] === existing[key],
      );
      if (!same) throw new Error(PAYMENT_DETAILS_DIFFER);
    },
  );
  const { next, recorded_at } = written;

  return with_follow_up(store, read, written, payment, 'Payment', async (notes) => {
    if (invoice_payment_state(next).balance > 0) return 0;
    let completed = 0;
    for (const task of await store.collection_tasks(workspace_id, invoice.id)) {
      const data = parse_record_data(task.data_json);
      if (!is_collection_task_of(data, invoice.id)) continue;
      if (!is_task_closed(data)) {
        await save_task(store, notes, task, data, complete_collection_task(data, next, recorded_at));
        completed += 1;
      } else if (
        text(data, 'collection_resolution') === INVOICE_PAID_RESOLUTION &&
        text(data, 'collection_resolved_at') === recorded_at
      ) {
        await save_task(store, notes, task, data, null);
      }
    }
    return completed;
  });
}

/**
 * Reverses one payment of an invoice read by the dialog. Answers the invoice's new data and how
 * many of its collection tasks this call reopened.
 */
export async function reverse_invoice_payment(
  workspace_id: string,
  invoice: InvoiceAsRead,
  payment_id: string,
  reversal: ReversalRequest,
  store: LedgerStore = data_store_ledger,
  clock: Clock = {},
): Promise<ReversalResult> {
  const written = await write_invoice_reversal(workspace_id, invoice, payment_id, reversal, store, clock);
  return { data: written.data, reopenedTasks: await written.follow_up() };
}

/**
 * The first step of `reverse_invoice_payment`: the invoice's write. Answers the invoice as stored
 * and the follow-up, which answers how many of its collection tasks it reopened.
 */
export async function write_invoice_reversal(
  workspace_id: string,
  invoice: InvoiceAsRead,
  payment_id: string,
  reversal: ReversalRequest,
  store: LedgerStore = data_store_ledger,
  clock: Clock = {},
): Promise<LedgerWrite> {
  const now = clock.now ?? (() => new Date());
  const operation_id = (reversal.operationId ?? '').trim();
  const read = { ...invoice, workspace_id };
  const written = await write_entry_once(
    store,
    read,
    operation_id,
    () => {
      const recorded_at = now().toISOString();
      const next = apply_payment_reversal(parse_record_data(invoice.data_json), payment_id, reversal, {
        id: operation_id || undefined,
        at: recorded_at,
      });
      return { next, recorded_at };
    },
    ({ entry: existing }) => {
      const same =
        existing.kind === 'reversal' &&
        existing.reverses_payment_id === payment_id &&
        existing.date.trim() === (reversal.date ?? '').trim() &&
        (existing.reversal_reason ?? '').trim() === (reversal.reason ?? '').trim();
      if (!same) throw new Error(REVERSAL_DETAILS_DIFFER);
    },
  );
  const { next, recorded_at } = written;

  return with_follow_up(store, read, written, reversal, 'Reversal', async (notes) => {
    const moment = now();
    if (!is_invoice_overdue(next, moment)) return 0;
    let reopened = 0;
    for (const task of await store.collection_tasks(workspace_id, invoice.id)) {
      const data = parse_record_data(task.data_json);
      if (!is_collection_task_of(data, invoice.id)) continue;
      if (is_task_closed(data) && text(data, 'collection_resolution') === INVOICE_PAID_RESOLUTION) {
        await save_task(store, notes, task, data, reopen_collection_task(data, next, recorded_at, moment));
        reopened += 1;
      } else if (!is_task_closed(data) && text(data, 'collection_reopened_at') === recorded_at) {
        await save_task(store, notes, task, data, null);
      }
    }
    return reopened;
  });
}
