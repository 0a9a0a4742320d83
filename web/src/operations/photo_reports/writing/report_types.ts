// The photo report as the photo service keeps it, as far as writing, approval and the hand-off
// of reviewed work read it, and the shape of the call those sections make to the service.

export type FindingPriority = 'low' | 'medium' | 'high';

export interface ReportFinding {
  title: string;
  detail: string;
  priority: FindingPriority;
  photo_ids: string[];
}

export interface ReportContent {
  title: string;
  technician_notes: string;
  work_performed: string;
  customer_summary: string;
  limitations: string;
  materials: string;
  follow_up: string;
  findings: ReportFinding[];
}

export interface ReportContext {
  customer?: string;
  address?: string;
  job_number?: string;
  work_order_number?: string;
}

/** One earlier record of the customer or job that the writer reviewed. */
export interface HistorySource {
  source_key: string;
  label: string;
  module_id: string;
  updated_at: string;
  summary: Record<string, string>;
  version: number;
}

export interface PhotoReport {
  id: string;
  workspace_id: string;
  revision: number;
  status: 'draft' | 'approved';
  content: ReportContent;
  context: ReportContext;
  approved_at?: string | null;
  approved_by?: string | null;
  updated_at?: string | null;
  source_records?: HistorySource[];
}

export type PhotoStage = 'before' | 'during' | 'after';

export interface ReportPhoto {
  id: string;
  /** A time-limited link to the picture. */
  url: string;
  stage: PhotoStage;
  caption: string;
  created_at: string;
  sha256?: string;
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

export const EMPTY_CONTENT: ReportContent = {
  title: '',
  technician_notes: '',
  work_performed: '',
  customer_summary: '',
  limitations: '',
  materials: '',
  follow_up: '',
  findings: [],
};
