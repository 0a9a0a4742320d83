// The customer's copy of an approved photo report: one self-contained HTML file with its photos
// inside. Every text taken from the report is escaped, and only a picture whose data is a
// base64 JPEG, PNG or WebP is embedded, so nothing in a report can add markup or fetch a
// resource when the customer opens the file.
import type { PhotoReport, ReportPhoto } from './report_types';
import { MIN_CAPTION_CHARS, STAGE_LABELS, type PhotoStage } from '../report_model';
import { PRIORITIES } from './report_content';

export const NOT_APPROVED_MESSAGE = 'Approve the report before exporting it for a customer.';
export const CAPTION_MISSING_MESSAGE =
  'Each included photo needs a description of what it shows. Ask an editor to create a corrected report before exporting.';

const HTML_ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escape_html(text: string): string {
  return text.replace(/[&<>"']/g, (character) => HTML_ESCAPES[character]);
}

const EMBEDDABLE_IMAGE = /^data:image\/(?:jpeg|png|webp);base64,[A-Za-z0-9+/]+={0,2}$/;

/** Whether a picture's data may go into the document: a base64 data URL of a JPEG, PNG or WebP image. */
export function is_embeddable_image(data: string | undefined): data is string {
  return typeof data === 'string' && EMBEDDABLE_IMAGE.test(data);
}

/** "Ostrabel-Report-" and the first 8 characters of the report id, keeping only letters, digits and hyphens. */
export function customer_report_file_name(report_id: string): string {
  const safe = report_id.replace(/[^A-Za-z0-9-]/g, '').slice(0, 8);
  return `Ostrabel-Report-${safe || 'report'}.html`;
}

function stage_label(stage: PhotoStage): string {
  return STAGE_LABELS[stage] ?? stage;
}

function priority_label(priority: string): string {
  return PRIORITIES.find((choice) => choice.value === priority)?.label ?? priority;
}

/** A stored moment as the customer reads it; the stored text when it cannot be read. */
export function document_time(value: string | null | undefined): string {
  const text = value ?? '';
  const moment = new Date(text);
  if (!text || Number.isNaN(moment.getTime())) return text;
  return moment.toLocaleString('en-US', { dateStyle: 'medium', timeStyle: 'short' });
}

const STYLE = `
*{box-sizing:border-box}
body{margin:40px auto;max-width:900px;padding:0 24px;font:16px/1.6 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:#17243a}
header{border-bottom:3px solid #2768d7;padding-bottom:16px;margin-bottom:24px}
.eyebrow{font-size:12px;letter-spacing:.08em;color:#2768d7;font-weight:700;margin:0}
h1{margin:8px 0}
h2{font-size:20px;margin:28px 0 8px}
p{white-space:pre-line;margin:0 0 8px}
.muted,figcaption,.finding .meta{color:#66758a;font-size:14px}
.finding{border-top:1px solid #dbe5f1;padding:12px 0}
.finding:first-of-type{border-top:0}
.finding h3{margin:0 0 4px;font-size:17px}
figure{margin:0 0 24px}
figure img{display:block;max-width:100%;max-height:480px;border-radius:12px}
footer{margin-top:32px;border-top:1px solid #dbe5f1;padding-top:12px;font-size:12px;color:#66758a}
section,figure{break-inside:avoid;page-break-inside:avoid}
@media print{@page{margin:0}}
`;

function paragraph_section(heading: string, text: string): string {
  if (!text.trim()) return '';
  return `<section><h2>${escape_html(heading)}</h2><p>${escape_html(text)}</p></section>`;
}

/**
 * The customer report of an approved report. `photo_data` holds each photo's picture by photo id
 * as a data URL; a photo without embeddable data is listed without its picture.
 */
export function export_photo_report_html(
  report: PhotoReport,
  photos: readonly ReportPhoto[],
  photo_data: Readonly<Record<string, string>>,
  format_time: (value: string | null | undefined) => string = document_time,
): string {
  if (report.status !== 'approved') throw new Error(NOT_APPROVED_MESSAGE);
  if (photos.some((photo) => photo.caption.trim().length < MIN_CAPTION_CHARS)) throw new Error(CAPTION_MISSING_MESSAGE);
  const { content, context } = report;
  const position = new Map(photos.map((photo, index) => [photo.id, index + 1]));

  const place = [context.customer, context.address].filter((line): line is string => Boolean(line?.trim()));
  const job = `Job ${context.job_number ?? ''}${context.work_order_number ? ` · Work order ${context.work_order_number}` : ''}`;
  const header = [
    '<header>',
    '<p class="eyebrow">OSTRABEL VISION · APPROVED SERVICE REPORT</p>',
    `<h1>${escape_html(content.title)}</h1>`,
    place.length ? `<p>${place.map(escape_html).join('<br>')}</p>` : '',
    `<p class="muted">${escape_html(job)}</p>`,
    `<p class="muted">${escape_html(`Approved ${format_time(report.approved_at)} · Revision ${report.revision}`)}</p>`,
    '</header>',
  ].join('');

  const findings = content.findings.length
    ? `<section><h2>Findings</h2>${content.findings
        .map((finding) => {
          const linked = finding.photo_ids
            .map((id) => position.get(id))
            .filter((n): n is number => n !== undefined)
            .map((n) => `Photo ${n}`);
          const meta = [
            `Review priority: ${priority_label(finding.priority)}`,
            ...(linked.length ? [linked.join(', ')] : []),
          ];
          return (
            `<div class="finding"><h3>${escape_html(finding.title)}</h3>` +
            (finding.detail.trim() ? `<p>${escape_html(finding.detail)}</p>` : '') +
            `<p class="meta">${escape_html(meta.join(' · '))}</p></div>`
          );
        })
        .join('')}</section>`
    : '';

  const figures = photos.length
    ? `<section><h2>Visit photos</h2>${photos
        .map((photo, index) => {
          const data = photo_data[photo.id];
          const stage = stage_label(photo.stage);
          const alt = photo.caption.trim() || `${stage} photo`;
          const picture = is_embeddable_image(data) ? `<img src="${escape_html(data)}" alt="${escape_html(alt)}">` : '';
          return (
            `<figure>${picture}<figcaption>` +
            `${escape_html(`Photo ${index + 1} · ${stage} · ${photo.caption.trim()}`)}<br>` +
            `${escape_html(`Uploaded ${format_time(photo.created_at)}`)}</figcaption></figure>`
          );
        })
        .join('')}</section>`
    : '';

  const body = [
    header,
    paragraph_section('Visit summary', content.customer_summary),
    paragraph_section('Work performed', content.work_performed),
    findings,
    paragraph_section('Follow-up', content.follow_up),
    paragraph_section('Limitations', content.limitations),
    figures,
    '<footer>',
    `<p>${escape_html(`Report ${report.id} · Approved by ${report.approved_by ?? ''}`)}</p>`,
    '<p>Reviewed by the technician. Observations are limited to the documented visit and visible conditions.</p>',
    '</footer>',
  ].join('');

  return (
    '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    `<title>${escape_html(`${content.title} · Ostrabel`)}</title><style>${STYLE}</style></head>` +
    `<body>${body}</body></html>`
  );
}
