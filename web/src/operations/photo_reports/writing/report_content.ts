// The written part of a photo report: field limits, findings, the AI suggestion taken in for
// editing, the reviewed transcript added to the notes, and what approval waits for.
import { MAX_TEXT_CHARS, MAX_TITLE_CHARS, MIN_CAPTION_CHARS } from '../report_model';
import type { FindingPriority, ReportContent, ReportFinding, ReportPhoto } from './report_types';

export const TITLE_LIMIT = MAX_TITLE_CHARS;
export const TEXT_LIMIT = MAX_TEXT_CHARS;
export const MAX_FINDINGS = 20;
export const FINDING_TITLE_LIMIT = 200;
export const FINDING_DETAIL_LIMIT = 2_000;

export const NOTES_LIMIT_MESSAGE =
  'The report allows 6,000 characters of technician notes. Shorten the transcript or existing notes before adding it.';
export const CAPTION_NEEDED_MESSAGE =
  'Add a description of what each photo shows before approving this report. Use Edit photo description under the photo.';

export type TextField = Exclude<keyof ReportContent, 'findings'>;

export const PRIORITIES: ReadonlyArray<{ value: FindingPriority; label: string }> = [
  { value: 'low', label: 'Low' },
  { value: 'medium', label: 'Medium' },
  { value: 'high', label: 'High' },
];

export function field_limit(field: TextField): number {
  return field === 'title' ? TITLE_LIMIT : TEXT_LIMIT;
}

export function set_text(content: ReportContent, field: TextField, value: string): ReportContent {
  return { ...content, [field]: value.slice(0, field_limit(field)) };
}

export function add_finding(content: ReportContent): ReportContent {
  if (content.findings.length >= MAX_FINDINGS) return content;
  const finding: ReportFinding = { title: '', detail: '', priority: 'low', photo_ids: [] };
  return { ...content, findings: [...content.findings, finding] };
}

export function remove_finding(content: ReportContent, index: number): ReportContent {
  return { ...content, findings: content.findings.filter((_, at) => at !== index) };
}

export type FindingChange = Partial<Pick<ReportFinding, 'title' | 'detail' | 'priority'>>;

export function change_finding(content: ReportContent, index: number, change: FindingChange): ReportContent {
  const limited: FindingChange = { ...change };
  if (limited.title !== undefined) limited.title = limited.title.slice(0, FINDING_TITLE_LIMIT);
  if (limited.detail !== undefined) limited.detail = limited.detail.slice(0, FINDING_DETAIL_LIMIT);
  return {
    ...content,
    findings: content.findings.map((finding, at) => (at === index ? { ...finding, ...limited } : finding)),
  };
}

/** Links or unlinks a photo as evidence of a finding; a linked photo keeps the order it was linked in. */
export function toggle_finding_photo(content: ReportContent, index: number, photo_id: string): ReportContent {
  return {
    ...content,
    findings: content.findings.map((finding, at) => {
      if (at !== index) return finding;
      const linked = finding.photo_ids.includes(photo_id);
      return {
        ...finding,
        photo_ids: linked ? finding.photo_ids.filter((id) => id !== photo_id) : [...finding.photo_ids, photo_id],
      };
    }),
  };
}

/** What the AI drafted: the five fields it may fill. */
export type DraftedFields = Pick<
  ReportContent,
  'customer_summary' | 'findings' | 'follow_up' | 'limitations' | 'materials'
>;

/** Takes a suggestion in for editing: exactly its five fields change; title, notes and work performed stay. */
export function apply_suggestion(content: ReportContent, draft: DraftedFields): ReportContent {
  return {
    ...content,
    customer_summary: draft.customer_summary,
    findings: draft.findings.map((finding) => ({ ...finding, photo_ids: [...finding.photo_ids] })),
    follow_up: draft.follow_up,
    limitations: draft.limitations,
    materials: draft.materials,
  };
}

/** The notes with a reviewed transcript added on a new line; refused past the notes' limit. */
export function append_to_notes(notes: string, transcript: string): string {
  const text = transcript.trim();
  if (!text) return notes;
  const joined = notes ? `${notes}\n${text}` : text;
  if (joined.length > TEXT_LIMIT) throw new Error(NOTES_LIMIT_MESSAGE);
  return joined;
}

export function captions_complete(photos: readonly ReportPhoto[]): boolean {
  return photos.every((photo) => photo.caption.trim().length >= MIN_CAPTION_CHARS);
}

/** Whether "Approve report" may be pressed. */
export function may_approve(content: ReportContent, photos: readonly ReportPhoto[], confirmed: boolean): boolean {
  return (
    confirmed &&
    captions_complete(photos) &&
    content.work_performed.trim() !== '' &&
    content.customer_summary.trim() !== ''
  );
}
