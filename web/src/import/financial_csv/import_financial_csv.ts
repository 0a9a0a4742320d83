// The "Import CSV" action of the financial pages: the file is checked whole before anything is
// written, its rows are stored as one batch (all or nothing), and then the workflow engine runs
// for every new record, in file order (the records' first runs written in batches), a failing
// run counted without stopping the others.
import type { ModuleDefinition } from '../../data/catalogue/types';
import { find_document_numbers, insert_module_records } from '../../data/store';
import type { RecordData } from '../../data/types';
import { recompute_document_totals } from '../../finance/documents/document_totals';
import { financial_csv_columns, is_document_module } from '../../finance/documents/financial_modules';
import { run_workflow_engine_for_records } from '../../workflows/engine';
import { duplicate_document_numbers, duplicate_numbers_message } from './duplicate_document_numbers';
import { MAXIMUM_CSV_ROWS, MAXIMUM_LINE_ITEMS, parse_module_csv } from './parse_module_csv';

export const MAXIMUM_CSV_BYTES = 5 * 1024 * 1024;
export const CSV_TOO_LARGE_MESSAGE = 'CSV file cannot exceed 5 MB.';
export const CSV_NOT_UTF8_MESSAGE = 'CSV file is not UTF-8 text. Save it as CSV UTF-8 and try again.';

export interface FinancialCsvImport {
  /** The notice line: the success sentence, or "Import failed: " and why. */
  notice: string;
  /** How many records were stored (0 when the import failed). */
  imported: number;
}

/** The file's text; a file that is not valid UTF-8 is refused rather than read with replacement characters. */
export function utf8_text(bytes: ArrayBuffer): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error(CSV_NOT_UTF8_MESSAGE);
  }
}

function plural(count: number, singular: string): string {
  return count === 1 ? singular : `${singular}s`;
}

export function imported_notice(count: number, failed_runs: number): string {
  const stored = `Imported ${count} validated ${plural(count, 'record')} as one batch.`;
  if (failed_runs === 0) return stored;
  return `${stored} ${failed_runs} ${plural(failed_runs, 'record')} could not run automations; review Workflow Runs and retry them.`;
}

/** Checks the file whole and answers the rows to store; fails with the first fault. */
async function checked_rows(workspace_id: string, module: ModuleDefinition, file: Blob): Promise<RecordData[]> {
  if (file.size > MAXIMUM_CSV_BYTES) throw new Error(CSV_TOO_LARGE_MESSAGE);
  const text = utf8_text(await file.arrayBuffer());
  const { rows } = parse_module_csv(text, {
    allowedHeaders: financial_csv_columns(module),
    maximumRows: MAXIMUM_CSV_ROWS,
    maximumLineItems: MAXIMUM_LINE_ITEMS,
  });
  if (!is_document_module(module.id)) return rows;
  // Only the stored numbers that the file's numbers may repeat are read.
  const stored_numbers = await find_document_numbers(
    workspace_id,
    module.id,
    rows.map((data) => data.number ?? ''),
  );
  const duplicates = duplicate_document_numbers(
    rows,
    stored_numbers.map((number) => ({ number })),
  );
  if (duplicates.length > 0) throw new Error(duplicate_numbers_message(duplicates));
  return rows.map((data) => recompute_document_totals(module.id, data));
}

/** Imports a CSV file into the module; never throws, answers the notice to show. */
export async function import_financial_csv(
  workspace_id: string,
  module: ModuleDefinition,
  file: Blob,
): Promise<FinancialCsvImport> {
  let rows: RecordData[];
  let stored;
  try {
    rows = await checked_rows(workspace_id, module, file);
    stored = await insert_module_records(workspace_id, module.id, rows);
  } catch (error) {
    const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    return { notice: message ? `Import failed: ${message}` : 'Import failed.', imported: 0 };
  }
  const outcomes = await run_workflow_engine_for_records(
    // Each record's data as stored: the row it was written from.
    stored.map((record, index) => ({
      workspaceId: workspace_id,
      moduleId: module.id,
      recordId: record.id,
      after: rows[index],
    })),
  );
  const failed_runs = outcomes.filter(
    (outcome) => 'error' in outcome || outcome.report.handoffFailures.length > 0,
  ).length;
  return { notice: imported_notice(stored.length, failed_runs), imported: stored.length };
}
