// The rules of "Correct an import": the saved correction request kept in the import journal,
// the hosted replies the panel relies on (checked before anything is shown or forgotten), and
// the review CSV an owner compares with the original file.
import type { ImportKind } from '../engine/field_specs';

export const SAVED_UNREADABLE_MESSAGE =
  'The saved correction could not be read. Keep this browser data and contact support before sending another correction.';
export const BATCHES_UNREADABLE_MESSAGE = 'Could not load saved import batches.';
export const PREVIEW_UNCONFIRMED_MESSAGE =
  'The server did not confirm every record in this batch. Refresh the review before continuing.';
export const REASON_MESSAGE = 'Confirm your review and explain the correction in 10–2,000 characters.';
export const NOT_CONFIRMED_MESSAGE =
  'The correction was not confirmed. Retry the saved request before starting another.';

export type CorrectionAction = 'reverse' | 'correction_review';

export interface CorrectionPayload {
  id: string;
  batch_id: string;
  reason: string;
  reviewed: true;
}

export interface SavedCorrection {
  action: CorrectionAction;
  payload: CorrectionPayload;
}

export interface SavedBatch {
  batch_id: string;
  count: number;
  kind: ImportKind;
}

export type PreviewStatus = 'safe' | 'review' | 'reversed';

export interface PreviewRow {
  id: string;
  name: string;
  status: PreviewStatus;
  reasons: string[];
}

export interface PreviewEvent {
  id: string;
  action: string;
  created_at: string;
  reason: string;
}

export interface BatchPreview {
  batch_id: string;
  rows: PreviewRow[];
  can_reverse: boolean;
  reversed: boolean;
  events: PreviewEvent[];
}

/** What a confirmed request came to. */
export type CorrectionOutcome = 'cancelled' | 'reversed' | 'recorded';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const MIN_REASON = 10;
export const MAX_REASON = 2000;

const is_object = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const is_action = (value: unknown): value is CorrectionAction => value === 'reverse' || value === 'correction_review';

const reason_fits = (reason: string) => reason.length >= MIN_REASON && reason.length <= MAX_REASON;

/** The saved request of a journal text: none for no text or "null"; anything else must be a whole request. */
export function parse_saved_correction(text: string | null): SavedCorrection | null {
  if (text === null || text === 'null') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(SAVED_UNREADABLE_MESSAGE);
  }
  const payload = is_object(parsed) ? parsed.payload : null;
  if (
    !is_object(parsed) ||
    !is_action(parsed.action) ||
    !is_object(payload) ||
    typeof payload.id !== 'string' ||
    !UUID.test(payload.id) ||
    typeof payload.batch_id !== 'string' ||
    !UUID.test(payload.batch_id) ||
    payload.reviewed !== true ||
    typeof payload.reason !== 'string' ||
    !reason_fits(payload.reason.trim())
  ) {
    throw new Error(SAVED_UNREADABLE_MESSAGE);
  }
  return {
    action: parsed.action,
    payload: { id: payload.id, batch_id: payload.batch_id, reason: payload.reason, reviewed: true },
  };
}

/** A new request for the batch, once the review is confirmed and the reason fits. */
export function new_correction(
  action: CorrectionAction,
  batch_id: string,
  reason: string,
  confirmed: boolean,
  new_id: () => string = () => crypto.randomUUID(),
): SavedCorrection {
  const trimmed = reason.trim();
  if (!confirmed || !reason_fits(trimmed)) throw new Error(REASON_MESSAGE);
  return { action, payload: { id: new_id(), batch_id, reason: trimmed, reviewed: true } };
}

/** The saved batches of a `list` reply (a list, or an object holding it as `batches`). */
export function parse_batches(reply: unknown): SavedBatch[] {
  const list = Array.isArray(reply) ? reply : is_object(reply) ? reply.batches : null;
  if (!Array.isArray(list)) throw new Error(BATCHES_UNREADABLE_MESSAGE);
  return list.map((entry: unknown) => {
    if (
      !is_object(entry) ||
      typeof entry.batch_id !== 'string' ||
      !Number.isInteger(entry.count) ||
      (entry.count as number) < 1 ||
      (entry.count as number) > 200 ||
      (entry.kind !== 'customers' && entry.kind !== 'products')
    ) {
      throw new Error(BATCHES_UNREADABLE_MESSAGE);
    }
    return { batch_id: entry.batch_id, count: entry.count as number, kind: entry.kind };
  });
}

const STATUSES: readonly unknown[] = ['safe', 'review', 'reversed'];
const is_text_list = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

/** The preview of the chosen batch, when the reply accounts for every record consistently. */
export function parse_preview(reply: unknown, batch_id: string): BatchPreview {
  const fail = () => new Error(PREVIEW_UNCONFIRMED_MESSAGE);
  if (!is_object(reply) || reply.batch_id !== batch_id) throw fail();
  const { rows, can_reverse, reversed, events } = reply;
  if (!Array.isArray(rows) || rows.length < 1 || rows.length > 200) throw fail();
  if (typeof can_reverse !== 'boolean' || typeof reversed !== 'boolean' || !Array.isArray(events)) throw fail();
  const ids = new Set<string>();
  const parsed_rows = rows.map((row: unknown): PreviewRow => {
    if (
      !is_object(row) ||
      typeof row.id !== 'string' ||
      typeof row.name !== 'string' ||
      !STATUSES.includes(row.status) ||
      !is_text_list(row.reasons) ||
      ids.has(row.id)
    ) {
      throw fail();
    }
    ids.add(row.id);
    return { id: row.id, name: row.name, status: row.status as PreviewStatus, reasons: row.reasons };
  });
  if (can_reverse && parsed_rows.some((row) => row.status !== 'safe' || row.reasons.length > 0)) throw fail();
  if (reversed && parsed_rows.some((row) => row.status !== 'reversed')) throw fail();
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    batch_id,
    rows: parsed_rows,
    can_reverse,
    reversed,
    events: events.filter(is_object).map((event) => ({
      id: text(event.id),
      action: text(event.action),
      created_at: text(event.created_at),
      reason: text(event.reason),
    })),
  };
}

/**
 * What the reply to a sent or cancelled request came to, when it names the request and a result
 * that request can have; else the request is not confirmed.
 */
export function confirmed_outcome(reply: unknown, request: SavedCorrection): CorrectionOutcome {
  if (
    !is_object(reply) ||
    reply.id !== request.payload.id ||
    reply.batch_id !== request.payload.batch_id ||
    reply.action !== request.action
  ) {
    throw new Error(NOT_CONFIRMED_MESSAGE);
  }
  if (reply.cancelled === true) return 'cancelled';
  const done: CorrectionOutcome = request.action === 'reverse' ? 'reversed' : 'recorded';
  if (reply[done] === true) return done;
  throw new Error(NOT_CONFIRMED_MESSAGE);
}

const FORMULA_START = /^[=+\-@\t\r]/;

function csv_cell(value: string): string {
  const text = FORMULA_START.test(value) ? `'${value}` : value;
  return `"${text.replace(/"/g, '""')}"`;
}

/** The review of a batch as CSV: one line per record, lines ended by CR LF, no final line end. */
export function correction_review_csv(preview: BatchPreview): string {
  const lines = [
    ['batch_id', 'record_id', 'name', 'status', 'review_reason'],
    ...preview.rows.map((row) => [preview.batch_id, row.id, row.name, row.status, row.reasons.join(' ')]),
  ];
  return lines.map((cells) => cells.map(csv_cell).join(',')).join('\r\n');
}
