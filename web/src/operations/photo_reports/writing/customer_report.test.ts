import { describe, expect, it } from 'vitest';
import {
  customer_report_file_name,
  escape_html,
  export_photo_report_html,
  is_embeddable_image,
} from './customer_report';
import { photo, report_fixture } from './test_support/report_fixture';

const plain_time = (value: string | null | undefined) => value ?? '';

function approved(change: Parameters<typeof report_fixture>[0] = {}) {
  return report_fixture({
    status: 'approved',
    approved_at: '2026-12-14T16:00:00.000Z',
    approved_by: 'Sam Owner',
    ...change,
  });
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

const JPEG = 'data:image/jpeg;base64,/9j/4AAQSkZJRg==';

describe('customer report document', () => {
  it.each([
    ['&', '&amp;'],
    ['<', '&lt;'],
    ['>', '&gt;'],
    ['"', '&quot;'],
    ["'", '&#39;'],
  ])('escapes %s as %s', (character, escaped) => {
    expect(escape_html(`a${character}b`)).toBe(`a${escaped}b`);
  });

  it('escapes every inserted text, so a report cannot add markup to the document', () => {
    const hostile = `<img src=x onerror="alert('x')">&`;
    const report = approved({
      id: `abc"><script>`,
      approved_by: hostile,
      content: {
        ...report_fixture().content,
        title: hostile,
        customer_summary: hostile,
        work_performed: hostile,
        follow_up: hostile,
        limitations: hostile,
        findings: [{ title: hostile, detail: hostile, priority: 'high', photo_ids: [] }],
      },
      context: { customer: hostile, address: hostile, job_number: hostile, work_order_number: hostile },
    });
    const html = export_photo_report_html(report, [photo('p1', hostile)], { p1: JPEG }, plain_time);
    expect(html).not.toContain('<script>');
    expect(html).not.toContain('<img src=x');
    const page = parse(html);
    expect(page.querySelectorAll('script')).toHaveLength(0);
    expect(page.querySelectorAll('img')).toHaveLength(1);
    expect(page.title).toBe(`${hostile} · Ostrabel`);
    expect(page.querySelector('h1')?.textContent).toBe(hostile);
  });

  it('lays out the approved report with its sections, numbered photo links and footer', () => {
    const photos = [
      photo('p1', 'Panel'),
      photo('p2', 'Flue', 'during'),
      photo('p3', 'Vent'),
      photo('p4', 'Burner', 'after'),
    ];
    const report = approved({
      content: {
        ...report_fixture().content,
        follow_up: 'Check in spring.',
        limitations: '',
        findings: [{ title: 'Rust', detail: 'On the flue.', priority: 'high', photo_ids: ['p4', 'gone', 'p2'] }],
      },
    });
    const page = parse(export_photo_report_html(report, photos, { p1: JPEG }, plain_time));
    const text = (selector: string) => [...page.querySelectorAll(selector)].map((node) => node.textContent);
    expect(text('header p')).toEqual([
      'OSTRABEL VISION · APPROVED SERVICE REPORT',
      'Ada Lane12 Elm St',
      'Job J-1001 · Work order WO-7',
      'Approved 2026-12-14T16:00:00.000Z · Revision 4',
    ]);
    expect(text('h2')).toEqual(['Visit summary', 'Work performed', 'Findings', 'Follow-up', 'Visit photos']);
    expect(text('.finding .meta')).toEqual(['Review priority: High · Photo 4, Photo 2']);
    expect(text('figcaption')[3]).toBe('Photo 4 · After · BurnerUploaded 2026-12-14T15:30:00.000Z');
    expect(text('footer p')).toEqual([
      'Report 3f2a9c1e-77aa-4b1c-9d0e-1234567890ab · Approved by Sam Owner',
      'Reviewed by the technician. Observations are limited to the documented visit and visible conditions.',
    ]);
    expect(page.querySelector('meta[name="viewport"]')?.getAttribute('content')).toContain('width=device-width');
    expect(page.documentElement.lang).toBe('en');
  });

  it.each([
    { case: 'JPEG', data: JPEG, embedded: true },
    { case: 'PNG', data: 'data:image/png;base64,iVBORw0KGgo=', embedded: true },
    { case: 'WebP', data: 'data:image/webp;base64,UklGRg==', embedded: true },
    { case: 'SVG', data: 'data:image/svg+xml;base64,PHN2Zz4=', embedded: false },
    { case: 'HTML', data: 'data:text/html;base64,PGgxPg==', embedded: false },
    { case: 'not base64', data: 'data:image/jpeg,<svg onload=alert(1)>', embedded: false },
    { case: 'a link', data: 'https://photos.test/p1.jpg', embedded: false },
    { case: 'missing', data: undefined, embedded: false },
  ])('embeds only base64 JPEG, PNG and WebP pictures: $case', ({ data, embedded }) => {
    expect(is_embeddable_image(data)).toBe(embedded);
    const data_by_id: Record<string, string> = data === undefined ? {} : { p1: data };
    const page = parse(export_photo_report_html(approved(), [photo('p1', 'Panel')], data_by_id, plain_time));
    expect(page.querySelectorAll('figure img')).toHaveLength(embedded ? 1 : 0);
    expect(page.querySelector('figcaption')?.textContent).toContain('Photo 1 · Before · Panel');
  });

  it.each([
    {
      case: 'a draft',
      report: report_fixture(),
      caption: 'Panel',
      message: 'Approve the report before exporting it for a customer.',
    },
    {
      case: 'a two-letter caption',
      report: approved(),
      caption: ' ab ',
      message:
        'Each included photo needs a description of what it shows. Ask an editor to create a corrected report before exporting.',
    },
  ])('refuses to export $case', ({ report, caption, message }) => {
    expect(() => export_photo_report_html(report, [photo('p1', caption)], { p1: JPEG })).toThrow(message);
  });

  it.each([
    ['3f2a9c1e-77aa-4b1c', 'Ostrabel-Report-3f2a9c1e.html'],
    ['../../etc/passwd', 'Ostrabel-Report-etcpassw.html'],
    ['ab/c\\d:e*f?g"h<i>j|', 'Ostrabel-Report-abcdefgh.html'],
    ['x-1', 'Ostrabel-Report-x-1.html'],
  ])('names the file after the report id %s', (id, name) => {
    expect(customer_report_file_name(id)).toBe(name);
  });
});
