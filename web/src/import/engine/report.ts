// The results report of a finished import and its CSV file.
import type { ImportKind } from './field_specs';

export interface ImportReportRow {
  line: number;
  status: 'imported' | 'skipped' | 'rejected';
  /** The record id when imported, else empty. */
  id: string;
  name: string;
  reason: string;
}

export interface ImportReport {
  source: string;
  filename: string;
  kind: ImportKind;
  importId: string;
  completedAt: string;
  ignoredColumns: string[];
  rows: ImportReportRow[];
}

/**
 * A cell text that a spreadsheet program would not run as a formula: a single quote goes in
 * front when the text begins with a tab or a carriage return, or when, after any leading
 * white space, it begins with "=", "+", "-" or "@".
 */
export function guard_formula_text(text: string): string {
  return /^[\t\r]/.test(text) || /^\s*[=+\-@]/.test(text) ? `'${text}` : text;
}

const quoted_cell = (text: string) => `"${guard_formula_text(text).replace(/"/g, '""')}"`;

const REPORT_HEADER = [
  'source',
  'file',
  'kind',
  'import_id',
  'completed_at',
  'source_row',
  'status',
  'record_id',
  'name',
  'reason',
  'excluded_columns',
];

/** Every cell quoted and guarded; lines end with CRLF, the last one too. */
export function import_report_csv(report: ImportReport): string {
  const excluded = report.ignoredColumns.join('; ');
  const lines = [
    REPORT_HEADER,
    ...report.rows.map((row) => [
      report.source,
      report.filename,
      report.kind,
      report.importId,
      report.completedAt,
      String(row.line),
      row.status,
      row.id,
      row.name,
      row.reason,
      excluded,
    ]),
  ];
  return lines.map((cells) => `${cells.map(quoted_cell).join(',')}\r\n`).join('');
}
