// Reads the photo service's replies that the writing sections use, refusing a reply that does
// not carry what the page relies on.
import { content_of, photos_of, report_of as stored_report_of } from '../report_model';
import type { DraftedFields } from './report_content';
import type { HistorySource, PhotoReport, ReportPhoto } from './report_types';

export const INCOMPLETE_REPLY_MESSAGE = 'The photo service answered without the report. Reload the saved report.';
export const NO_SUGGESTION_MESSAGE = 'The photo service answered without a suggestion. Try again.';

type Json = Record<string, unknown>;

function is_object(value: unknown): value is Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function history_source_of(value: unknown): HistorySource | null {
  if (!is_object(value) || typeof value.source_key !== 'string' || !value.source_key) return null;
  const summary: Record<string, string> = {};
  if (is_object(value.summary)) {
    for (const [name, entry] of Object.entries(value.summary)) {
      if (typeof entry === 'string' || typeof entry === 'number') summary[name] = String(entry);
    }
  }
  return {
    source_key: value.source_key,
    label: text(value.label),
    module_id: text(value.module_id),
    updated_at: text(value.updated_at),
    summary,
    version: Number.isInteger(value.version) ? (value.version as number) : 0,
  };
}

export function history_sources_of(value: unknown): HistorySource[] {
  return Array.isArray(value) ? value.map(history_source_of).filter((s): s is HistorySource => s !== null) : [];
}

/** A report from a reply; throws when it is not one. */
export function report_of(value: unknown): PhotoReport {
  const report = stored_report_of(value);
  if (!report) throw new Error(INCOMPLETE_REPLY_MESSAGE);
  return report;
}

/** The `result` of a command or workflow reply. */
export function result_of(reply: unknown): unknown {
  return is_object(reply) ? reply.result : undefined;
}

/** The report and its photos from a `report` reply. */
export function loaded_report_of(reply: unknown): { report: PhotoReport; photos: ReportPhoto[] } {
  if (!is_object(reply)) throw new Error(INCOMPLETE_REPLY_MESSAGE);
  return { report: report_of(reply.report), photos: photos_of(reply.photos) };
}

/** A history record an AI suggestion cites. */
export interface CitedSource {
  label: string;
  source_key: string;
  version: number;
}

export interface AiSuggestion {
  draft: DraftedFields;
  sources: CitedSource[];
}

/** The suggestion of a `draft` reply; throws when the reply holds none. */
export function suggestion_of(reply: unknown): AiSuggestion {
  if (!is_object(reply) || !is_object(reply.draft)) throw new Error(NO_SUGGESTION_MESSAGE);
  const content = content_of(reply.draft);
  const sources = Array.isArray(reply.sourceRecords)
    ? reply.sourceRecords.filter(is_object).map((source) => ({
        label: text(source.label),
        source_key: text(source.source_key),
        version: Number.isInteger(source.version) ? (source.version as number) : 0,
      }))
    : [];
  return {
    draft: {
      customer_summary: content.customer_summary,
      findings: content.findings,
      follow_up: content.follow_up,
      limitations: content.limitations,
      materials: content.materials,
    },
    sources,
  };
}
