// A report's written content as the page sends it, checked against its limits and brought to
// one shape: every text present (empty when not sent), findings with their known fields only.
export const TEXT_FIELDS = [
  'technician_notes',
  'work_performed',
  'customer_summary',
  'limitations',
  'materials',
  'follow_up',
] as const;
export type TextField = (typeof TEXT_FIELDS)[number];

export const MAX_TITLE = 160;
export const MAX_TEXT = 6000;
export const MAX_FINDINGS = 20;
export const MAX_FINDING_TITLE = 200;
export const MAX_FINDING_DETAIL = 2000;
export const PRIORITIES = ['low', 'medium', 'high'] as const;

export interface Finding {
  title: string;
  detail: string;
  priority: (typeof PRIORITIES)[number];
  photo_ids: string[];
}

export type ReportContent = { title: string; findings: Finding[] } & Record<TextField, string>;

export class ContentError extends Error {}

const LABELS: Record<TextField, string> = {
  technician_notes: 'Technician notes',
  work_performed: 'Work performed',
  customer_summary: 'The customer summary',
  limitations: 'What could not be verified',
  materials: 'Parts / materials',
  follow_up: 'The recommended follow-up',
};

function text_of(value: unknown, what: string, max: number): string {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw new ContentError(`${what} must be text.`);
  if (value.length > max) throw new ContentError(`${what} can have at most ${max.toLocaleString('en-US')} characters.`);
  return value;
}

export function empty_content(title = ''): ReportContent {
  return {
    title,
    technician_notes: '',
    work_performed: '',
    customer_summary: '',
    limitations: '',
    materials: '',
    follow_up: '',
    findings: [],
  };
}

/** The checked content; `photo_ids` are the report's photos, the only ones a finding may name. */
export function checked_content(value: unknown, photo_ids: ReadonlySet<string>): ReportContent {
  if (value === null || typeof value !== 'object' || Array.isArray(value))
    throw new ContentError('Send the report content as an object.');
  const input = value as Record<string, unknown>;
  const content = empty_content(text_of(input.title, 'The report title', MAX_TITLE));
  for (const field of TEXT_FIELDS) content[field] = text_of(input[field], LABELS[field], MAX_TEXT);
  const findings = input.findings ?? [];
  if (!Array.isArray(findings)) throw new ContentError('Findings must be a list.');
  if (findings.length > MAX_FINDINGS) throw new ContentError(`A report can have at most ${MAX_FINDINGS} findings.`);
  content.findings = findings.map((item, index) => {
    const n = index + 1;
    if (item === null || typeof item !== 'object' || Array.isArray(item))
      throw new ContentError(`Finding ${n} is not readable.`);
    const finding = item as Record<string, unknown>;
    const priority = finding.priority ?? 'low';
    if (typeof priority !== 'string' || !(PRIORITIES as readonly string[]).includes(priority))
      throw new ContentError(`Finding ${n} needs a review priority of low, medium or high.`);
    const ids = finding.photo_ids ?? [];
    if (!Array.isArray(ids) || ids.some((id) => typeof id !== 'string'))
      throw new ContentError(`Finding ${n} links its photos by their ids.`);
    const linked = [...new Set(ids as string[])];
    if (linked.some((id) => !photo_ids.has(id)))
      throw new ContentError(`Finding ${n} links a photo that is not in this report. Reload the saved report.`);
    return {
      title: text_of(finding.title, `The title of finding ${n}`, MAX_FINDING_TITLE),
      detail: text_of(finding.detail, `The observation of finding ${n}`, MAX_FINDING_DETAIL),
      priority: priority as Finding['priority'],
      photo_ids: linked,
    };
  });
  return content;
}

/** The content without a removed photo among its findings' evidence. */
export function without_photo(content: ReportContent, photo_id: string): ReportContent {
  return {
    ...content,
    findings: content.findings.map((f) => ({ ...f, photo_ids: f.photo_ids.filter((id) => id !== photo_id) })),
  };
}
