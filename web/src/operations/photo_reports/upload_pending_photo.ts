// The protected upload: a pending photo is written to the device before it is sent and removed
// only once the service holds it. A retry first looks for the photo on the report (same digest,
// stage and caption, new since the first attempt), so an upload whose answer was lost is never
// sent twice.
import { delete_pending_photo, write_pending_photo, type PendingPhoto } from './pending_photo_store';
import { load_report, upload_photo, type LoadedReport, type PhotoUpload } from './vision_request';
import type { PhotoReport, ReportPhoto } from './report_model';

export const CANNOT_ACCEPT_PHOTO_MESSAGE =
  'This report cannot accept a photo now. Keep or download the pending photo and contact your company owner.';

export interface PhotoUploadService {
  load_report: (workspace_id: string, report_id: string) => Promise<LoadedReport>;
  upload_photo: (workspace_id: string, report: PhotoReport, photo: PhotoUpload) => Promise<void>;
}

const hosted_service: PhotoUploadService = { load_report, upload_photo };

/** Whether the photo already reached the report since its first attempt. */
export function arrived_photo(pending: PendingPhoto, photos: readonly ReportPhoto[]): ReportPhoto | null {
  if (!pending.attempted) return null;
  const before = new Set(pending.beforeIds);
  return (
    photos.find(
      (photo) =>
        !before.has(photo.id) &&
        photo.sha256 === pending.digest &&
        photo.stage === pending.stage &&
        photo.caption === pending.caption,
    ) ?? null
  );
}

/**
 * Sends the pending photo unless it already arrived; the pending copy is removed from the
 * device only after the service confirmed it. Answers whether this call uploaded it
 * ("uploaded") or found it already there ("arrived").
 */
export async function upload_pending_photo(
  key: string,
  workspace_id: string,
  report_id: string,
  pending: PendingPhoto,
  service: PhotoUploadService = hosted_service,
  /** Told the pending photo as stored for its attempt, before it is sent. */
  on_attempt: (attempt: PendingPhoto) => void = () => undefined,
): Promise<'uploaded' | 'arrived'> {
  const loaded = await service.load_report(workspace_id, report_id);
  if (arrived_photo(pending, loaded.photos)) {
    await delete_pending_photo(key);
    return 'arrived';
  }
  if (loaded.report.status !== 'draft' || !loaded.canEdit) throw new Error(CANNOT_ACCEPT_PHOTO_MESSAGE);
  const attempt: PendingPhoto = pending.attempted
    ? pending
    : { ...pending, attempted: true, beforeIds: loaded.photos.map((photo) => photo.id) };
  await write_pending_photo(key, attempt);
  on_attempt(attempt);
  await service.upload_photo(workspace_id, loaded.report, {
    blob: attempt.blob,
    name: attempt.name,
    stage: attempt.stage,
    caption: attempt.caption,
  });
  await delete_pending_photo(key);
  return 'uploaded';
}
