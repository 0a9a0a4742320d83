// What the photo service answers about a report and its photos, read defensively: unknown or
// malformed fields fall back to empty values so a screen never breaks on an odd answer.

export type PhotoStage = 'before' | 'during' | 'after';
export type FindingPriority = 'low' | 'medium' | 'high';

export const PHOTO_STAGES: readonly PhotoStage[] = ['before', 'during', 'after'];
export const STAGE_LABELS: Readonly<Record<PhotoStage, string>> = {
  before: 'Before',
  during: 'During',
  after: 'After',
};

/** Photos a report holds at most. */
export const MAX_REPORT_PHOTOS = 8;
export const MAX_TITLE_CHARS = 160;
export const MAX_TEXT_CHARS = 6000;
export const MAX_CAPTION_CHARS = 500;
export const MIN_CAPTION_CHARS = 3;

export interface Finding {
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
  findings: Finding[];
}

export interface ReportContext {
  customer: string;
  address: string;
  job_number: string;
  work_order_number: string;
}

export interface PhotoReport {
  id: string;
  workspace_id: string;
  revision: number;
  status: 'draft' | 'approved';
  content: ReportContent;
  context: ReportContext;
  approved_at: string;
  approved_by: string;
  updated_at: string;
  source_records: unknown[];
}

export interface ReportPhoto {
  id: string;
  url: string;
  stage: PhotoStage;
  caption: string;
  created_at: string;
  sha256: string;
}

type Fields = Record<string, unknown>;

const fields = (value: unknown): Fields =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : {};
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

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

export function stage_of(value: unknown): PhotoStage {
  return value === 'during' || value === 'after' ? value : 'before';
}

function finding_of(value: unknown): Finding {
  const item = fields(value);
  const priority = item.priority === 'medium' || item.priority === 'high' ? item.priority : 'low';
  const photo_ids = Array.isArray(item.photo_ids)
    ? item.photo_ids.filter((id): id is string => typeof id === 'string')
    : [];
  return { title: text(item.title), detail: text(item.detail), priority, photo_ids };
}

export function content_of(value: unknown): ReportContent {
  const item = fields(value);
  return {
    title: text(item.title),
    technician_notes: text(item.technician_notes),
    work_performed: text(item.work_performed),
    customer_summary: text(item.customer_summary),
    limitations: text(item.limitations),
    materials: text(item.materials),
    follow_up: text(item.follow_up),
    findings: Array.isArray(item.findings) ? item.findings.map(finding_of) : [],
  };
}

/** The report in an answer, or null when it has no id. */
export function report_of(value: unknown): PhotoReport | null {
  const item = fields(value);
  if (typeof item.id !== 'string' || item.id === '') return null;
  const context = fields(item.context);
  const revision = typeof item.revision === 'number' && Number.isInteger(item.revision) ? item.revision : 0;
  return {
    id: item.id,
    workspace_id: text(item.workspace_id),
    revision,
    status: item.status === 'approved' ? 'approved' : 'draft',
    content: content_of(item.content),
    context: {
      customer: text(context.customer),
      address: text(context.address),
      job_number: text(context.job_number),
      work_order_number: text(context.work_order_number),
    },
    approved_at: text(item.approved_at),
    approved_by: text(item.approved_by),
    updated_at: text(item.updated_at),
    source_records: Array.isArray(item.source_records) ? item.source_records : [],
  };
}

export function photo_of(value: unknown): ReportPhoto | null {
  const item = fields(value);
  if (typeof item.id !== 'string' || item.id === '') return null;
  return {
    id: item.id,
    url: text(item.url),
    stage: stage_of(item.stage),
    caption: text(item.caption),
    created_at: text(item.created_at),
    sha256: text(item.sha256).toLowerCase(),
  };
}

export function reports_of(value: unknown): PhotoReport[] {
  return Array.isArray(value) ? value.map(report_of).filter((report): report is PhotoReport => report !== null) : [];
}

export function photos_of(value: unknown): ReportPhoto[] {
  return Array.isArray(value) ? value.map(photo_of).filter((photo): photo is ReportPhoto => photo !== null) : [];
}

/** Whether two contents hold the same text and findings. */
export function same_content(a: ReportContent, b: ReportContent): boolean {
  return JSON.stringify(content_of(a)) === JSON.stringify(content_of(b));
}

/** The check of a photo description: "" when it may be sent, else the message. */
export function caption_problem(caption: string): string {
  const trimmed = caption.trim();
  return trimmed.length < MIN_CAPTION_CHARS || trimmed.length > MAX_CAPTION_CHARS
    ? 'Add a photo description between 3 and 500 characters.'
    : '';
}

/** Which of the three stages the photos cover. */
export function stage_coverage(photos: readonly ReportPhoto[]): Record<PhotoStage, boolean> {
  const has = (stage: PhotoStage) => photos.some((photo) => photo.stage === stage);
  return { before: has('before'), during: has('during'), after: has('after') };
}
