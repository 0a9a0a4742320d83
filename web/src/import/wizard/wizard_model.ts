// The wizard's steps as plain changes of the saved import, and the preview it shows.
import type { ReadSheet, SheetTable } from '../spreadsheet/sheet_table';
import type { ImportKind } from '../engine/field_specs';
import { check_import_mapping, suggest_column_mapping, unmapped_headers } from '../engine/mapping';
import { build_import_review, is_importable, type ExistingRecord, type ReviewRow } from '../engine/review';
import type { ImportSession } from '../engine/session';

export const SHEET_UNREADABLE_MESSAGE = 'This worksheet could not be read.';
export const CHOOSE_READABLE_SHEET_MESSAGE = 'Choose a readable worksheet.';

export interface WizardPreview {
  problems: string[];
  review: ReviewRow[];
  ready: number;
  excluded: number;
  needsReview: number;
  unmapped: string[];
  canImport: boolean;
}

const EMPTY_PREVIEW: WizardPreview = {
  problems: [],
  review: [],
  ready: 0,
  excluded: 0,
  needsReview: 0,
  unmapped: [],
  canImport: false,
};

/** The review of a draft with a table against the records known so far. */
export function wizard_preview(session: ImportSession, existing: readonly ExistingRecord[]): WizardPreview {
  const table = session.table;
  if (session.status !== 'draft' || !table) return EMPTY_PREVIEW;
  const problems = check_import_mapping(table, session.kind, session.mapping);
  const unmapped = unmapped_headers(table, session.mapping);
  if (problems.length > 0) return { ...EMPTY_PREVIEW, problems, unmapped };
  let review: ReviewRow[];
  try {
    review = build_import_review(table, session.kind, session.mapping, existing, session.skipped, session.separate);
  } catch (error) {
    return { ...EMPTY_PREVIEW, problems: [error instanceof Error ? error.message : String(error)], unmapped };
  }
  const ready = review.filter((row) => is_importable(row, session.kind)).length;
  const excluded = review.filter((row) => row.skipped).length;
  const needsReview = review.length - ready - excluded;
  const canImport =
    session.stage === 'review' && ready > 0 && needsReview === 0 && (unmapped.length === 0 || session.ignoreUnmapped);
  return { problems, review, ready, excluded, needsReview, unmapped, canImport };
}

/** The table of a chosen sheet, or the sentence that refused it. */
export function sheet_table(sheet: ReadSheet | undefined, missing: string): SheetTable {
  if (sheet && 'table' in sheet) return sheet.table;
  throw new Error(sheet && 'error' in sheet && sheet.error ? sheet.error : missing);
}

/** A fresh draft of the chosen sheet, keeping the import's id and source. */
export function use_sheet(session: ImportSession, file_name: string, sheet: ReadSheet, csv: boolean): ImportSession {
  const table = sheet_table(sheet, CHOOSE_READABLE_SHEET_MESSAGE);
  return {
    version: 3,
    id: session.id,
    kind: session.kind,
    source: session.source,
    filename: csv ? file_name : `${file_name} · ${sheet.name}`,
    stage: 'map',
    status: 'draft',
    mapping: suggest_column_mapping(table.headers, session.kind),
    skipped: [],
    separate: [],
    ignoreUnmapped: false,
    table,
  };
}

/** A field given a column (or none), which clears skipped and separate rows and the acknowledgement. */
export function with_column(session: ImportSession, key: string, column: number | null): ImportSession {
  const mapping = { ...session.mapping };
  if (column === null) delete mapping[key];
  else mapping[key] = column;
  return { ...session, mapping, skipped: [], separate: [], ignoreUnmapped: false };
}

export function with_skip(session: ImportSession, id: string, skip: boolean): ImportSession {
  const skipped = session.skipped.filter((other) => other !== id);
  return {
    ...session,
    skipped: skip ? [...skipped, id] : skipped,
    separate: session.separate.filter((other) => other !== id),
  };
}

export function with_separate(session: ImportSession, id: string, separate: boolean): ImportSession {
  const others = session.separate.filter((other) => other !== id);
  return { ...session, separate: separate ? [...others, id] : others };
}

export function kind_words(kind: ImportKind) {
  return kind === 'products'
    ? { what: 'products and opening stock', confirmed: 'Your products and opening stock were confirmed by the server.' }
    : { what: 'customer list', confirmed: 'Your customers were confirmed by the server.' };
}

/** The rows confirmed so far: the end of the last completed batch. */
export function confirmed_rows(session: ImportSession): number {
  const done = session.completedBatches ?? 0;
  return done > 0 ? (session.batches?.[done - 1]?.end ?? 0) : 0;
}
