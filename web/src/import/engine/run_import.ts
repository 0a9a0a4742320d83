// Importing a reviewed draft, or resuming a pending import, batch by batch. Every step is
// saved before the next one starts, so a lost reply leaves the batch unconfirmed and the retry
// sends the same batch id and rows: the receiving side can tell a batch it already stored.
import { split_import_batches } from './batches';
import type { ImportKind } from './field_specs';
import { unmapped_headers } from './mapping';
import type { ImportReport, ImportReportRow } from './report';
import { build_import_review, is_importable, type ExistingRecord, type ReviewRow } from './review';
import { batch_rows, type ImportSession } from './session';

export const RECORDS_CHANGED_MESSAGE = 'Your saved records changed. Review the updated matches before importing.';
export const UNRESOLVED_ROWS_MESSAGE = 'Resolve or skip every flagged row before importing.';
export const UNCONFIRMED_BATCH_MESSAGE =
  'The import response did not confirm every record. Keep this saved request and retry; do not start a second import.';
export const IMPORT_FAILED_MESSAGE = 'Could not complete the import. Please retry.';

export interface ImportRunSteps {
  kind: ImportKind;
  /** Saves the saved import (compare-and-swap in the journal); a failure stops the run. */
  save(session: ImportSession): Promise<void>;
  /** Fresh existing records, after the hosting page checked the user and the role. */
  review(): Promise<ExistingRecord[]>;
  /** Sends one batch; answers the confirmed records. */
  importBatch(batchId: string, rows: { id: string; data: Record<string, string> }[]): Promise<unknown>;
  /** Whether to stop before the next batch. */
  pauseRequested(): boolean;
}

const same_matches = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((text, i) => text === b[i]);

/** A draft checked once more against fresh records and turned pending; throws when it cannot be. */
async function make_pending(
  session: ImportSession,
  shown: readonly ReviewRow[],
  steps: ImportRunSteps,
): Promise<ImportSession> {
  if (!session.table) throw new Error(UNRESOLVED_ROWS_MESSAGE);
  const fresh = build_import_review(
    session.table,
    steps.kind,
    session.mapping,
    await steps.review(),
    session.skipped,
    session.separate,
  );
  const shown_by_id = new Map(shown.map((row) => [row.id, row]));
  if (fresh.some((row) => !row.skipped && !same_matches(row.matches, shown_by_id.get(row.id)?.matches ?? []))) {
    await steps.save({ ...session, separate: [] });
    throw new Error(RECORDS_CHANGED_MESSAGE);
  }
  if (fresh.some((row) => !row.skipped && !is_importable(row, steps.kind))) throw new Error(UNRESOLVED_ROWS_MESSAGE);
  const rows = fresh.filter((row) => is_importable(row, steps.kind)).map((row) => ({ id: row.id, data: row.data }));
  return { ...session, status: 'pending', stage: 'review', rows, review: fresh };
}

/** Gives a pending import its batches: an older release's pending import gets one, under the import's id. */
function with_batches(session: ImportSession): ImportSession {
  const rows = session.rows ?? [];
  const batches =
    session.version === 3 && session.source !== 'Previous CSV import'
      ? split_import_batches(rows).map((batch, i, all) => {
          const start = all.slice(0, i).reduce((sum, earlier) => sum + earlier.rows.length, 0);
          return { id: batch.id, start, end: start + batch.rows.length };
        })
      : [{ id: session.id, start: 0, end: rows.length }];
  return { ...session, version: 3, batches, completedBatches: 0 };
}

function check_reply(reply: unknown, ids: readonly string[]): void {
  const wanted = new Set(ids);
  const confirmed = Array.isArray(reply)
    ? reply.map((entry: unknown) =>
        typeof entry === 'object' && entry !== null ? (entry as { id?: unknown }).id : undefined,
      )
    : [];
  if (
    !Array.isArray(reply) ||
    confirmed.length !== ids.length ||
    new Set(confirmed).size !== ids.length ||
    !confirmed.every((id) => typeof id === 'string' && wanted.has(id))
  ) {
    throw new Error(UNCONFIRMED_BATCH_MESSAGE);
  }
}

export function build_import_report(session: ImportSession, completed_at: string): ImportReport {
  const imported = new Set((session.rows ?? []).map((row) => row.id));
  const review: ReviewRow[] =
    session.review ??
    (session.rows ?? []).map((row, i) => ({
      id: row.id,
      line: i + 2,
      data: row.data,
      errors: [],
      matches: [],
      skipped: false,
      confirmedSeparate: false,
    }));
  const rows = review.map((row): ImportReportRow => {
    const name = row.data.item ?? row.data.name ?? '';
    if (imported.has(row.id)) {
      return {
        line: row.line,
        status: 'imported',
        id: row.id,
        name,
        reason: row.matches.length > 0 ? 'Explicitly imported as a separate customer.' : 'Confirmed by server.',
      };
    }
    return {
      line: row.line,
      status: row.errors.length > 0 ? 'rejected' : 'skipped',
      id: '',
      name,
      reason: [...row.errors, ...row.matches, 'Excluded during review.'].join(' '),
    };
  });
  return {
    source: session.source,
    filename: session.filename,
    kind: session.kind,
    importId: session.id,
    completedAt: completed_at,
    ignoredColumns: session.table ? unmapped_headers(session.table, session.mapping) : [],
    rows,
  };
}

/**
 * Runs the import from where the saved import stands; answers the last saved state, which is
 * "pending" when a pause stopped it and "complete" when every batch was confirmed.
 */
export async function run_import(
  start: ImportSession,
  shown: readonly ReviewRow[],
  steps: ImportRunSteps,
): Promise<ImportSession> {
  let session = start;
  if (session.status === 'complete') return session;
  if (session.status === 'draft') session = await make_pending(session, shown, steps);
  if (!session.batches) {
    session = with_batches(session);
    await steps.save(session);
  }
  const batches = session.batches ?? [];
  for (let index = session.completedBatches ?? 0; index < batches.length; index += 1) {
    if (steps.pauseRequested()) return session;
    await steps.save(session);
    const batch = batch_rows(session, batches[index]);
    check_reply(
      await steps.importBatch(batch.id, batch.rows),
      batch.rows.map((row) => row.id),
    );
    session = { ...session, completedBatches: index + 1 };
    await steps.save(session);
  }
  session = { ...session, status: 'complete', report: build_import_report(session, new Date().toISOString()) };
  delete session.table;
  await steps.save(session);
  return session;
}
