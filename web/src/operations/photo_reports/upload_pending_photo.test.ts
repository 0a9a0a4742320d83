import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { CACHE_OWNER_KEY } from '../../records/drafts';
import { pending_photo_key, read_pending_photo, write_pending_photo, type PendingPhoto } from './pending_photo_store';
import { upload_pending_photo, type PhotoUploadService } from './upload_pending_photo';
import { report_of, type ReportPhoto } from './report_model';
import type { LoadedReport } from './vision_request';

const DIGEST = 'cd'.repeat(32);

function pending(overrides: Partial<PendingPhoto> = {}): PendingPhoto {
  return {
    blob: new Blob(['jpeg'], { type: 'image/jpeg' }),
    name: 'visit-photo.jpg',
    stage: 'during',
    caption: 'Pipe joint',
    digest: DIGEST,
    createdAt: Date.now(),
    beforeIds: [],
    attempted: false,
    ...overrides,
  };
}

function photo(id: string, overrides: Partial<ReportPhoto> = {}): ReportPhoto {
  return { id, url: '', stage: 'during', caption: 'Pipe joint', created_at: '', sha256: DIGEST, ...overrides };
}

/** A service holding one report; uploads add a photo, or are lost after storing it. */
function fake_service(start: { photos?: ReportPhoto[]; status?: string; canEdit?: boolean; lose_answer?: boolean }) {
  const photos = [...(start.photos ?? [])];
  const uploads: Array<{ revision: number; stage: string; caption: string }> = [];
  const service: PhotoUploadService = {
    load_report: async (): Promise<LoadedReport> => ({
      report: report_of({ id: 'rep-1', revision: 4, status: start.status ?? 'draft' })!,
      photos: [...photos],
      aiAvailable: false,
      canEdit: start.canEdit ?? true,
    }),
    upload_photo: async (_workspace, report, upload) => {
      uploads.push({ revision: report.revision, stage: upload.stage, caption: upload.caption });
      photos.push(photo(`new-${uploads.length}`, { stage: upload.stage, caption: upload.caption }));
      if (start.lose_answer) throw new Error('Could not reach photo reports. Check your connection and retry.');
    },
  };
  return { service, uploads };
}

let key = '';
beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.setItem(CACHE_OWNER_KEY, 'user-1');
  key = pending_photo_key('biz-1', 'rep-1');
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('upload_pending_photo', () => {
  it('uploads with the report revision, then clears the pending copy', async () => {
    const { service, uploads } = fake_service({ photos: [photo('old')] });
    await write_pending_photo(key, pending());
    expect(await upload_pending_photo(key, 'biz-1', 'rep-1', pending(), service)).toBe('uploaded');
    expect(uploads).toEqual([{ revision: 4, stage: 'during', caption: 'Pipe joint' }]);
    expect((await read_pending_photo(key)).photo).toBeNull();
  });

  it('keeps the attempt on the device when the answer is lost, and the retry finds the photo without a second upload', async () => {
    const lost = fake_service({ photos: [photo('old')], lose_answer: true });
    const attempts: PendingPhoto[] = [];
    await expect(
      upload_pending_photo(key, 'biz-1', 'rep-1', pending(), lost.service, (attempt) => attempts.push(attempt)),
    ).rejects.toThrow('Could not reach photo reports.');
    const kept = (await read_pending_photo(key)).photo!;
    expect(kept).toMatchObject({ attempted: true, beforeIds: ['old'] });
    expect(attempts).toEqual([expect.objectContaining({ attempted: true, beforeIds: ['old'] })]);

    const retry = fake_service({ photos: [photo('old'), photo('new-1')] });
    expect(await upload_pending_photo(key, 'biz-1', 'rep-1', kept, retry.service)).toBe('arrived');
    expect(retry.uploads).toEqual([]);
    expect((await read_pending_photo(key)).photo).toBeNull();
  });

  it.each([
    ['a photo present before the first attempt', [photo('old')], ['old']],
    ['a new photo of another stage', [photo('new', { stage: 'after' })], []],
    ['a new photo with another caption', [photo('new', { caption: 'Other' })], []],
    ['a new photo of other bytes', [photo('new', { sha256: 'ef'.repeat(32) })], []],
  ])('uploads again when the report only has %s', async (_case, photos, before_ids) => {
    const { service, uploads } = fake_service({ photos });
    const attempted = pending({ attempted: true, beforeIds: before_ids });
    expect(await upload_pending_photo(key, 'biz-1', 'rep-1', attempted, service)).toBe('uploaded');
    expect(uploads).toHaveLength(1);
  });

  it('never takes a photo of a first attempt for one that arrived', async () => {
    const { service, uploads } = fake_service({ photos: [photo('same-bytes')] });
    expect(await upload_pending_photo(key, 'biz-1', 'rep-1', pending(), service)).toBe('uploaded');
    expect(uploads).toHaveLength(1);
  });

  it.each([
    ['an approved report', { status: 'approved' }],
    ['a user who may not edit', { canEdit: false }],
  ])('refuses %s and keeps the pending photo', async (_case, start) => {
    const { service, uploads } = fake_service(start);
    await write_pending_photo(key, pending());
    await expect(upload_pending_photo(key, 'biz-1', 'rep-1', pending(), service)).rejects.toThrow(
      'This report cannot accept a photo now. Keep or download the pending photo and contact your company owner.',
    );
    expect(uploads).toEqual([]);
    expect((await read_pending_photo(key)).photo).not.toBeNull();
  });

  it('sends nothing when the photo cannot be kept on the device', async () => {
    const { service, uploads } = fake_service({});
    await expect(upload_pending_photo('', 'biz-1', 'rep-1', pending(), service)).rejects.toThrow(
      'Sign in before saving a recoverable photo.',
    );
    expect(uploads).toEqual([]);
  });
});
