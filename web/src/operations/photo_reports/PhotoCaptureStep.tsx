// Step 1 of a report: the stage coverage, the capture fields and buttons, and the photos.
import { useId, useState, type ChangeEvent } from 'react';
import {
  MAX_CAPTION_CHARS,
  MAX_REPORT_PHOTOS,
  PHOTO_STAGES,
  STAGE_LABELS,
  stage_coverage,
  type PhotoStage,
  type ReportPhoto,
} from './report_model';
import { shown_time } from './report_list';

const PHOTO_ACCEPT = 'image/jpeg,image/png,image/webp';
const PREVIEW_FAILED = 'A photo preview expired or could not load. Reload the saved report to refresh it.';

export interface PhotoCaptureStepProps {
  photos: readonly ReportPhoto[];
  read_only: boolean;
  locked: boolean;
  caption: string;
  stage: PhotoStage;
  onCaption: (caption: string) => void;
  onStage: (stage: PhotoStage) => void;
  onPhoto: (file: File) => void;
  onEditCaption: (photo: ReportPhoto) => void;
  onRemove: (photo: ReportPhoto) => void;
}

function take_file(event: ChangeEvent<HTMLInputElement>, take: (file: File) => void) {
  const file = event.target.files?.[0];
  // The same file may be chosen again after a failure.
  event.target.value = '';
  if (file) take(file);
}

export function PhotoCaptureStep(props: PhotoCaptureStepProps) {
  const { photos, read_only, locked } = props;
  const [broken, set_broken] = useState(false);
  const stage_field = useId();
  const coverage = stage_coverage(photos);
  const full = photos.length >= MAX_REPORT_PHOTOS;
  return (
    <section className="photo-step" aria-label="Take photos">
      <header className="photo-step-head">
        <span className="photo-step-number">01</span>
        <h3>1. Take photos</h3>
        <span className="photo-count">
          {photos.length} / {MAX_REPORT_PHOTOS}
        </span>
      </header>
      <p className="photo-coverage" aria-label="Photo coverage">
        {PHOTO_STAGES.map((stage) => (
          <span key={stage} className={coverage[stage] ? 'covered' : ''}>
            {coverage[stage] ? '✓' : '○'} {STAGE_LABELS[stage].toLowerCase()}
          </span>
        ))}
      </p>
      {read_only ? null : (
        <div className="photo-capture">
          <div className="field">
            <label htmlFor={stage_field}>Visit stage</label>
            <select
              id={stage_field}
              value={props.stage}
              disabled={locked}
              onChange={(event) => props.onStage(event.target.value as PhotoStage)}
            >
              {PHOTO_STAGES.map((stage) => (
                <option key={stage} value={stage}>
                  {STAGE_LABELS[stage]}
                </option>
              ))}
            </select>
          </div>
          <label className="field">
            <span>Photo description (required for approval)</span>
            <input
              value={props.caption}
              maxLength={MAX_CAPTION_CHARS}
              disabled={locked}
              placeholder="Describe the visible area, equipment, and condition"
              onChange={(event) => props.onCaption(event.target.value)}
            />
          </label>
          <div className="form-actions">
            <label className={`button-primary photo-file-button${locked || full ? ' disabled' : ''}`}>
              Take photo
              <input
                type="file"
                accept={PHOTO_ACCEPT}
                capture="environment"
                aria-label="Take visit photo"
                disabled={locked || full}
                onChange={(event) => take_file(event, props.onPhoto)}
              />
            </label>
            <label className={`button-ghost photo-file-button${locked || full ? ' disabled' : ''}`}>
              Choose photo
              <input
                type="file"
                accept={PHOTO_ACCEPT}
                aria-label="Choose visit photo"
                disabled={locked || full}
                onChange={(event) => take_file(event, props.onPhoto)}
              />
            </label>
          </div>
          <p className="hint">
            Photograph the same area before and after work. Photos are saved when the upload completes.
          </p>
        </div>
      )}
      {broken ? <p className="status-text">{PREVIEW_FAILED}</p> : null}
      {photos.length === 0 ? (
        <p className="status-text">Add an overview and a close-up of the area being serviced.</p>
      ) : (
        <ol className="photo-grid">
          {photos.map((photo, index) => (
            <li key={photo.id} className="photo-card">
              <a href={photo.url} target="_blank" rel="noopener noreferrer" aria-label={`Open photo ${index + 1}`}>
                <img src={photo.url} alt="" loading="lazy" onError={() => set_broken(true)} />
              </a>
              <strong>
                Photo {index + 1} · {STAGE_LABELS[photo.stage].toLowerCase()}
              </strong>
              {photo.caption ? <p>{photo.caption}</p> : null}
              <small>Uploaded {shown_time(photo.created_at)}</small>
              {read_only ? null : (
                <div className="form-actions">
                  <button
                    type="button"
                    className="button-ghost"
                    disabled={locked}
                    onClick={() => props.onEditCaption(photo)}
                  >
                    Edit photo description
                  </button>
                  <button
                    type="button"
                    className="button-ghost"
                    disabled={locked}
                    onClick={() => props.onRemove(photo)}
                  >
                    Remove photo
                  </button>
                </div>
              )}
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
