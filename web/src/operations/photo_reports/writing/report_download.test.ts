import { describe, expect, it, vi } from 'vitest';
import { build_customer_report, photo_data_url } from './report_download';
import { photo, report_fixture } from './test_support/report_fixture';

const JPEG_BYTES = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10]);

// The page's own Blob, which its FileReader reads (a Response of the test runner makes another kind).
function answer(body: BlobPart, type: string, status = 200): Response {
  return { ok: status >= 200 && status < 300, status, blob: async () => new Blob([body], { type }) } as Response;
}

const approved = report_fixture({ status: 'approved', approved_at: '2026-12-14T16:00:00.000Z', approved_by: 'Sam' });

describe('customer report download', () => {
  it('reads the saved report again and embeds each photo fetched from its link', async () => {
    const call = vi.fn(async () => ({ report: approved, photos: [photo('p1', 'Panel'), photo('p2', 'Flue')] }));
    const fetcher = vi.fn(async (url: string) =>
      url.endsWith('p1.jpg') ? answer(JPEG_BYTES, 'image/jpeg') : answer('<h1>hi</h1>', 'text/html'),
    );
    const file = await build_customer_report(call, approved.id, fetcher as unknown as typeof fetch);
    expect(call).toHaveBeenCalledWith('report', { id: approved.id });
    expect(file.file_name).toBe('Ostrabel-Report-3f2a9c1e.html');
    const page = new DOMParser().parseFromString(file.html, 'text/html');
    const pictures = [...page.querySelectorAll('figure img')].map((img) => img.getAttribute('src'));
    expect(pictures).toEqual(['data:image/jpeg;base64,/9j/4AAQ']);
    expect(page.querySelectorAll('figure')).toHaveLength(2);
  });

  it('refuses a draft before downloading any photo', async () => {
    const fetcher = vi.fn();
    const call = async () => ({ report: report_fixture(), photos: [photo('p1', 'Panel')] });
    await expect(build_customer_report(call, 'r', fetcher as unknown as typeof fetch)).rejects.toThrow(
      'Approve the report before exporting it for a customer.',
    );
    expect(fetcher).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'an expired link', fetcher: async () => answer('', 'text/plain', 403) },
    {
      case: 'a lost connection',
      fetcher: async () => {
        throw new TypeError('Failed to fetch');
      },
    },
  ])('says a photo could not download after $case', async ({ fetcher }) => {
    await expect(photo_data_url(photo('p1', 'Panel'), fetcher as typeof fetch)).rejects.toThrow(
      'A report photo could not download. Retry the export.',
    );
  });
});
