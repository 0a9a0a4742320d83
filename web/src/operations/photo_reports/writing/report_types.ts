// The photo report as the photo service keeps it, as far as writing, approval and the hand-off
// of reviewed work read it, and the shape of the call those sections make to the service.

export type {
  Finding as ReportFinding,
  FindingPriority,
  PhotoReport,
  PhotoStage,
  ReportContent,
  ReportContext,
  ReportPhoto,
} from '../report_model';
export { EMPTY_CONTENT } from '../report_model';

/** One earlier record of the customer or job that the writer reviewed. */
export interface HistorySource {
  source_key: string;
  label: string;
  module_id: string;
  updated_at: string;
  summary: Record<string, string>;
  version: number;
}

/**
 * One call of the photo service: `command`, `workflow` and `draft` post `body`; `report` reads
 * the report named by `body.id`. Answers the reply's JSON, or throws the sentence to show.
 */
export type VisionCall = (operation: 'report' | 'command' | 'workflow' | 'draft', body: object) => Promise<unknown>;

/**
 * Runs one editor operation at a time under its `label` ("Approving report"…): clears the
 * editor's error and notice, shows a returned sentence as the notice and a failure's message
 * as the error.
 */
export type RunOperation = (label: string, work: () => Promise<string | void>) => Promise<void>;
