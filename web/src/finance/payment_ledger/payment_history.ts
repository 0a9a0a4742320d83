// The payment ledger kept inside an invoice: `payment_history` is the JSON text of a list of
// entries, appended to and never edited. A wrong payment is corrected by a reversal entry that
// points to it.

export type PaymentEntryKind = 'payment' | 'reversal';

/** One ledger entry, normalised as read. */
export interface PaymentHistoryEntry {
  id: string;
  kind: PaymentEntryKind;
  /** Positive, as stored (two decimals when written by the ledger). */
  amount: string;
  date: string;
  method: string;
  reference: string;
  note: string;
  recorded_at: string;
  /** Reversals only: the id of the payment reversed. */
  reverses_payment_id?: string;
  /** Reversals only: why (the note when the entry has none). */
  reversal_reason?: string;
}

function text_of(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

/** An entry's amount as a number: every character but digits, "." and "-" dropped. */
function entry_amount(value: unknown): number {
  const number = Number(text_of(value).replace(/[^0-9.-]/g, ''));
  return Number.isFinite(number) ? number : 0;
}

/** The stored list, or null when the text is not a JSON list. */
function stored_list(text: unknown): unknown[] | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? (parsed as unknown[]) : null;
  } catch {
    return null;
  }
}

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * The entries of a `payment_history` text. Text that is not a JSON list reads as no entries;
 * items that are not objects, or whose amount is not above zero, are skipped. An entry without
 * an id reads as "payment-<n>" or "reversal-<n>", n its 1-based place in the stored list.
 */
export function parse_payment_history(text: unknown): PaymentHistoryEntry[] {
  const list = stored_list(text);
  if (!list) return [];
  const entries: PaymentHistoryEntry[] = [];
  list.forEach((item, index) => {
    if (!is_object(item)) return;
    if (!(entry_amount(item.amount) > 0)) return;
    const kind: PaymentEntryKind = item.kind === 'reversal' ? 'reversal' : 'payment';
    const note = text_of(item.note);
    const entry: PaymentHistoryEntry = {
      id: text_of(item.id).trim() || `${kind}-${index + 1}`,
      kind,
      amount: text_of(item.amount),
      date: text_of(item.date),
      method: text_of(item.method).trim() || (kind === 'reversal' ? 'Reversal' : 'Other'),
      reference: text_of(item.reference),
      note,
      recorded_at: text_of(item.recorded_at),
    };
    if (kind === 'reversal') {
      entry.reverses_payment_id = text_of(item.reverses_payment_id);
      entry.reversal_reason = text_of(item.reversal_reason) || note;
    }
    entries.push(entry);
  });
  return entries;
}

function entries_of(history: readonly PaymentHistoryEntry[] | string): readonly PaymentHistoryEntry[] {
  return typeof history === 'string' ? parse_payment_history(history) : history;
}

/** Whether a reversal points to the payment. */
export function is_payment_reversed(entries: readonly PaymentHistoryEntry[], payment_id: string): boolean {
  return entries.some((entry) => entry.kind === 'reversal' && entry.reverses_payment_id === payment_id);
}

/** The payments no reversal points to, in list order. */
export function active_payments(history: readonly PaymentHistoryEntry[] | string): PaymentHistoryEntry[] {
  const entries = entries_of(history);
  const reversed = new Set(
    entries.filter((entry) => entry.kind === 'reversal').map((entry) => entry.reverses_payment_id ?? ''),
  );
  return entries.filter((entry) => entry.kind === 'payment' && !reversed.has(entry.id));
}

/** Whether the stored text holds at least one entry object (a non-list text counts when it is not blank). */
export function has_history_entries(text: unknown): boolean {
  if (typeof text !== 'string' || text.trim() === '') return false;
  const list = stored_list(text);
  if (!list) return true;
  return list.some(is_object);
}
