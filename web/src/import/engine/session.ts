// The saved import: what the journal keeps for one kind of import of one user and business,
// and how a stored text (of this release or an older one) is read back.
import type { SheetTable } from '../spreadsheet/sheet_table';
import type { ImportBatch, ImportRow } from './batches';
import { BATCH_ROWS } from './batches';
import type { ImportKind } from './field_specs';
import type { ImportMapping } from './mapping';
import type { ImportReport } from './report';
import type { ReviewRow } from './review';

export type ImportSource =
  'Spreadsheet' | 'Export from another system' | 'Paper records entered into a template' | 'Previous CSV import';
export const IMPORT_SOURCES = [
  'Spreadsheet',
  'Export from another system',
  'Paper records entered into a template',
] as const;
export type ImportStage = 'upload' | 'map' | 'review';
export type ImportStatus = 'draft' | 'pending' | 'complete';

export interface SavedBatch {
  id: string;
  start: number;
  end: number;
}

export interface ImportSession {
  version: number;
  /** Also the import reference shown to the user. */
  id: string;
  kind: ImportKind;
  source: ImportSource;
  filename: string;
  stage: ImportStage;
  status: ImportStatus;
  mapping: ImportMapping;
  skipped: string[];
  separate: string[];
  ignoreUnmapped: boolean;
  table?: SheetTable;
  rows?: ImportRow[];
  review?: ReviewRow[];
  batches?: SavedBatch[];
  completedBatches?: number;
  report?: ImportReport;
}

export const SESSION_UNREADABLE_MESSAGE =
  'The saved import could not be read. Keep this browser data and contact support before importing again.';
export const BATCHES_UNREADABLE_MESSAGE =
  'Saved batch progress could not be read. Contact support before importing again.';

export function new_import_session(kind: ImportKind, id: string = crypto.randomUUID()): ImportSession {
  return {
    version: 3,
    id,
    kind,
    source: 'Spreadsheet',
    filename: '',
    stage: 'upload',
    status: 'draft',
    mapping: {},
    skipped: [],
    separate: [],
    ignoreUnmapped: false,
  };
}

const is_object = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const is_text_list = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');
const is_whole = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

/** 1 to 10,000 rows, each an `id` text and a `data` object of texts. */
function is_row_list(value: unknown): value is ImportRow[] {
  return (
    Array.isArray(value) &&
    value.length >= 1 &&
    value.length <= 10_000 &&
    value.every(
      (row) =>
        is_object(row) &&
        typeof row.id === 'string' &&
        is_object(row.data) &&
        Object.values(row.data).every((text) => typeof text === 'string'),
    )
  );
}

function is_mapping(value: unknown): value is ImportMapping {
  return is_object(value) && Object.values(value).every((index) => typeof index === 'number');
}

/**
 * Batches that slice the rows in order without gaps, at most 200 rows each, with distinct ids.
 * A single batch under the import's own id is the one batch an older release gave a pending
 * import, and may hold more rows.
 */
function check_batches(session: Record<string, unknown>, row_count: number): void {
  const { batches, completedBatches } = session;
  const fail = () => {
    throw new Error(BATCHES_UNREADABLE_MESSAGE);
  };
  if (!Array.isArray(batches) || batches.length === 0) fail();
  const list = batches as unknown[];
  if (!is_whole(completedBatches) || completedBatches < 0 || completedBatches > list.length) fail();
  const legacy = list.length === 1 && is_object(list[0]) && list[0].id === session.id;
  const ids = new Set<string>();
  let end = 0;
  for (const batch of list) {
    if (
      !is_object(batch) ||
      typeof batch.id !== 'string' ||
      ids.has(batch.id) ||
      batch.start !== end ||
      !is_whole(batch.end)
    )
      fail();
    const saved = batch as SavedBatch;
    if (saved.end <= saved.start || (saved.end - saved.start > BATCH_ROWS && !legacy)) fail();
    ids.add(saved.id);
    end = saved.end;
  }
  if (end !== row_count) fail();
}

/**
 * The saved import of a stored text for the wizard of `kind`; none stored gives a new one. The
 * text "null" is what the journal leaves in local storage for a key that had no value when a
 * write began: it also means none.
 */
export function read_import_session_state(text: string | null, kind: ImportKind): ImportSession {
  if (text === null || text === 'null') return new_import_session(kind);
  const unreadable = () => new Error(SESSION_UNREADABLE_MESSAGE);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw unreadable();
  }
  if (!is_object(value) || typeof value.id !== 'string') throw unreadable();

  if (!('version' in value) && is_row_list(value.rows)) {
    return {
      ...new_import_session(kind, value.id),
      status: 'pending',
      stage: 'review',
      source: 'Previous CSV import',
      filename: 'Previous file',
      rows: value.rows,
    };
  }

  const table = value.table;
  const valid =
    (value.version === 2 || value.version === 3) &&
    value.kind === kind &&
    ['draft', 'pending', 'complete'].includes(value.status as string) &&
    ['upload', 'map', 'review'].includes(value.stage as string) &&
    is_mapping(value.mapping) &&
    is_text_list(value.skipped) &&
    is_text_list(value.separate) &&
    (value.status !== 'pending' || is_row_list(value.rows)) &&
    (value.status !== 'complete' || (is_object(value.report) && Array.isArray(value.report.rows))) &&
    (table === undefined || (is_object(table) && Array.isArray(table.headers) && Array.isArray(table.rows)));
  if (!valid) throw unreadable();
  if ('batches' in value && value.batches !== undefined)
    check_batches(value, Array.isArray(value.rows) ? value.rows.length : 0);
  const session = value as unknown as ImportSession;
  return { ...session, ignoreUnmapped: session.ignoreUnmapped === true };
}

/** The rows of a saved batch. */
export function batch_rows(session: ImportSession, batch: SavedBatch): ImportBatch {
  return { id: batch.id, rows: (session.rows ?? []).slice(batch.start, batch.end) };
}
