// "Download customer report": the saved report and its photos are read again, each photo is
// fetched through its short-lived link and kept as a data URL, and the document is offered as a
// download.
import { offer_file_download } from '../../../host/downloads';
import { customer_report_file_name, export_photo_report_html } from './customer_report';
import { loaded_report_of } from './report_reply';
import type { ReportPhoto, VisionCall } from './report_types';

export const PHOTO_DOWNLOAD_FAILED = 'A report photo could not download. Retry the export.';
export const PHOTO_READ_FAILED = 'Could not export the photo.';
export const REPORT_DOWNLOADED_NOTICE =
  'Report download requested with its photos. Check your browser downloads, then open the report to print or save as PDF.';

const PHOTO_TIMEOUT_MS = 30_000;

function blob_to_data_url(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(PHOTO_READ_FAILED));
    reader.onerror = () => reject(new Error(PHOTO_READ_FAILED));
    reader.readAsDataURL(blob);
  });
}

/** One photo's picture as a data URL, given up after 30 seconds. */
export async function photo_data_url(photo: ReportPhoto, fetcher: typeof fetch = fetch): Promise<string> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PHOTO_TIMEOUT_MS);
  let blob: Blob;
  try {
    const response = await fetcher(photo.url, { signal: abort.signal, credentials: 'omit' });
    if (!response.ok) throw new Error(PHOTO_DOWNLOAD_FAILED);
    blob = await response.blob();
  } catch {
    throw new Error(PHOTO_DOWNLOAD_FAILED);
  } finally {
    clearTimeout(timer);
  }
  return blob_to_data_url(blob);
}

export interface CustomerReportFile {
  file_name: string;
  html: string;
}

/** Reads the saved report again and builds its customer document. */
export async function build_customer_report(
  call: VisionCall,
  report_id: string,
  fetcher: typeof fetch = fetch,
): Promise<CustomerReportFile> {
  const { report, photos } = loaded_report_of(await call('report', { id: report_id }));
  // The export's own refusals (not approved, a missing caption) come before any download.
  export_photo_report_html(report, photos, {});
  const photo_data: Record<string, string> = {};
  for (const photo of photos) photo_data[photo.id] = await photo_data_url(photo, fetcher);
  return {
    file_name: customer_report_file_name(report.id),
    html: export_photo_report_html(report, photos, photo_data),
  };
}

/** Builds the customer document and offers it as a download; answers the notice to show. */
export async function download_customer_report(
  call: VisionCall,
  report_id: string,
  fetcher: typeof fetch = fetch,
): Promise<string> {
  const file = await build_customer_report(call, report_id, fetcher);
  offer_file_download([file.html], 'text/html;charset=utf-8', file.file_name);
  return REPORT_DOWNLOADED_NOTICE;
}
