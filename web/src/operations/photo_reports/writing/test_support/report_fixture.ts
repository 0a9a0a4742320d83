// A small report with photos, as the photo service returns them, for the writing tests.
import type { PhotoReport, ReportPhoto } from '../report_types';
import { EMPTY_CONTENT } from '../report_types';

export function photo(id: string, caption: string, stage: ReportPhoto['stage'] = 'before'): ReportPhoto {
  return {
    id,
    url: `https://photos.test/${id}.jpg`,
    stage,
    caption,
    created_at: '2026-12-14T15:30:00.000Z',
    sha256: '',
  };
}

export function report_fixture(change: Partial<PhotoReport> = {}): PhotoReport {
  return {
    id: '3f2a9c1e-77aa-4b1c-9d0e-1234567890ab',
    workspace_id: 'ws_1',
    revision: 4,
    status: 'draft',
    content: {
      ...EMPTY_CONTENT,
      title: 'Furnace service',
      work_performed: 'Replaced the igniter.',
      customer_summary: 'The furnace lights again.',
    },
    context: { customer: 'Ada Lane', address: '12 Elm St', job_number: 'J-1001', work_order_number: 'WO-7' },
    approved_at: '',
    approved_by: '',
    updated_at: '2026-12-14T15:00:00.000Z',
    source_records: [],
    ...change,
  };
}
